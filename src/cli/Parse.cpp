#include "Parse.h"

#include <QCommandLineParser>
#include <algorithm>
#include <array>
#include <utility>

#include "Failure.h"
#include "Help.h"
#include "io/PortUrl.h"
#include "io/QtText.h"
#include "io/SerialLink.h"
#include "options/Checks.h"
#include "protocol/Link.h"

namespace qx84r::cli {

namespace {

[[noreturn]] void usage(const std::string& message) {
    throwFailure(kBadInput, message + "; try '" + kProgram + " --help'");
}

struct Options {
    QCommandLineOption port{QStringLiteral("port"),
                            QStringLiteral("Serial port of the controller (default: %1), or "
                                           "socket://HOST:PORT or rfc2217://HOST:PORT.")
                                .arg(toQString(SerialLink::defaultPortName())),
                            QStringLiteral("NAME")};
    QCommandLineOption simulate{QStringLiteral("simulate"),
                                QStringLiteral("Talk to a simulated controller (qx84r-sim).")};
    QCommandLineOption timeout{QStringLiteral("timeout"),
                               QStringLiteral("Wait at most MS milliseconds for each reply "
                                              "(default 1000)."),
                               QStringLiteral("MS"), QStringLiteral("1000")};
    QCommandLineOption unit{QStringLiteral("unit"),
                            QStringLiteral("read, backup: speeds as code (default) or pps."),
                            QStringLiteral("code|pps"), QStringLiteral("code")};
    QCommandLineOption output{{QStringLiteral("o"), QStringLiteral("output")},
                              QStringLiteral("read: write the parameter file to FILE "
                                             "(- for standard output); sheet: the PDF."),
                              QStringLiteral("FILE")};
    QCommandLineOption verify{QStringLiteral("verify"),
                              QStringLiteral("write: read everything back and list the "
                                             "cells that differ.")};
    QCommandLineOption dryRun{QStringLiteral("dry-run"),
                              QStringLiteral("apply: read and list the cells that differ, "
                                             "write nothing.")};
    QCommandLineOption trace{QStringLiteral("trace"),
                             QStringLiteral("read, write, apply, verify: write every line on "
                                            "the wire to FILE (- for standard error)."),
                             QStringLiteral("FILE")};
    QCommandLineOption noJournal{QStringLiteral("no-journal"),
                                 QStringLiteral("write, apply: add nothing to the journal.")};
    QCommandLineOption since{QStringLiteral("since"),
                             QStringLiteral("journal: entries from DATE on (UTC)."),
                             QStringLiteral("DATE")};
    QCommandLineOption to{QStringLiteral("to"),
                          QStringLiteral("backup: save the files in the directory DIR."),
                          QStringLiteral("DIR")};
    QCommandLineOption json{
        QStringLiteral("json"),
        QStringLiteral("show, diff, verify, apply, backup, ports, check, "
                       "history: one JSON document; journal: the chosen lines as they stand.")};
    QCommandLineOption history{QStringLiteral("history"),
                               QStringLiteral("backup: save the files in DIR and commit them to "
                                              "the git history there; history: the history in "
                                              "DIR (default: the current folder)."),
                               QStringLiteral("DIR")};
    QCommandLineOption controller{QStringLiteral("controller"),
                                  QStringLiteral("sheet: read the inventory's controller NAME."),
                                  QStringLiteral("NAME")};
    QCommandLineOption inventory{
        QStringLiteral("inventory"),
        QStringLiteral("check, backup, sheet: the controllers of the inventory "
                       "FILE (check's default: $QX84R_INVENTORY, else "
                       "controllers.toml in the configuration folder)."),
        QStringLiteral("FILE")};
    QCommandLineOption metrics{QStringLiteral("metrics"),
                               QStringLiteral("check, backup: write metrics for monitoring "
                                              "(Prometheus text) to FILE (- for standard "
                                              "output)."),
                               QStringLiteral("FILE")};
};

constexpr std::array<std::pair<const char*, Command>, 12> kCommands{{
    {"read", Command::Read},
    {"write", Command::Write},
    {"apply", Command::Apply},
    {"verify", Command::Verify},
    {"show", Command::Show},
    {"diff", Command::Diff},
    {"ports", Command::Ports},
    {"journal", Command::Journal},
    {"backup", Command::Backup},
    {"check", Command::Check},
    {"history", Command::History},
    {"sheet", Command::Sheet},
}};

// A port URL that cannot be read is bad usage, told before anything is opened.
void refuseMalformedUrl(const std::string& port) {
    if (!isPortUrl(port)) return;
    try {
        parsePortUrl(port);
    } catch (const LinkError& e) {
        throwFailure(kBadInput, e.what());
    }
}

// The command and its options, checked in the order a reader of the
// command line would meet the faults.
class CommandLine {
public:
    CommandLine(const QCommandLineParser& parser, const Options& o) : parser_(parser), o_(o) {}

