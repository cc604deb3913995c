// qx84rctl's code called in process, through the library the program is
// built from: what a command line becomes before anything is opened, how a
// whole read ends at every line a controller can stop at, and run() with its
// standard streams and exit code. The out-of-process tests see only what the
// program then does, and some of it (a reply timeout, a hang-up at each of
// 304 lines) only slowly.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ExpectedTraffic.h"
#include "ModelLink.h"
#include "SampleTable.h"
#include "SimHarness.h"
#include "TempDir.h"
#include "WholeFile.h"
#include "cli/Cli.h"
#include "cli/Connection.h"
#include "cli/Failure.h"
#include "cli/Interrupt.h"
#include "cli/Parse.h"
#include "files/ParameterFile.h"
#include "io/ParameterFileIO.h"
#include "io/SerialLink.h"

using namespace std::chrono_literals;
using qx84r::ChannelTable;
using qx84r::ParameterField;
using qx84r::SpeedUnit;
using qx84r::cli::Command;
using qx84r::cli::Failure;
using qx84r::cli::Request;
using qx84r::test::ModelLink;
using qx84r::test::ModelWire;
using qx84r::test::sampleTable;
using F = ParameterField;

namespace {

QStringList commandLine(const QStringList& args) {
    return QStringList{QStringLiteral("qx84rctl")} << args;
}

// The Failure that parsing `args` throws; nullopt when it parses.
std::optional<Failure> refusal(const QStringList& args) {
    try {
        qx84r::cli::parseRequest(commandLine(args));
    } catch (const Failure& f) {
        return f;
    }
    return std::nullopt;
}

// ---- the command line -------------------------------------------------------------

TEST(ParsedRequest, CarriesWhatTheCommandLineAskedFor) {
    const Request read = qx84r::cli::parseRequest(commandLine(
        {"--port", "/dev/ttyUSB3", "--timeout", "250", "read", "--unit", "PPS", "-o", "x.txt"}));
    EXPECT_EQ(read.command, Command::Read);
    EXPECT_FALSE(read.link.simulate);
    EXPECT_EQ(read.link.port, "/dev/ttyUSB3");
    EXPECT_EQ(read.timeout, 250ms);
    EXPECT_EQ(read.unit, SpeedUnit::Pps);
    EXPECT_EQ(read.output, "x.txt");
    EXPECT_EQ(read.trace, "");
    EXPECT_TRUE(read.files.empty());

    const Request write = qx84r::cli::parseRequest(
        commandLine({"write", "a.txt", "--verify", "--no-journal", "--trace", "-", "--simulate"}));
    EXPECT_EQ(write.command, Command::Write);
    EXPECT_TRUE(write.link.simulate);
    EXPECT_EQ(write.files, std::vector<std::string>{"a.txt"});
    EXPECT_TRUE(write.verify);
    EXPECT_FALSE(write.journal);
    EXPECT_EQ(write.trace, "-");
    EXPECT_EQ(write.timeout, qx84r::kDefaultReplyTimeout);

    const Request apply = qx84r::cli::parseRequest(commandLine(
        {"apply", "--dry-run", "b.txt", "--port", "socket://192.0.2.7:4001", "--json"}));
    EXPECT_EQ(apply.command, Command::Apply);
    EXPECT_TRUE(apply.dryRun);
    EXPECT_TRUE(apply.json);
    EXPECT_TRUE(apply.journal);
    EXPECT_EQ(apply.link.port, "socket://192.0.2.7:4001");

    // Without --port: the platform's default port, never an empty name.
    const Request verify = qx84r::cli::parseRequest(commandLine({"verify", "c.txt"}));
    EXPECT_EQ(verify.link.port, qx84r::SerialLink::defaultPortName());
    EXPECT_FALSE(verify.link.port.empty());

    const Request diff = qx84r::cli::parseRequest(commandLine({"diff", "a.txt", "b.txt"}));
    EXPECT_EQ(diff.command, Command::Diff);
    EXPECT_EQ(diff.files, (std::vector<std::string>{"a.txt", "b.txt"}));
}

// Both ends of the reply timeout's range are taken as they stand; one past
// either end, and anything that is not a whole number, is refused.
TEST(ParsedRequest, TakesTheTimeoutsWholeRangeAndNothingBeyond) {
    for (const auto& [text, ms] : std::vector<std::pair<QString, long long>>{
             {"1", 1}, {"600000", 600000}, {"1000", 1000}, {"0042", 42}}) {
        SCOPED_TRACE(text.toStdString());
        const Request r = qx84r::cli::parseRequest(commandLine({"--timeout", text, "read"}));
        EXPECT_EQ(r.timeout, std::chrono::milliseconds(ms));
    }
    for (const QString text :
         {"0", "600001", "-5", "1.5", "1e3", "", "ten", "99999999999999999999"}) {
        SCOPED_TRACE(text.toStdString());
        const std::optional<Failure> f = refusal({"--timeout", text, "read"});
        ASSERT_TRUE(f);
        EXPECT_EQ(f->code(), qx84r::cli::kBadInput);
        EXPECT_EQ(std::string(f->what()),
                  "--timeout needs milliseconds between 1 and 600000, not \"" + text.toStdString() +
                      "\"; try 'qx84rctl --help'");
    }
}

// Every option that belongs to some commands only is refused by each of the
// others, with exit 2 and the sentence that names both.
TEST(ParsedRequest, RefusesEachOptionWithEveryCommandItDoesNotApplyTo) {
    struct Option {
        QStringList args;
        QString name;
        QStringList takenBy;
    };
    const Option options[] = {
        {{"--verify"}, "verify", {"write"}},
        {{"--dry-run"}, "dry-run", {"apply"}},
        {{"--no-journal"}, "no-journal", {"write", "apply"}},
        {{"--since", "2026-01-01"}, "since", {"journal"}},
        {{"--unit", "pps"}, "unit", {"read", "backup"}},
        {{"--simulate"}, "simulate", {"read", "write", "apply", "verify"}},
        {{"--trace", "t.txt"}, "trace", {"read", "write", "apply", "verify"}},
    };
    // Each command with what it needs besides the option.
    const std::vector<std::pair<QString, QStringList>> commands{
        {"read", {}},          {"write", {"a.txt"}}, {"apply", {"a.txt"}},
        {"verify", {"a.txt"}}, {"show", {"a.txt"}},  {"diff", {"a.txt", "b.txt"}},
        {"ports", {}},
    };
    for (const Option& o : options) {
        for (const auto& [command, rest] : commands) {
            if (o.takenBy.contains(command)) continue;
            SCOPED_TRACE((command + " with " + o.args.join(' ')).toStdString());
            const std::optional<Failure> f = refusal(QStringList{command} << rest << o.args);
            ASSERT_TRUE(f);
            EXPECT_EQ(f->code(), qx84r::cli::kBadInput);
            EXPECT_EQ(std::string(f->what()), "--" + o.name.toStdString() + " does not apply to " +
                                                  command.toStdString() +
                                                  "; try 'qx84rctl --help'");
        }
    }
}

TEST(ParsedRequest, RefusesBadUsageWithItsOwnSentence) {
    const std::pair<QStringList, std::string> cases[] = {
        {{}, "no command given; try 'qx84rctl --help'"},
        {{"--port", "/dev/ttyS0", "--simulate", "read"},
         "--port and --simulate exclude each other; try 'qx84rctl --help'"},
        {{"--port", "", "read"}, "--port needs a port name; try 'qx84rctl --help'"},
        {{"--trace", "", "read"},
         "--trace needs a file name (or - for standard error); try 'qx84rctl --help'"},
        {{"read", "--unit", "rpm"}, "--unit takes code or pps, not \"rpm\"; try 'qx84rctl --help'"},
        {{"backup", "a=/dev/ttyS0"},
         "backup needs --to DIR or --history DIR; try 'qx84rctl --help'"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const std::optional<Failure> f = refusal(args);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->code(), qx84r::cli::kBadInput);
        EXPECT_EQ(std::string(f->what()), message);
    }
    // A port URL that cannot be read is told in its own words, before anything opens.
    const std::optional<Failure> url = refusal({"--port", "socket://nohost", "read"});
    ASSERT_TRUE(url);
    EXPECT_EQ(url->code(), qx84r::cli::kBadInput);
    EXPECT_NE(std::string(url->what()).find("socket://nohost"), std::string::npos)
        << std::string(url->what());
}

// ---- a whole read against the controller's model ------------------------------------

struct ReadEnd {
    std::optional<ChannelTable> table;
    std::optional<Failure> failure;
};

// A whole read in code units on a link opened on `wire`; `opened` runs once
// the link is there (a hang-up is planned on the link that is open).
ReadEnd readFrom(const std::shared_ptr<ModelWire>& wire, qx84r::CancelToken& cancel,
                 const std::function<void()>& opened = {},
                 const qx84r::cli::CellRead& onCell = {}) {
    ModelLink link(wire, "/dev/ttyMODEL");
    if (opened) opened();
    const qx84r::cli::InterruptToCancel interrupt(cancel);
    qx84r::cli::RunContext context;
    context.progressAllowed = false;
    ReadEnd end;
    try {
        end.table = qx84r::cli::readWholeTable(
            link, SpeedUnit::Code, cancel, interrupt, context,
            {"read", "; nothing was saved", "; the controller was not changed"}, onCell);
    } catch (const Failure& f) {
        end.failure = f;
    }
    return end;
}

// A controller that goes away at any one of the read's 304 lines: the read
// never gives a table, says exit 1 with the link's reason and the caller's
// note, and sends nothing after the line that failed.
TEST(WholeRead, EndsInAFailureWhereverTheControllerStops) {
    const ChannelTable held = sampleTable(SpeedUnit::Code, 5);
    const std::vector<std::string> whole = qx84r::test::expectedReadLines(SpeedUnit::Code);
    ASSERT_EQ(whole.size(), 304u);
    {
        auto wire = std::make_shared<ModelWire>();
        wire->load(held);
        qx84r::CancelToken cancel;
        const ReadEnd end = readFrom(wire, cancel);
        ASSERT_FALSE(end.failure) << std::string(end.failure->what());
        ASSERT_TRUE(end.table);
        EXPECT_EQ(qx84r::ParameterFile::encode(*end.table), qx84r::ParameterFile::encode(held));
        EXPECT_EQ(wire->lines(), whole);
    }
    for (int at = 0; at < static_cast<int>(whole.size()); ++at) {
        SCOPED_TRACE("hang-up after " + std::to_string(at) + " lines");
        auto wire = std::make_shared<ModelWire>();
        wire->load(held);
        qx84r::CancelToken cancel;
        const ReadEnd end =
            readFrom(wire, cancel, [&] { wire->hangUpAfter(at, "the device went away"); });
        EXPECT_FALSE(end.table);
        ASSERT_TRUE(end.failure);
        EXPECT_EQ(end.failure->code(), qx84r::cli::kDeviceFailure);
        EXPECT_NE(std::string(end.failure->what()).find("lost the connection to /dev/ttyMODEL"),
                  std::string::npos)
            << std::string(end.failure->what());
        EXPECT_NE(std::string(end.failure->what()).find("the device went away"), std::string::npos)
            << std::string(end.failure->what());
        EXPECT_TRUE(std::string(end.failure->what()).ends_with("; the controller was not changed"))
            << std::string(end.failure->what());
        EXPECT_EQ(wire->lines(), std::vector<std::string>(whole.begin(), whole.begin() + at));
    }
}

// Replies the read cannot take (none at all, junk, a reply cut short) stop
// it with exit 1 and the caller's note; never a table with a guessed cell.
TEST(WholeRead, RefusesRepliesItCannotTake) {
    const std::vector<std::string> whole = qx84r::test::expectedReadLines(SpeedUnit::Code);
    struct Case {
        const char* name;
        std::string reply;
    };
    const Case cases[] = {{"no reply", ""}, {"junk", "#?!"}, {"a reply cut short", "R4"}};
    for (const Case& c : cases) {
        // The first line that wants a reply (after the two resets), one inside, the last.
        for (const std::size_t at : {std::size_t{2}, std::size_t{150}, whole.size() - 1}) {
            SCOPED_TRACE(std::string(c.name) + " to line " + std::to_string(at));
            auto wire = std::make_shared<ModelWire>();
            wire->load(sampleTable(SpeedUnit::Code, 2));
            wire->answerWith(
                [&, sent = std::size_t{0}](std::string_view) mutable -> std::optional<std::string> {
                    return sent++ == at ? std::optional<std::string>(c.reply) : std::nullopt;
                });
            qx84r::CancelToken cancel;
            const ReadEnd end = readFrom(wire, cancel);
            EXPECT_FALSE(end.table);
            ASSERT_TRUE(end.failure);
            EXPECT_EQ(end.failure->code(), qx84r::cli::kDeviceFailure);
            EXPECT_TRUE(
                std::string(end.failure->what()).ends_with("; the controller was not changed"))
                << std::string(end.failure->what());
            EXPECT_EQ(wire->lines().size(), at + 1);
        }
    }
}

// A stop asked for in the middle says how many whole columns came in, with
// the caller's note, and sends nothing more.
TEST(WholeRead, AStopSaysHowManyColumnsCameIn) {
    for (const int stopAfterCells : {1, 16, 17, 100, 175}) {
        SCOPED_TRACE(stopAfterCells);
        auto wire = std::make_shared<ModelWire>();
        wire->load(sampleTable(SpeedUnit::Code, 3));
        qx84r::CancelToken cancel;
        std::size_t linesAtStop = 0;
        int cells = 0;
        const ReadEnd end =
            readFrom(wire, cancel, {}, [&](ParameterField, int, const std::string&) {
                if (++cells != stopAfterCells) return;
                linesAtStop = wire->lines().size();
                cancel.cancel();
            });
        EXPECT_FALSE(end.table);
        ASSERT_TRUE(end.failure);
        EXPECT_EQ(end.failure->code(), qx84r::cli::kDeviceFailure);
        static const QRegularExpression form(
            QStringLiteral("^read interrupted after (\\d+) of 11 columns; nothing was saved$"));
        const auto match = form.match(QString::fromStdString(std::string(end.failure->what())));
        ASSERT_TRUE(match.hasMatch()) << std::string(end.failure->what());
        // Sixteen cells to a column: those of the columns before the stop.
        EXPECT_EQ(match.captured(1).toInt(), stopAfterCells / 16);
        EXPECT_EQ(wire->lines().size(), linesAtStop);
    }
}

// ---- run(): a command line to its end ---------------------------------------------------

// Standard output and error of this process, into files while it lives.
class CapturedStreams {
public:
    CapturedStreams() : dir_("qx84r-streams") {
        std::fflush(stdout);
        std::fflush(stderr);
        savedOut_ = ::dup(STDOUT_FILENO);
        savedErr_ = ::dup(STDERR_FILENO);
        redirect(STDOUT_FILENO, outPath());
        redirect(STDERR_FILENO, errPath());
    }
    ~CapturedStreams() { restore(); }

