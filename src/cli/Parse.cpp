/*
 * Turns the command line into a Request, or throws a Failure that says what is wrong with it.
 * parseRequest() lets Qt split the arguments, answers help and version itself, and hands the rest
 * to a CommandLine. That object finds the command, refuses options that belong to other commands,
 * and then lets the command's own method check values and fill the shared Request. The order
 * matters: later steps read the command, its name and the JSON choice set by earlier ones.
 * wantsPages() runs the same parse just to learn whether the command is sheet.
 */
#include "cli/Parse.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <utility>

#include "cli/Failure.h"
#include "cli/Help.h"
#include "cli/Options.h"
#include "io/QtText.h"
#include "io/SerialLink.h"
#include "link/PortUrl.h"
#include "options/Checks.h"
#include "protocol/Link.h"

namespace qx84r::cli {

namespace {

// Being [[noreturn]] lets value functions such as unitValue() end in a call to this without a
// return, so throwFailure() has to throw on every path.
[[noreturn]] void usage(const std::string& message) {
    throwFailure(kBadInput, message + "; try '" + kProgram + " --help'");
}

// The lookup in parse() compares the typed name with each entry. The array size must match the
// number of entries: a spare one would hold a null name, which that comparison cannot take. A new
// command also has to be added to the unknown-command message in parse() and to the positional
// help in parseRequest(), which spell the names out again.
constexpr std::array<std::pair<const char*, Command>, 15> kCommands{{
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
    {"restore", Command::Restore},
    {"approve", Command::Approve},
    {"inventory", Command::Inventory},
}};

// restore --at DATE: seconds since the epoch of a local date and time, or of
// one with Z or an offset; a date alone stands for the end of that day.
std::optional<std::int64_t> parseVersionDate(const QString& text) {
    // Ten characters is exactly YYYY-MM-DD, so 2026-12-14 becomes 23:59:59 local time on that day.
    // Longer text goes on to the date and time parse below, even when it starts with a valid date.
    const QDate day = QDate::fromString(text, Qt::ISODate);
    if (day.isValid() && text.size() == 10)
        return QDateTime(day, QTime(23, 59, 59)).toSecsSinceEpoch();
    QString spelled = text;
    // Index 10 is the character right after the date. A space there is accepted in place of the T,
    // so "2026-12-14 13:44:09" reads the same as "2026-12-14T13:44:09"; the size test comes first
    // to keep the index in range.
    if (spelled.size() > 10 && spelled[10] == QLatin1Char(' ')) spelled[10] = QLatin1Char('T');
    const QDateTime time = QDateTime::fromString(spelled, Qt::ISODate);
    if (!time.isValid()) return std::nullopt;
    return time.toSecsSinceEpoch();
}

// A port URL that cannot be read is bad usage, told before anything is opened.
void refuseMalformedUrl(const std::string& port) {
    // Plain device names pass unchecked. For a URL the parsed result is dropped: the call is made
    // for its LinkError, which becomes a usage failure with the same text.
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

    // Call it once per object: files, names and tags are appended to the Request, and
    // parseHistory() takes an argument off rest_.
    Request parse() {
        const QStringList args = parser_.positionalArguments();
        if (args.isEmpty()) usage("no command given");
        name_ = args.front().toStdString();
        // From here on rest_ holds only what follows the command, so the counts in the messages
        // leave the command itself out.
        rest_ = args.mid(1);
        const auto known = std::find_if(kCommands.begin(), kCommands.end(),
                                        [&](const auto& c) { return name_ == c.first; });
        if (known == kCommands.end())
            usage("unknown command \"" + name_ +
                  "\"; the commands are read, write, apply, verify, show, diff, backup, check, "
                  "history, restore, approve, inventory, sheet, ports and journal");
        // The command must be set before refuseOptionsOfOthers(), since is() and linked() read it
        // from the Request.
        r_.command = known->second;
        refuseOptionsOfOthers();
        // Set before the switch because parseWriteChoice() looks at it to decide whether a
        // question could be asked.
        r_.json = parser_.isSet(o_.json);
        // This first switch handles options, and for some commands their arguments too. The second
        // one below counts the files of the simpler commands, so a malformed --timeout given to
        // write is told before a missing parameter file.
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
            case Command::Restore:
                parseRestore();
                break;
            case Command::Approve:
                parseApprove();
                break;
            case Command::Inventory:
                parseInventoryCheck();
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
                // An empty name is refused only when -o was given. Without -o, value() yields the
                // option's default, and that is what goes into the Request.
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

    // The message puts two dashes before the last of the option's names, so an option's long name
    // has to be declared last.
    void refuse(const QCommandLineOption& option, bool allowed) const {
        if (parser_.isSet(option) && !allowed)
            usage("--" + option.names().last().toStdString() + " does not apply to " + name_);
    }

    // Each option is listed with the commands that take it. An option left out here would be
    // accepted by every command and have no effect where nothing reads it. Being allowed here is
    // only the first test: check and sheet narrow some of their options further in their own
    // methods.
    void refuseOptionsOfOthers() const {
        const bool journal = is(Command::Journal);
        const bool backup = is(Command::Backup);
        const bool check = is(Command::Check);
        const bool sheet = is(Command::Sheet);
        const bool restore = is(Command::Restore);
        const bool approve = is(Command::Approve);
        refuse(o_.port, linked() || journal);
        refuse(o_.simulate, linked());
        refuse(o_.timeout, linked() || backup || check || sheet || restore);
        refuse(o_.unit, is(Command::Read) || backup);
        refuse(o_.output, is(Command::Read) || sheet);
        refuse(o_.controller, sheet);
        refuse(o_.verify, is(Command::Write));
        refuse(o_.dryRun, is(Command::Apply) || check || restore);
        refuse(o_.fix, check);
        refuse(o_.yes, check || restore);
        refuse(o_.at, restore);
        refuse(o_.from, approve);
        refuse(o_.show, is(Command::History));
        refuse(o_.diff, is(Command::History));
        refuse(o_.trace, linked());
        // read and verify are linked commands too but do not take --no-journal, so parseLinked()
        // leaves the journal on for them.
        refuse(o_.noJournal, is(Command::Write) || is(Command::Apply) || check || restore);
        refuse(o_.since, journal);
        // Every command that reports something, read and write aside (read
        // prints the parameter file itself).
        refuse(o_.json, !is(Command::Read) && !is(Command::Write) && !sheet && !approve);
        refuse(o_.to, backup);
        refuse(o_.history, backup || is(Command::History) || check || restore || approve);
        refuse(o_.inventory, backup || check || sheet || restore || approve);
        refuse(o_.push, backup);
        refuse(o_.metrics, backup || check);
        refuse(o_.tag, backup || check);
        refuse(o_.jobs, backup || check);
    }

    // The positional arguments after the command, as files.
    void wantArguments(qsizetype n, const char* what) {
        // For example, diff with a single file fails with "diff needs two parameter files, got 1
        // argument". The count is checked before files is filled, so the Request holds exactly n
        // files afterwards.
        if (rest_.size() != n)
            usage(name_ + " needs " + what + ", got " + std::to_string(rest_.size()) + " argument" +
                  (rest_.size() == 1 ? "" : "s"));
        for (const QString& a : rest_) r_.files.push_back(a.toStdString());
    }

    // When --timeout is not given, value() returns the option's default, which then passes through
    // this same check. A default outside the limits would therefore make every command that calls
    // this fail.
    std::chrono::milliseconds timeoutValue() const {
        bool ok = false;
        const QString text = parser_.value(o_.timeout);
        const long long ms = text.toLongLong(&ok);
        // ok is false for text that is not a number and for one too large for long long, so ms is
        // compared with the limits only after a clean conversion. Both limits are themselves
        // allowed.
        if (!ok || ms < kMinReplyTimeoutMs || ms > kMaxReplyTimeoutMs)
            usage("--timeout needs milliseconds between " + std::to_string(kMinReplyTimeoutMs) +
                  " and " + std::to_string(kMaxReplyTimeoutMs) + ", not \"" + text.toStdString() +
                  "\"");
        return std::chrono::milliseconds(ms);
    }

    SpeedUnit unitValue() const {
        // Lower-casing makes PPS and pps equal; the message below quotes the text as it was typed.
        const QString unitText = parser_.value(o_.unit).toLower();
        if (unitText == QLatin1String("code")) return SpeedUnit::Code;
        if (unitText == QLatin1String("pps")) return SpeedUnit::Pps;
        usage("--unit takes code or pps, not \"" + parser_.value(o_.unit).toStdString() + "\"");
    }

    void parseJournal() {
        wantArguments(0, "no arguments");
        if (parser_.isSet(o_.since)) {
            // The result is empty when the text cannot be read, so a mistyped date ends in a usage
            // message and not in an unfiltered journal.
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
        // Set even without --inventory, so check, restore and approve work from an inventory in
        // any case; r_.inventory then keeps its initial value. backup calls this only when
        // --inventory is given.
        r_.useInventory = true;
        if (parser_.isSet(o_.inventory)) {
            r_.inventory = parser_.value(o_.inventory).toStdString();
            if (r_.inventory.empty()) usage("--inventory needs a file name");
        }
        for (const QString& a : rest_) {
            const std::string name = a.toStdString();
            // NAME=PORT is the form backup takes without an inventory. Here the port comes from
            // the inventory, so an argument with = is refused rather than looked up as a name.
            if (name.find('=') != std::string::npos)
                usage("with an inventory, name its controllers (NAME), not \"" + name +
                      "\": the inventory gives their ports");
            r_.names.push_back(name);
        }
        // values() gives one entry for each --tag, so the option can be repeated and the tags keep
        // their order.
        for (const QString& tag : parser_.values(o_.tag)) {
            if (tag.isEmpty()) usage("--tag needs a tag");
            r_.tags.push_back(tag.toStdString());
        }
    }

    // --jobs N: how many reads at most run at once.
    void parseJobs() {
        if (!parser_.isSet(o_.jobs)) return;
        bool ok = false;
        const QString text = parser_.value(o_.jobs);
        const qulonglong n = text.toULongLong(&ok);
        // The range is checked before the cast to std::size_t below. 0 is refused as well, since
        // it would allow no read at all.
        if (!ok || n < 1 || n > kMaxParallelReads)
            usage("--jobs needs a number of reads at once between 1 and " +
                  std::to_string(kMaxParallelReads) + ", not \"" + text.toStdString() + "\"");
        r_.jobs = static_cast<std::size_t>(n);
    }

    void parseMetrics() {
        if (!parser_.isSet(o_.metrics)) return;
        r_.metrics = parser_.value(o_.metrics).toStdString();
        if (r_.metrics.empty()) usage("--metrics needs a file name (or - for standard output)");
        // Only the pair is refused: --metrics - alone, or --json with a metrics file, leaves one
        // document on standard output.
        if (r_.metrics == "-" && parser_.isSet(o_.json))
            usage(
                "--metrics - and --json would both write to standard output; give --metrics "
                "FILE");
    }

    void parseCheck() {
        parseInventory();
        parseMetrics();
        parseJobs();
        r_.timeout = timeoutValue();
        r_.fix = parser_.isSet(o_.fix);
        // refuseOptionsOfOthers() lets these four through for check, but they only mean something
        // when it writes. They are refused here unless --fix is there too.
        for (const QCommandLineOption* only : {&o_.dryRun, &o_.yes, &o_.history, &o_.noJournal})
            if (parser_.isSet(*only) && !r_.fix)
                usage("--" + only->names().last().toStdString() + " applies to check --fix");
        // A plain check stops here, so the write, journal and history fields keep the values the
        // Request starts with.
        if (!r_.fix) return;
        r_.journal = !parser_.isSet(o_.noJournal);
        parseWriteChoice();
        if (parser_.isSet(o_.history)) {
            // r_.history is set only here and in parseBackup(). The commands that go through
            // parseHistoryDir() name the folder in backupDir and leave this flag alone.
            r_.history = true;
            r_.backupDir = parser_.value(o_.history).toStdString();
            if (r_.backupDir.empty()) usage("--history needs a directory");
            if (r_.dryRun)
                usage(
                    "--history and --dry-run exclude each other: a dry run changes "
                    "nothing to commit");
        }
    }

    // --dry-run and --yes of the commands that write after a plan.
    void parseWriteChoice() {
        r_.dryRun = parser_.isSet(o_.dryRun);
        r_.yes = parser_.isSet(o_.yes);
        if (r_.dryRun && r_.yes) usage("--dry-run and --yes exclude each other");
        // With --json there is no place for a question before writing, so the answer has to be on
        // the command line: --yes to go ahead, or --dry-run to write nothing.
        if (r_.json && !r_.dryRun && !r_.yes)
            usage(name_ + " --json needs --yes or --dry-run: a JSON document asks no question");
    }

    // The folder of a history to read: --history DIR ("" for the current folder).
    void parseHistoryDir() {
        // Without the option backupDir is left as it is; an explicit empty value is an error and
        // does not mean the current folder.
        if (!parser_.isSet(o_.history)) return;
        r_.backupDir = parser_.value(o_.history).toStdString();
        if (r_.backupDir.empty()) usage("--history needs a directory");
    }

    // The one controller NAME of restore and approve, and its inventory.
    void parseOneController() {
        // The count is checked before parseInventory() because front() below needs a name. With
        // exactly one argument, names ends up with exactly one entry.
        if (rest_.size() != 1)
            usage(name_ + " needs one controller NAME, got " + std::to_string(rest_.size()) +
                  " argument" + (rest_.size() == 1 ? "" : "s"));
        parseInventory();
        r_.controller = r_.names.front();
        parseHistoryDir();
    }

    // A commit on the command line: not empty, and not an option.
    std::string commitValue(const QCommandLineOption& option) const {
        const std::string value = parser_.value(option).toStdString();
        if (value.empty()) usage("--" + option.names().last().toStdString() + " needs a commit");
        return value;
    }

    void parseRestore() {
        parseOneController();
        r_.timeout = timeoutValue();
        r_.journal = !parser_.isSet(o_.noJournal);
        parseWriteChoice();
        if (!parser_.isSet(o_.at)) usage("restore needs --at COMMIT or --at DATE: which version");
        const QString at = parser_.value(o_.at);
        if (at.isEmpty()) usage("--at needs a commit or a date");
        // A date begins with four digits and a dash; no commit id has a dash.
        static const QRegularExpression date(QStringLiteral("^\\d{4}-"));
        // "2026-12-14" matches and has to be a readable date, while "3fa9c1" has no dash and goes
        // on as a commit. Text such as "2026-spring" matches as well, so it is refused as a bad
        // date and is not tried as a commit.
        if (date.match(at).hasMatch()) {
            r_.atTime = parseVersionDate(at);
            if (!r_.atTime)
                usage(
                    "--at takes a commit, a date (2026-12-14) or a date and time "
                    "(2026-12-14T13:44:09, local time, or with Z or +01:00), not \"" +
                    at.toStdString() + "\"");
        }
        // Kept for dates too, as typed; it is atTime being set that tells a date from a commit.
        r_.commit = at.toStdString();
    }

    void parseApprove() {
        parseOneController();
        // Without --from the commit keeps its initial value, so approve does not require the
        // option.
        if (parser_.isSet(o_.from)) r_.commit = commitValue(o_.from);
    }

    void parseInventoryCheck() {
        if (rest_.isEmpty() || rest_.front() != QLatin1String("check"))
            usage("inventory takes check [FILE]: inventory check checks an inventory");
        // rest_ still begins with the word check, hence the minus one: "inventory check a b" has
        // three entries and is told it got 2 arguments.
        if (rest_.size() > 2)
            usage("inventory check takes at most one FILE, got " +
                  std::to_string(rest_.size() - 1) + " arguments");
        if (rest_.size() == 2) {
            r_.inventory = rest_[1].toStdString();
            if (r_.inventory.empty()) usage("inventory check needs a file name");
        }
    }

    void parseBackup() {
        parseMetrics();
        parseJobs();
        // Asked here because parseInventory(), which reads the tags, is not called without
        // --inventory; the tags would otherwise be dropped without a word.
        if (parser_.isSet(o_.tag) && !parser_.isSet(o_.inventory))
            usage("--tag needs --inventory FILE: the inventory gives the controllers their tags");
        // --history DIR stands in for --to DIR: the files are DIR/NAME.txt.
        r_.history = parser_.isSet(o_.history);
        if (r_.history && parser_.isSet(o_.to))
            usage("--to and --history exclude each other (--history DIR saves the files in DIR)");
        if (parser_.isSet(o_.inventory)) {
            parseInventory();
            // Each controller's unit comes from the inventory, so one unit for all is refused.
            // That is also why unitValue() is called only on the path without an inventory.
            if (parser_.isSet(o_.unit))
                usage(
                    "--unit does not apply with --inventory; give a controller its unit in the "
                    "inventory (unit = \"pps\")");
            if (!r_.history && !parser_.isSet(o_.to))
                usage("backup --inventory needs --to DIR or --history DIR: where the files go");
        } else if (!r_.history && !parser_.isSet(o_.to)) {
            usage("backup needs --to DIR or --history DIR");
        }
        // By now exactly one of --to and --history is set, so r_.history tells which of them holds
        // the folder. An empty value can still be given and is caught next.
        r_.backupDir = parser_.value(r_.history ? o_.history : o_.to).toStdString();
        if (r_.backupDir.empty())
            usage(r_.history ? "--history needs a directory" : "--to needs a directory");
        if (parser_.isSet(o_.push)) {
            if (!r_.history) usage("--push needs --history DIR: it pushes the history's commits");
            r_.push = parser_.value(o_.push).toStdString();
            if (r_.push.empty()) usage("--push needs a remote of DIR or a URL");
        }
        // parseInventory() has already taken the arguments as names, so they must not be read as
        // NAME=PORT pairs below.
        if (r_.useInventory) {
            r_.timeout = timeoutValue();
            return;
        }
        std::vector<std::string> pairs;
        for (const QString& a : rest_) pairs.push_back(a.toStdString());
        std::string why;
        auto targets = parseBackupTargets(pairs, why);
        if (!targets) usage(why);
        // Every URL is checked before the ports are compared, so a malformed one is reported as
        // such. sameDeviceTwice() returns its complaint as text, with "" for none.
        for (const BackupTarget& t : *targets) refuseMalformedUrl(t.port);
        if (const std::string twice = sameDeviceTwice(*targets); !twice.empty()) usage(twice);
        r_.backupTargets = std::move(*targets);
        r_.unit = unitValue();
        r_.timeout = timeoutValue();
    }

    void parseHistory() {
        // --diff A B: B follows NAME.
        if (parser_.isSet(o_.diff) && rest_.size() == 2) {
            // Qt gives --diff only the value A, and B is left among the arguments. For "history
            // press --diff A B" rest_ is press and B; B is taken off the end, and the check for a
            // single NAME below then holds.
            r_.otherCommit = rest_.back().toStdString();
            rest_.pop_back();
        } else if (parser_.isSet(o_.diff)) {
            usage("history NAME --diff A B needs two commits, A and B");
        }
        if (rest_.size() != 1)
            usage("history needs one controller NAME, got " + std::to_string(rest_.size()) +
                  " argument" + (rest_.size() == 1 ? "" : "s"));
        r_.controller = rest_.front().toStdString();
        // The name follows backup's NAME rule.
        std::string why;
        // parseBackupTargets() wants NAME=PORT, so "-" fills the port's place. Only success or the
        // reason in why is used; the parsed target is dropped.
        if (!parseBackupTargets({r_.controller + "=-"}, why)) usage(why);
        parseHistoryDir();
        r_.show = parser_.isSet(o_.show);
        r_.diff = parser_.isSet(o_.diff);
        // Both options fill r_.commit, so only one of them may be given. With neither, it keeps
        // its initial value.
        if (r_.show && r_.diff) usage("--show and --diff exclude each other");
        if (r_.show) r_.commit = commitValue(o_.show);
        if (r_.diff) r_.commit = commitValue(o_.diff);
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
            // The name comes from --controller and not from the arguments, so the inventory fields
            // are filled here directly, without parseInventory().
            r_.names = {r_.controller};
            if (parser_.isSet(o_.inventory)) {
                r_.inventory = parser_.value(o_.inventory).toStdString();
                if (r_.inventory.empty()) usage("--inventory needs a file name");
            }
            r_.timeout = timeoutValue();
            return;
        }
        // These two are allowed for sheet in general, so the form that prints a parameter file has
        // to refuse them itself.
        if (parser_.isSet(o_.inventory)) usage("--inventory applies to sheet --controller NAME");
        if (parser_.isSet(o_.timeout)) usage("--timeout applies to sheet --controller NAME");
        wantArguments(1, "one parameter file or --controller NAME");
    }

    // read, write, apply and verify: the port, its timeout, the trace and
    // the journal.
    void parseLinked() {
        // portOrSimulate() judges the two flags together and returns a reason when they do not
        // fit, or nothing when they do.
        if (const auto why =
                options::portOrSimulate(parser_.isSet(o_.port), parser_.isSet(o_.simulate)))
            usage(*why);
        r_.link.simulate = parser_.isSet(o_.simulate);
        r_.link.port = parser_.isSet(o_.port) ? parser_.value(o_.port).toStdString()
                                              : SerialLink::defaultPortName();
        // This covers an empty --port and an empty default name alike, before the port is looked
        // at as a URL.
        if (r_.link.port.empty()) usage("--port needs a port name");
        refuseMalformedUrl(r_.link.port);
        r_.timeout = timeoutValue();
        r_.journal = !parser_.isSet(o_.noJournal);
        if (parser_.isSet(o_.trace)) {
            r_.trace = parser_.value(o_.trace).toStdString();
            if (const auto why = options::traceTarget(true, r_.trace)) usage(*why);
        }
    }

    // Both are borrowed, so the parser and the options must outlive this object. parseRequest()
    // keeps them as locals and uses the object within a single statement.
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
    // A quick test first: without the word sheet anywhere the command cannot be sheet. Its
    // presence proves nothing, as it may be a file name, so the full parse below decides.
    if (!arguments.contains(QLatin1String("sheet"))) return false;
    // The help needs the application object; it has no pages.
    for (const char* other : {"-h", "-?", "--help", "--help-all", "-v", "--version"})
        if (arguments.contains(QLatin1String(other))) return false;
    try {
        // A command line with a fault counts as not needing pages. The error is swallowed here,
        // and its message comes from calling parseRequest() directly.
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
    // An option has to be in this list to be recognised at all; one missing here makes parse()
    // fail with an unknown option.
    for (const QCommandLineOption* option :
         {&o.port,      &o.simulate, &o.timeout, &o.unit,      &o.output, &o.verify, &o.dryRun,
          &o.fix,       &o.yes,      &o.trace,   &o.noJournal, &o.since,  &o.json,   &o.to,
          &o.history,   &o.push,     &o.at,      &o.from,      &o.show,   &o.diff,   &o.controller,
          &o.inventory, &o.metrics,  &o.tag,     &o.jobs})
        parser.addOption(*option);
    parser.addPositionalArgument(
        QStringLiteral("command"),
        QStringLiteral("read, write, apply, verify, show, diff, backup, check, history, "
                       "restore, approve, inventory, sheet, ports or journal (below)."),
        QStringLiteral("<command> [arguments]"));

    // Unlike process(), parse() reports a fault by returning false and does not end the program,
    // so the fault can become a Failure. It skips the first argument, the program's name. An
    // unknown option is refused here even next to --help.
    if (!parser.parse(arguments)) {
        usage(options::parserReason(parser.errorText().toStdString()));
    }
    Request request;
    // --help-all adds nothing here: the tool has no Qt options worth telling.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        request.command = Command::Help;
        // The help text is converted to the local 8-bit encoding, whereas toStdString() used
        // directly on a QString elsewhere gives UTF-8.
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