    Request parse() {
        const QStringList args = parser_.positionalArguments();
        if (args.isEmpty()) usage("no command given");
        name_ = args.front().toStdString();
        rest_ = args.mid(1);
        const auto known = std::find_if(kCommands.begin(), kCommands.end(),
                                        [&](const auto& c) { return name_ == c.first; });
        if (known == kCommands.end())
            usage("unknown command \"" + name_ +
                  "\"; the commands are read, write, apply, verify, show, diff, backup, check, "
                  "history, sheet, ports and journal");
        r_.command = known->second;
        refuseOptionsOfOthers();
        r_.json = parser_.isSet(o_.json);
        switch (r_.command) {
            case Command::Journal:
                parseJournal();
                break;
            case Command::Backup:
                parseBackup();
                break;
            case Command::Check:
                parseCheck();
                break;
            case Command::History:
                parseHistory();
                break;
            case Command::Sheet:
                parseSheet();
                break;
            case Command::Read:
            case Command::Write:
            case Command::Apply:
            case Command::Verify:
                parseLinked();
                break;
            default:
                break;
        }
        switch (r_.command) {
            case Command::Read:
                wantArguments(0, "no arguments");
                r_.unit = unitValue();
                if (parser_.isSet(o_.output) && parser_.value(o_.output).isEmpty())
                    usage("-o needs a file name (or - for standard output)");
                r_.output = parser_.value(o_.output).toStdString();
                break;
            case Command::Write:
                wantArguments(1, "one parameter file");
                r_.verify = parser_.isSet(o_.verify);
                break;
            case Command::Apply:
                wantArguments(1, "one parameter file");
                r_.dryRun = parser_.isSet(o_.dryRun);
                break;
            case Command::Verify:
            case Command::Show:
                wantArguments(1, "one parameter file");
                break;
            case Command::Diff:
                wantArguments(2, "two parameter files");
                break;
            case Command::Ports:
                wantArguments(0, "no arguments");
                break;
            default:
                break;
        }
        return r_;
    }

private:
    bool is(Command c) const { return r_.command == c; }
    bool linked() const {
        return is(Command::Read) || is(Command::Write) || is(Command::Apply) || is(Command::Verify);
    }

    void refuse(const QCommandLineOption& option, bool allowed) const {
        if (parser_.isSet(option) && !allowed)
            usage("--" + option.names().last().toStdString() + " does not apply to " + name_);
    }

    void refuseOptionsOfOthers() const {
        const bool journal = is(Command::Journal);
        const bool backup = is(Command::Backup);
        const bool check = is(Command::Check);
        const bool sheet = is(Command::Sheet);
        refuse(o_.port, linked() || journal);
        refuse(o_.simulate, linked());
        refuse(o_.timeout, linked() || backup || check || sheet);
        refuse(o_.unit, is(Command::Read) || backup);
        refuse(o_.output, is(Command::Read) || sheet);
        refuse(o_.controller, sheet);
        refuse(o_.verify, is(Command::Write));
        refuse(o_.dryRun, is(Command::Apply));
        refuse(o_.trace, linked());
        refuse(o_.noJournal, is(Command::Write) || is(Command::Apply));
        refuse(o_.since, journal);
        // Every command that reports something, read and write aside (read
        // prints the parameter file itself).
        refuse(o_.json, !is(Command::Read) && !is(Command::Write) && !sheet);
        refuse(o_.to, backup);
        refuse(o_.history, backup || is(Command::History));
        refuse(o_.inventory, backup || check || sheet);
        refuse(o_.metrics, backup || check);
    }

    // The positional arguments after the command, as files.
    void wantArguments(qsizetype n, const char* what) {
        if (rest_.size() != n)
            usage(name_ + " needs " + what + ", got " + std::to_string(rest_.size()) + " argument" +
                  (rest_.size() == 1 ? "" : "s"));
        for (const QString& a : rest_) r_.files.push_back(a.toStdString());
    }