    // Ends the capture; what each stream received.
    void restore() {
        if (savedOut_ < 0) return;
        std::fflush(stdout);
        std::fflush(stderr);
        std::clearerr(stdout);
        ::dup2(savedOut_, STDOUT_FILENO);
        ::dup2(savedErr_, STDERR_FILENO);
        ::close(savedOut_);
        ::close(savedErr_);
        savedOut_ = savedErr_ = -1;
    }
    std::string out() const { return qx84r::test::readWholeFile(outPath()).value_or("<none>"); }
    std::string err() const { return qx84r::test::readWholeFile(errPath()).value_or("<none>"); }

private:
    std::string outPath() const { return dir_.path() + "/out"; }
    std::string errPath() const { return dir_.path() + "/err"; }
    static void redirect(int fd, const std::string& path) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ::dup2(::fileno(f), fd);
        std::fclose(f);
    }

    qx84r::test::TempDir dir_;
    int savedOut_ = -1;
    int savedErr_ = -1;
};

struct RunEnd {
    int code;
    std::string out;
    std::string err;
};

RunEnd runInProcess(const QStringList& args) {
    CapturedStreams streams;
    const int code = qx84r::cli::run(commandLine(args));
    streams.restore();
    return {code, streams.out(), streams.err()};
}

// Several runs in one process, as a caller of the library makes them: each
// gives its own exit code and streams, whatever the one before did.
TEST(Run, GivesEachCommandLineItsStreamsAndExitCode) {
    qx84r::test::TempDir dir("qx84r-run");
    const ChannelTable a = sampleTable(SpeedUnit::Code, 1);
    ChannelTable b = a;
    b.setCell(F::Hspd, 3, "40");
    b.setCell(F::Position, 15, "-0000001");
    const std::string fileA = dir.path() + "/a.txt";
    const std::string fileB = dir.path() + "/b.txt";
    qx84r::ParameterFileIO::save(fileA, a);
    qx84r::ParameterFileIO::save(fileB, b);
    const std::string cellA = a.cell(F::Hspd, 3);
    const std::string positionA = a.cell(F::Position, 15);

    struct Case {
        QStringList args;
        int code;
        std::string out;  // exactly
        std::string err;  // exactly
    };
    const Case cases[] = {
        {{"diff", QString::fromStdString(fileA), QString::fromStdString(fileB)},
         qx84r::cli::kCellsDiffer,
         "CHF Position: " + positionA + " -> -0000001\nCH3 HSPD: " + cellA + " -> 40\n",
         ""},
        {{"diff", QString::fromStdString(fileA), QString::fromStdString(fileA)}, 0, "", ""},
        {{"diff", QString::fromStdString(fileA)},
         qx84r::cli::kBadInput,
         "",
         "qx84rctl: diff needs two parameter files, got 1 argument; try 'qx84rctl --help'\n"},
        {{"show", QString::fromStdString(dir.path() + "/none.txt")}, qx84r::cli::kBadInput, "", ""},
        {{"--trace", QString::fromStdString(dir.path() + "/no/such/dir/t.txt"), "--port",
          "/dev/null", "read"},
         qx84r::cli::kDeviceFailure,
         "",
         ""},
        {{"diff", QString::fromStdString(fileB), QString::fromStdString(fileA)},
         qx84r::cli::kCellsDiffer,
         "CHF Position: -0000001 -> " + positionA + "\nCH3 HSPD: 40 -> " + cellA + "\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const RunEnd end = runInProcess(c.args);
        EXPECT_EQ(end.code, c.code);
        EXPECT_EQ(end.out, c.out);
        if (!c.err.empty()) {
            EXPECT_EQ(end.err, c.err);
        } else if (c.code == 0 || c.code == qx84r::cli::kCellsDiffer) {
            EXPECT_EQ(end.err, "");
        } else {
            // One line that says it, from the program.
            EXPECT_TRUE(end.err.starts_with("qx84rctl: ")) << end.err;
            EXPECT_EQ(std::count(end.err.begin(), end.err.end(), '\n'), 1) << end.err;
        }
    }
}

// read through the library against the simulator on its terminal: the
// controller's file on standard output, exactly the whole read on the wire.
TEST(Run, ReadsTheSimulatorThroughTheLibrary) {
    qx84r::test::TempDir dir("qx84r-run-read");
    const ChannelTable held = sampleTable(SpeedUnit::Pps, 7);
    const std::string file = dir.path() + "/held.txt";
    qx84r::ParameterFileIO::save(file, held);
    qx84r::test::SimHarness sim({"--no-pacing", "--load", file});
    const RunEnd end =
        runInProcess({"--port", QString::fromStdString(sim.port()), "read", "--unit", "pps"});
    EXPECT_EQ(end.code, 0) << end.err;
    EXPECT_EQ(end.err, "");
    EXPECT_EQ(end.out, qx84r::ParameterFile::encode(held));
    // The read is over when run() returns: its last line is in, and nothing
    // more is on its way.
    ASSERT_TRUE(sim.waitForLines(304, 10s));
    const auto sent = sim.receivedBeforeMark(10s);
    ASSERT_TRUE(sent);
    EXPECT_EQ(*sent, qx84r::test::expectedReadLines(SpeedUnit::Pps));
}

}  // namespace