    std::chrono::milliseconds timeoutValue() const {
        bool ok = false;
        const QString text = parser_.value(o_.timeout);
        const long long ms = text.toLongLong(&ok);
        if (!ok || ms < 1 || ms > 600000)
            usage("--timeout needs milliseconds between 1 and 600000, not \"" + text.toStdString() +
                  "\"");
        return std::chrono::milliseconds(ms);
    }

    SpeedUnit unitValue() const {
        const QString unitText = parser_.value(o_.unit).toLower();
        if (unitText == QLatin1String("code")) return SpeedUnit::Code;
        if (unitText == QLatin1String("pps")) return SpeedUnit::Pps;
        usage("--unit takes code or pps, not \"" + parser_.value(o_.unit).toStdString() + "\"");
    }

    void parseJournal() {
        wantArguments(0, "no arguments");
        if (parser_.isSet(o_.since)) {
            r_.filter.since = parseSince(parser_.value(o_.since));
            if (!r_.filter.since)
                usage(
                    "--since takes a date (2026-12-14) or a date and time "
                    "(2026-12-14T13:44:09), not \"" +
                    parser_.value(o_.since).toStdString() + "\"");
        }
        if (parser_.isSet(o_.port)) {
            if (parser_.value(o_.port).isEmpty()) usage("--port needs a port name");
            r_.filter.port = parser_.value(o_.port);
        }
    }

    // --inventory FILE (check: also without it) and the names after the command.
    void parseInventory() {
        r_.useInventory = true;
        if (parser_.isSet(o_.inventory)) {
            r_.inventory = parser_.value(o_.inventory).toStdString();
            if (r_.inventory.empty()) usage("--inventory needs a file name");
        }
        for (const QString& a : rest_) {
            const std::string name = a.toStdString();
            if (name.find('=') != std::string::npos)
                usage("with an inventory, name its controllers (NAME), not \"" + name +
                      "\": the inventory gives their ports");
            r_.names.push_back(name);
        }
    }

    void parseMetrics() {
        if (!parser_.isSet(o_.metrics)) return;
        r_.metrics = parser_.value(o_.metrics).toStdString();
        if (r_.metrics.empty()) usage("--metrics needs a file name (or - for standard output)");
        if (r_.metrics == "-" && parser_.isSet(o_.json))
            usage(
                "--metrics - and --json would both write to standard output; give --metrics "
                "FILE");
    }

    void parseCheck() {
        parseInventory();
        parseMetrics();
        r_.timeout = timeoutValue();
    }

    void parseBackup() {
        parseMetrics();
        // --history DIR stands in for --to DIR: the files are DIR/NAME.txt.
        r_.history = parser_.isSet(o_.history);
        if (r_.history && parser_.isSet(o_.to))
            usage("--to and --history exclude each other (--history DIR saves the files in DIR)");
        if (parser_.isSet(o_.inventory)) {
            parseInventory();
            if (parser_.isSet(o_.unit))
                usage(
                    "--unit does not apply with --inventory; give a controller its unit in the "
                    "inventory (unit = \"pps\")");
            if (!r_.history && !parser_.isSet(o_.to))
                usage("backup --inventory needs --to DIR or --history DIR: where the files go");
        } else if (!r_.history && !parser_.isSet(o_.to)) {
            usage("backup needs --to DIR or --history DIR");
        }
        r_.backupDir = parser_.value(r_.history ? o_.history : o_.to).toStdString();
        if (r_.backupDir.empty())
            usage(r_.history ? "--history needs a directory" : "--to needs a directory");
        if (r_.useInventory) {
            r_.timeout = timeoutValue();
            return;
        }
        std::vector<std::string> pairs;
        for (const QString& a : rest_) pairs.push_back(a.toStdString());
        std::string why;
        auto targets = parseBackupTargets(pairs, why);
        if (!targets) usage(why);
        for (const BackupTarget& t : *targets) refuseMalformedUrl(t.port);
        if (const std::string twice = sameDeviceTwice(*targets); !twice.empty()) usage(twice);
        r_.backupTargets = std::move(*targets);
        r_.unit = unitValue();
        r_.timeout = timeoutValue();
    }

    void parseHistory() {
        if (rest_.size() != 1)
            usage("history needs one controller NAME, got " + std::to_string(rest_.size()) +
                  " argument" + (rest_.size() == 1 ? "" : "s"));
        r_.controller = rest_.front().toStdString();
        // The name follows backup's NAME rule.
        std::string why;
        if (!parseBackupTargets({r_.controller + "=-"}, why)) usage(why);
        if (parser_.isSet(o_.history)) {
            r_.backupDir = parser_.value(o_.history).toStdString();
            if (r_.backupDir.empty()) usage("--history needs a directory");
        }
    }

    // sheet FILE -o OUT, or sheet --controller NAME [--inventory F] -o OUT.
    void parseSheet() {
        if (!parser_.isSet(o_.output) || parser_.value(o_.output).isEmpty())
            usage("sheet needs -o FILE: where the PDF goes");
        r_.output = parser_.value(o_.output).toStdString();
        if (parser_.isSet(o_.controller)) {
            if (!rest_.isEmpty())
                usage("sheet takes a parameter file or --controller NAME, not both");
            r_.controller = parser_.value(o_.controller).toStdString();
            if (r_.controller.empty()) usage("--controller needs a controller's name");
            r_.useInventory = true;
            r_.names = {r_.controller};
            if (parser_.isSet(o_.inventory)) {
                r_.inventory = parser_.value(o_.inventory).toStdString();
                if (r_.inventory.empty()) usage("--inventory needs a file name");
            }
            r_.timeout = timeoutValue();
            return;
        }
        if (parser_.isSet(o_.inventory)) usage("--inventory applies to sheet --controller NAME");
        if (parser_.isSet(o_.timeout)) usage("--timeout applies to sheet --controller NAME");
        wantArguments(1, "one parameter file or --controller NAME");
    }

    // read, write, apply and verify: the port, its timeout, the trace and
    // the journal.
    void parseLinked() {
        if (const auto why =
                options::portOrSimulate(parser_.isSet(o_.port), parser_.isSet(o_.simulate)))
            usage(*why);
        r_.link.simulate = parser_.isSet(o_.simulate);
        r_.link.port = parser_.isSet(o_.port) ? parser_.value(o_.port).toStdString()
                                              : SerialLink::defaultPortName();
        if (r_.link.port.empty()) usage("--port needs a port name");
        refuseMalformedUrl(r_.link.port);
        r_.timeout = timeoutValue();
        r_.journal = !parser_.isSet(o_.noJournal);
        if (parser_.isSet(o_.trace)) {
            r_.trace = parser_.value(o_.trace).toStdString();
            if (const auto why = options::traceTarget(true, r_.trace)) usage(*why);
        }
    }

    const QCommandLineParser& parser_;
    const Options& o_;
    std::string name_;
    QStringList rest_;
    Request r_;
};

}  // namespace

bool wantsPages(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    if (!arguments.contains(QLatin1String("sheet"))) return false;
    // The help needs the application object; it has no pages.
    for (const char* other : {"-h", "-?", "--help", "--help-all", "-v", "--version"})
        if (arguments.contains(QLatin1String(other))) return false;
    try {
        return parseRequest(arguments).command == Command::Sheet;
    } catch (...) {
        return false;
    }
}

Request parseRequest(const QStringList& arguments) {
    Options o;
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Reads and writes all parameters of a QX84R pulse motor controller."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    for (const QCommandLineOption* option :
         {&o.port, &o.simulate, &o.timeout, &o.unit, &o.output, &o.verify, &o.dryRun, &o.trace,
          &o.noJournal, &o.since, &o.json, &o.to, &o.history, &o.controller, &o.inventory,
          &o.metrics})
        parser.addOption(*option);
    parser.addPositionalArgument(
        QStringLiteral("command"),
        QStringLiteral("read, write, apply, verify, show, diff, backup, check, history, sheet, "
                       "ports or journal (below)."),
        QStringLiteral("<command> [arguments]"));

    if (!parser.parse(arguments)) {
        usage(options::parserReason(parser.errorText().toStdString()));
    }
    Request request;
    // --help-all adds nothing here: the tool has no Qt options worth telling.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        request.command = Command::Help;
        request.helpText = helpText(parser).toLocal8Bit().toStdString();
        return request;
    }
    if (parser.isSet(version)) {
        request.command = Command::Version;
        return request;
    }
    return CommandLine(parser, o).parse();
}

}  // namespace qx84r::cli
