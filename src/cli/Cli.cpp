#include "Cli.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

#include "Backup.h"
#include "Interrupt.h"
#include "JournalView.h"
#include "Version.h"
#include "files/ParameterFile.h"
#include "io/JournalFile.h"
#include "io/LinkFactory.h"
#include "io/ParameterFileIO.h"
#include "io/PortUrl.h"
#include "io/QtText.h"
#include "io/SerialLink.h"
#include "io/SimulatorProcess.h"
#include "io/TraceFile.h"
#include "protocol/Link.h"
#include "table/TableDiff.h"
#include "transfer/ChangeWrite.h"
#include "transfer/Journal.h"
#include "transfer/ReadSequence.h"
#include "transfer/WriteOutcome.h"
#include "transfer/WriteSequence.h"

namespace qx84r::cli {

namespace {

constexpr const char* kProgram = "qx84rctl";

// A failure that ends the command: one line on stderr and the exit code.
struct Failure {
    int code;
    std::string message;
};

[[noreturn]] void fail(int code, std::string message) {
    throw Failure{code, std::move(message)};
}

[[noreturn]] void usage(const std::string& message) {
    fail(kBadInput, message + "; try '" + kProgram + " --help'");
}

const char* const kCommandsHelp = R"help(
Commands:
  read [--unit code|pps] [-o FILE]
                 Read every parameter of the 16 channels from the controller and
                 write the parameter file to FILE (replaced only once complete),
                 or to standard output when FILE is - or not given. The unit
                 (default code) decides the form of the three speed columns.
  write FILE [--verify]
                 Check FILE (its header gives the unit) and send all its cells
                 to the controller, %2 commands %3 ms apart. Nothing is sent
                 when the file or a cell is invalid. With --verify everything
                 is read back and every cell that differs is listed.
  apply FILE [--dry-run]
                 Check FILE as write does, read the controller once in the
                 file's unit, list the cells whose values differ (as on the
                 controller -> in FILE), send only those cells and read them
                 back. A cell the controller does not hold as written is
                 listed as "wrote ..., the controller holds ...". Nothing is
                 written when nothing differs. --dry-run reads and lists only.
  verify FILE    Read everything from the controller and list the cells whose
                 values differ from FILE (as in FILE -> on the controller).
  show FILE      Print the parameter file as a table.
  diff A B       List the cells that differ between two parameter files.
  backup --to DIR NAME=PORT [NAME=PORT ...] [--unit code|pps]
         [--timeout MS]
                 Read several controllers at the same time, each over its own
                 PORT, and save each one's parameter file as DIR/NAME.txt
                 (replaced only once its read is complete; a failed read
                 leaves no file). NAME is a plain file name: letters, digits,
                 - _ and . only. One line per controller as it finishes:
                 "NAME  ok  3.6 s" or "NAME  failed  REASON"; a failure of one
                 does not stop the others. Exit status 0 only when all
                 succeeded.
  ports          List the serial ports found (local ports only).
  journal [--since DATE] [--port PORT] [--json]
                 Show the journal of writes, oldest first: time (UTC),
                 user@host, program, port, kind, outcome, commands sent of
                 planned and the first cells written (CH3 Rate 0F->1F).
                 --since keeps entries from DATE on (2026-12-14 or
                 2026-12-14T13:44[:09], UTC unless a zone such as +01:00 is
                 given); --port keeps those of PORT; --json prints the chosen
                 lines of the journal unchanged.

read, write, apply and verify use the port given by --port (default: %1),
or a simulated controller with --simulate. --port also takes the URL of a
controller behind a serial device server (a terminal server, ser2net):
socket://HOST:PORT for raw TCP (the server keeps its own line settings),
rfc2217://HOST:PORT for Telnet with RFC 2217 (the server is asked for 9600
bit/s, 8 data bits, no parity, 1 stop bit, no flow control); an IPv6
address goes in brackets, socket://[::1]:2000. Ctrl-C, SIGTERM and SIGHUP
stop a read between two commands and a write or an apply between two cells
(the three bytes of a position always go out together); a repeated signal
never cuts a cell short.

--trace FILE writes every line on the wire to FILE (- for standard error):
"12.345 > S400" for a line sent, "12.357 < =12" for one received, seconds
since the port was opened; bytes outside printable ASCII and the backslash
as \xHH; " (incomplete)" after a reply whose wait ended without CR LF,
" (discarded)" after bytes that came unasked.

Every write and apply that sent at least one command adds one line of JSON to
the journal, %4 (or the file named by QX84R_JOURNAL);
--no-journal leaves it out for one run. A journal that cannot be written is
told on standard error and does not change the exit status.

Exit status:
  0  success (diff, verify: the values are equal; write --verify, apply:
     every cell read back as written; apply --dry-run: whether or not
     cells differ)
  1  device or I/O failure: the port, the controller, writing a file or
     standard output, an interrupted transfer
  2  bad usage or invalid input: an unreadable or invalid file, invalid cells
  3  cells differ (diff, verify, write --verify, apply); they are listed on
     standard output
)help";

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
                                             "(- for standard output)."),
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
    QCommandLineOption json{QStringLiteral("json"),
                            QStringLiteral("journal: the chosen lines as they stand (JSON).")};
};

// The trace of this run, when --trace asked for one: written out and its
// failure told once, whatever way the run ends.
std::shared_ptr<TraceFile> activeTrace;
// The progress line would break the trace's lines on standard error.
bool progressAllowed = true;

// "read: 120/304 lines" on stderr, only when stderr is a terminal; wiped again
// before anything else is printed.
class Progress {
public:
    Progress(std::string label, std::string unit)
        : label_(std::move(label)),
          unit_(std::move(unit)),
          enabled_(progressAllowed && isatty(fileno(stderr)) != 0) {}
    ~Progress() { clear(); }

    void operator()(int done, int total) {
        if (!enabled_) return;
        const int n =
            std::fprintf(stderr, "\r%s: %d/%d %s", label_.c_str(), done, total, unit_.c_str());
        width_ = std::max(width_, n);
        std::fflush(stderr);
    }
    void clear() {
        if (width_ == 0) return;
        std::fprintf(stderr, "\r%*s\r", width_, "");
        std::fflush(stderr);
        width_ = 0;
    }

private:
    std::string label_;
    std::string unit_;
    bool enabled_;
    int width_ = 0;
};

// The open line to the controller: a serial port, a serial device server
// named by URL, or the pseudo-terminal of a simulator started for this run.
struct Connection {
    std::unique_ptr<SimulatorProcess> simulator;
    PortLink link;
    std::string port;  // what was opened: --port, or the simulator's terminal
};

struct LinkChoice {
    bool simulate = false;
    std::string port;
    std::chrono::milliseconds timeout{SerialLink::kDefaultReplyTimeout};
    bool journal = true;  // write and apply add an entry to the journal
};

void open(Connection& c, const LinkChoice& choice) {
    std::string port = choice.port;
    if (choice.simulate) {
        c.simulator = std::make_unique<SimulatorProcess>();
        try {
            c.simulator->start();
        } catch (const std::exception& e) {
            fail(kDeviceFailure,
                 std::string("could not start the simulated controller: ") + e.what());
        }
        port = c.simulator->portName();
    }
    c.port = port;
    try {
        c.link.open(port, {choice.timeout, activeTrace});
    } catch (const LinkError& e) {
        fail(kDeviceFailure, e.what());
    }
}

ChannelTable loadFile(const std::string& path) {
    try {
        return ParameterFileIO::load(path);
    } catch (const ParameterFile::Error& e) {
        fail(kBadInput, e.what());
    }
}

// Reads the whole table in the given unit. Fails with the read's own message
// followed by `failureNote`, or on an interrupt with "LABEL interrupted after
// N of 11 columns" followed by `interruptNote`.
ChannelTable readAll(Link& link, SpeedUnit unit, CancelToken& cancel,
                     const InterruptToCancel& interrupt, const char* label,
                     const std::string& interruptNote, const std::string& failureNote = {}) {
    ChannelTable table;
    table.setSpeedUnit(unit);
    Progress progress(label, "lines");
    ReadSequence read(
        link, [unit] { return unit; },
        [&table](ParameterField f, int ch, const std::string& text) { table.setCell(f, ch, text); },
        [&progress](int done, int total) { progress(done, total); });
    ReadSequence::StepResult result;
    try {
        result = read.run(cancel);
    } catch (const ReadError& e) {
        // Ctrl-C also reaches a simulator started by --simulate, which then
        // hangs up: the interrupt is the cause worth telling.
        if (!interrupt.interrupted()) fail(kDeviceFailure, e.what() + failureNote);
        result = ReadSequence::StepResult::Cancelled;
    }
    if (result == ReadSequence::StepResult::Cancelled || interrupt.interrupted()) {
        fail(kDeviceFailure, std::string(label) + " interrupted after " +
                                 std::to_string(read.columnsDone()) + " of " +
                                 std::to_string(ReadSequence::kSteps) + " columns" + interruptNote);
    }
    return table;
}

// Fails early, before the controller is asked anything, when FILE can
// obviously not be written.
void checkWritable(const std::string& path) {
    const QFileInfo info(toQString(path));
    // A device, a FIFO or a socket is written in place (io/OutputPath.h):
    // only it must be writable, whatever its directory allows.
    const OutputPath::Kind kind = OutputPath::kindOf(path);
    if (const std::string why = OutputPath::refusal(kind); !why.empty())
        fail(kDeviceFailure, "could not save to " + path + ": " + why);
    if (kind == OutputPath::Kind::Direct) {
        if (!info.isWritable())
            fail(kDeviceFailure, "could not save to " + path + ": it is not writable");
        return;
    }
    const QFileInfo dir(info.absolutePath());
    if (!dir.exists())
        fail(kDeviceFailure, "could not save to " + path + ": the directory " +
                                 dir.filePath().toStdString() + " does not exist");
    if (!dir.isDir())
        fail(kDeviceFailure, "could not save to " + path + ": " + dir.filePath().toStdString() +
                                 " is not a directory");
    // The file is replaced through a temporary file beside it: both the
    // directory and an existing file must be writable.
    if (!dir.isWritable())
        fail(kDeviceFailure, "could not save to " + path + ": the directory " +
                                 dir.filePath().toStdString() + " is not writable");
    if (info.exists() && !info.isWritable())
        fail(kDeviceFailure, "could not save to " + path + ": the file is not writable");
}

// Output that did not reach standard output (a full disk, a closed pipe, a
// closed descriptor) is a failure, not a success. The reason is told when
// this flush is what failed; errno says nothing reliable about an earlier write.
void finishStdout() {
    const bool flushed = std::fflush(stdout) == 0;
    const std::string why = flushed ? std::string() : std::string(": ") + std::strerror(errno);
    if (!flushed || std::ferror(stdout))
        fail(kDeviceFailure, "could not write to standard output" + why);
}

void writeStdout(const std::string& text) {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    std::fwrite(text.data(), 1, text.size(), stdout);
    finishStdout();
}

// "CH3 HSPD: 3C -> 40": one line for every cell that differs (table/TableDiff.h
// decides which do), left text first.
std::vector<std::string> differenceLines(const ChannelTable& a, const ChannelTable& b) {
    std::vector<std::string> out;
    for (const CellDifference& d : differingCells(a, b))
        out.push_back(cellLabel(d.field, d.channel) + ": " + d.left + " -> " + d.right);
    return out;
}

void printLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
    finishStdout();
}

// Prints `lines` while a transfer is under way, which output that nobody
// reads any more must not stop: returns why they did not reach standard
// output, or "" (also when an earlier print had already failed).
std::string printLinesDuringTransfer(const std::vector<std::string>& lines) {
    try {
        printLines(lines);
    } catch (const Failure& f) {
        return f.message;
    }
    return {};
}

// Adds the entry of a write that sent at least one command to the journal;
// a journal that cannot be written is told and changes nothing else.
void addToJournal(const LinkChoice& choice, const Connection& c, const EndedWrite& write) {
    if (!choice.journal || write.sent <= 0) return;
    JournalEntry entry = journalEntry(write);
    entry.user = JournalFile::currentUser();
    entry.host = JournalFile::currentHost();
    entry.program = kProgram;
    entry.version = kVersion;
    entry.port = c.port;
    const std::string error = JournalFile::append(JournalFile::path(), journalLine(entry));
    if (!error.empty()) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s; the write itself is not affected by this\n", kProgram,
                     error.c_str());
    }
}

// ---- the commands ----------------------------------------------------------

int cmdRead(const LinkChoice& choice, SpeedUnit unit, const std::string& output) {
    const bool toStdout = output.empty() || output == "-";
    if (!toStdout) checkWritable(output);

    CancelToken cancel;
    InterruptToCancel interrupt(cancel);
    Connection c;
    open(c, choice);
    const ChannelTable table =
        readAll(c.link, unit, cancel, interrupt, "read", "; nothing was saved");
    c.link.close();

    try {
        if (toStdout)
            writeStdout(ParameterFile::encode(table));
        else
            ParameterFileIO::save(output, table);
    } catch (const ParameterFile::Error& e) {
        fail(kDeviceFailure, e.what());
    }
    return kSuccess;
}

// Loads FILE and checks it as a write does (its header gives the unit, every
// cell must meet the cell rule); fails with exit 2 before anything is sent.
ChannelTable loadWritable(const std::string& path) {
    ChannelTable table;
    try {
        table = ParameterFileIO::load(path);
    } catch (const ParameterFile::Error& e) {
        fail(kBadInput, std::string(e.what()) + "; nothing was sent");
    }
    try {
        WriteSequence::validate(table);
    } catch (const WriteRefused& e) {
        std::string message = path + ": " + e.what();
        if (e.unitMismatch() && !e.cells().empty())
            message += " (" + e.cells().front().describe() + "); nothing was sent";
        fail(kBadInput, message);
    }
    return table;
}

int cmdWrite(const LinkChoice& choice, const std::string& path, bool verify) {
    const ChannelTable table = loadWritable(path);

    CancelToken cancel;
    InterruptToCancel interrupt(cancel);
    Connection c;
    open(c, choice);

    WriteResult result;
    const std::vector<CellAt> order = fullWriteCells();
    auto record = [&](int sent, bool cancelled, bool failed) {
        addToJournal(choice, c,
                     {JournalEntry::Kind::Full, &table, order, sent, cancelled, failed, {}});
    };
    {
        Progress progress("write", "commands");
        WriteSequence seq(c.link, [&progress](int done, int total) { progress(done, total); });
        try {
            result = seq.run(table, cancel);
        } catch (const LinkError& e) {
            if (interrupt.interrupted()) {
                result = {seq.sentSoFar(), true};
            } else {
                progress.clear();
                record(seq.sentSoFar(), false, true);
                fail(kDeviceFailure,
                     std::string(e.what()) + "; write stopped after " +
                         std::to_string(seq.sentSoFar()) + " of " +
                         std::to_string(WriteSequence::kTotalCommands) + " commands: " +
                         describeStop(JournalEntry::Kind::Full, fullWriteCells(), seq.sentSoFar()));
            }
        }
    }
    record(result.sent, result.cancelled, false);
    if (result.cancelled)
        fail(kDeviceFailure,
             "write interrupted after " + std::to_string(result.sent) + " of " +
                 std::to_string(WriteSequence::kTotalCommands) + " commands: " +
                 describeStop(JournalEntry::Kind::Full, fullWriteCells(), result.sent));
    if (!verify) return kSuccess;

    const ChannelTable back = readAll(c.link, table.speedUnit(), cancel, interrupt, "verify",
                                      "; the write itself was complete");
    const auto diff = differenceLines(table, back);
    if (diff.empty()) return kSuccess;
    printLines(diff);
    fail(kCellsDiffer, "verify: " + std::to_string(diff.size()) +
                           (diff.size() == 1 ? " cell differs" : " cells differ") + " from " +
                           path +
                           " after the write (listed above as written -> "
                           "read back)");
}

// "1 cell", "3 cells".
std::string countOf(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Reads the controller in FILE's unit, lists the cells whose values differ
// and writes only those, reading them back.
int cmdApply(const LinkChoice& choice, const std::string& path, bool dryRun) {
    const ChannelTable wanted = loadWritable(path);

    CancelToken cancel;
    InterruptToCancel interrupt(cancel);
    Connection c;
    open(c, choice);
    const ChannelTable held = readAll(c.link, wanted.speedUnit(), cancel, interrupt, "apply",
                                      " of the read; nothing was written", "; nothing was written");

    // In the order of a pass, which is also the order the write sends them.
    std::vector<CellAt> cells;
    std::vector<std::string> lines;
    for (const CellDifference& d : differingCells(held, wanted)) {
        cells.push_back({d.field, d.channel});
        lines.push_back(cellLabel(d.field, d.channel) + ": " + d.left + " -> " + d.right);
    }
    cells = WriteSequence::inWriteOrder(cells);
    const int commands = WriteSequence::commandCount(cells);
    if (cells.empty()) {
        printLines({dryRun ? "dry run: nothing to apply" : "nothing to apply"});
        return kSuccess;
    }
    if (dryRun) {
        lines.push_back("dry run: " + countOf(cells.size(), "cell", "cells") +
                        " would be applied in " +
                        countOf(static_cast<std::size_t>(commands), "command", "commands"));
        printLines(lines);
        return kSuccess;
    }
    // Listed before the write starts: what goes out is known while it does.
    std::string outputFailure = printLinesDuringTransfer(lines);

    ChangeWriteResult result;
    auto record = [&](int sent, bool cancelled, bool failed) {
        addToJournal(choice, c,
                     {JournalEntry::Kind::Changes, &wanted, cells, sent, cancelled, failed,
                      knownFrom(held)});
    };
    const auto started = std::chrono::steady_clock::now();
    {
        Progress progress("apply", "lines");
        ChangeWrite change(c.link, [&progress](int done, int total) { progress(done, total); });
        try {
            result = change.run(wanted, cells, cancel);
        } catch (const WriteRefused& e) {
            fail(kBadInput, path + ": " + e.what());
        } catch (const LinkError& e) {
            // Ctrl-C also reaches a simulator started by --simulate, which
            // then hangs up: the interrupt is the cause worth telling.
            if (!interrupt.interrupted()) {
                progress.clear();
                record(change.sentSoFar(), false, true);
                fail(kDeviceFailure,
                     std::string(e.what()) + "; apply stopped after " +
                         std::to_string(change.sentSoFar()) + " of " + std::to_string(commands) +
                         " commands: " +
                         describeStop(JournalEntry::Kind::Changes, cells, change.sentSoFar()));
            }
            result.sent = change.sentSoFar();
            result.cancelled = true;
        } catch (const ReadError& e) {
            if (!interrupt.interrupted()) {
                progress.clear();
                record(commands, false, false);
                fail(kDeviceFailure, std::string(e.what()) + "; the write itself was complete (" +
                                         countOf(cells.size(), "cell", "cells") +
                                         "), only its read-back stopped");
            }
            result.sent = commands;
            result.cancelled = true;
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The entry tells the sending: a read-back that stops afterwards leaves it done.
    record(result.sent, result.cancelled && result.sent < commands, false);
    if (result.cancelled) {
        if (result.sent < commands)
            fail(kDeviceFailure, "apply interrupted after " + std::to_string(result.sent) + " of " +
                                     std::to_string(commands) + " commands: " +
                                     describeStop(JournalEntry::Kind::Changes, cells, result.sent));
        fail(kDeviceFailure, "apply interrupted during the read-back: all " +
                                 countOf(cells.size(), "cell", "cells") +
                                 " were written, not all were read back");
    }

    std::vector<std::string> report;
    for (const CellCheck& check : result.checks)
        if (!check.confirmed) report.push_back(check.describe());
    const auto unconfirmed = static_cast<std::size_t>(result.unconfirmed());
    char time[32];
    std::snprintf(time, sizeof time, "%.1f s", seconds);
    report.push_back("applied " + countOf(cells.size(), "cell", "cells") + " in " +
                     countOf(static_cast<std::size_t>(result.sent), "command", "commands") + ", " +
                     time + "; " +
                     (unconfirmed == 0 ? std::string("all confirmed")
                                       : std::to_string(unconfirmed) + " not confirmed"));
    if (outputFailure.empty()) outputFailure = printLinesDuringTransfer(report);
    // The outcome still reaches whoever reads standard error (the journal has it too).
    if (!outputFailure.empty()) fail(kDeviceFailure, outputFailure + "; apply: " + report.back());
    if (unconfirmed != 0)
        fail(kCellsDiffer, "apply: " +
                               countOf(unconfirmed, "cell does not hold the value written",
                                       "cells do not hold the values written") +
                               " (listed above)");
    return kSuccess;
}

// A full read compared with FILE by value.
int cmdVerify(const LinkChoice& choice, const std::string& path) {
    const ChannelTable wanted = loadWritable(path);

    CancelToken cancel;
    InterruptToCancel interrupt(cancel);
    Connection c;
    open(c, choice);
    const ChannelTable held =
        readAll(c.link, wanted.speedUnit(), cancel, interrupt, "verify", "; nothing was compared");
    c.link.close();

    const auto diff = differenceLines(wanted, held);
    if (diff.empty()) return kSuccess;
    printLines(diff);
    fail(kCellsDiffer, "verify: " + countOf(diff.size(), "cell differs", "cells differ") +
                           " between " + path +
                           " and the controller (listed above as in the file -> on the "
                           "controller)");
}

int cmdShow(const std::string& path) {
    const ChannelTable table = loadFile(path);
    // Column 0: row captions; then the eleven columns in table order.
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> head{""};
    for (ParameterField f : kAllFields) head.emplace_back(fieldLabel(f));
    rows.push_back(head);
    for (int ch = 0; ch < kChannelCount; ++ch) {
        std::vector<std::string> row{rowCaption(ch)};
        for (ParameterField f : kAllFields) row.push_back(table.cell(f, ch));
        rows.push_back(row);
    }
    std::vector<size_t> width(rows.front().size(), 0);
    for (const auto& row : rows)
        for (size_t i = 0; i < row.size(); ++i) width[i] = std::max(width[i], row[i].size());

    std::printf("Speed unit: %s\n", std::string(unitName(table.speedUnit())).c_str());
    for (const auto& row : rows) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            if (i) line += "  ";
            line += row[i];
            line.append(width[i] - row[i].size(), ' ');
        }
        line.erase(line.find_last_not_of(' ') + 1);
        std::printf("%s\n", line.c_str());
    }
    finishStdout();
    return kSuccess;
}

int cmdDiff(const std::string& pathA, const std::string& pathB) {
    const ChannelTable a = loadFile(pathA);
    const ChannelTable b = loadFile(pathB);
    std::vector<std::string> lines;
    if (a.speedUnit() != b.speedUnit())
        lines.push_back("Speed unit: " + std::string(unitName(a.speedUnit())) + " -> " +
                        std::string(unitName(b.speedUnit())));
    const auto cells = differenceLines(a, b);
    lines.insert(lines.end(), cells.begin(), cells.end());
    printLines(lines);
    return lines.empty() ? kSuccess : kCellsDiffer;
}

int cmdJournal(const JournalFilter& filter, bool json) {
    // Without the first batch of the table complete after this much of the
    // journal, the table goes out with what it has.
    constexpr std::uint64_t kBatchBytes = 4 * 1024 * 1024;
    auto warn = [](const std::string& warning) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", kProgram, warning.c_str());
    };
    std::optional<JournalReader> reader;
    try {
        reader.emplace(JournalFile::path(), filter, warn);
    } catch (const std::runtime_error& e) {
        fail(kDeviceFailure, e.what());
    }
    if (reader->missing()) {
        std::fprintf(stderr, "%s: no journal yet (%s)\n", kProgram, reader->path().c_str());
        return kSuccess;
    }
    // Each entry goes out as it is read (finishStdout() flushes it and fails
    // on output that went nowhere): the first shows at once, and `| head`
    // ends the command once it has what it wants.
    JournalTable table([](const std::string& line) {
        std::fputs(line.c_str(), stdout);
        std::fputc('\n', stdout);
    });
    bool outputGone = false;
    // Between blocks of the file, also while no entry matches: a pipe that
    // nobody reads any more ends the command.
    auto between = [&] {
        if (!json && table.entries() > 0 && reader->bytesRead() >= kBatchBytes) {
            table.release();
            finishStdout();
        }
        outputGone = standardOutputGone();
        return !outputGone;
    };
    std::size_t shown = 0;
    try {
        while (const std::optional<JournalLine> entry = reader->next(between)) {
            ++shown;
            if (json) {
                std::fwrite(entry->line.constData(), 1, static_cast<size_t>(entry->line.size()),
                            stdout);
                std::fputc('\n', stdout);
            } else {
                table.add(entry->object);
            }
            finishStdout();
        }
    } catch (const std::runtime_error& e) {
        fail(kDeviceFailure, e.what());
    }
    if (outputGone)
        fail(kDeviceFailure,
             std::string("could not write to standard output: ") + std::strerror(EPIPE));
    if (const std::int64_t untold = reader->untoldDamaged(); untold > 0)
        warn("journal " + reader->path() + ": " + std::to_string(untold) + " more damaged line" +
             (untold == 1 ? " was" : "s were") + " skipped");
    if (json) return kSuccess;
    if (shown == 0) {
        std::fprintf(stderr, "%s: no entries%s\n", kProgram,
                     filter.since || filter.port ? " match" : " in the journal");
        return kSuccess;
    }
    table.release();
    finishStdout();
    return kSuccess;
}

int cmdPorts() {
    const auto ports = SerialLink::availablePorts();
    if (ports.empty()) std::fprintf(stderr, "%s: no serial ports found\n", kProgram);
    for (const PortInfo& p : ports) {
        if (p.description.empty())
            std::printf("%s\n", p.name.c_str());
        else
            std::printf("%s  %s\n", p.name.c_str(), p.description.c_str());
    }
    finishStdout();
    return kSuccess;
}

// Every controller read at once, each saved as DIR/NAME.txt; one line per
// controller as it finishes.
int cmdBackup(const std::string& dir, const std::vector<BackupTarget>& targets, SpeedUnit unit,
              std::chrono::milliseconds timeout) {
    // The directory is checked once and every file as read -o checks its own,
    // before any port is opened.
    const QFileInfo info(toQString(dir));
    if (!info.exists()) fail(kDeviceFailure, "could not save to " + dir + ": it does not exist");
    if (!info.isDir()) fail(kDeviceFailure, "could not save to " + dir + ": not a directory");
    for (const BackupTarget& t : targets) checkWritable(dir + "/" + t.name + ".txt");

    std::size_t width = 0;
    for (const BackupTarget& t : targets) width = std::max(width, t.name.size());

    CancelToken cancel;
    InterruptToCancel interrupt(cancel);
    const auto outcomes = backupAll(
        targets, {dir, unit, timeout}, cancel, [&interrupt] { return interrupt.interrupted(); },
        [width](const BackupOutcome& outcome) {
            std::printf("%s\n", backupLine(outcome, width).c_str());
            std::fflush(stdout);
        });
    const auto failed = static_cast<std::size_t>(std::count_if(
        outcomes.begin(), outcomes.end(), [](const BackupOutcome& o) { return !o.ok; }));
    if (failed == 0) return kSuccess;
    if (interrupt.interrupted())
        fail(kDeviceFailure, "backup interrupted: " + std::to_string(outcomes.size() - failed) +
                                 " of " + std::to_string(outcomes.size()) +
                                 " saved (listed above)");
    fail(kDeviceFailure, "backup: " + std::to_string(failed) + " of " +
                             std::to_string(outcomes.size()) +
                             " controllers failed (listed above)");
}

// ---- argument handling -------------------------------------------------------

// A port URL that cannot be read is bad usage, told before anything is opened.
void refuseMalformedUrl(const std::string& port) {
    if (!isPortUrl(port)) return;
    try {
        parsePortUrl(port);
    } catch (const LinkError& e) {
        fail(kBadInput, e.what());
    }
}

int dispatch(QCommandLineParser& parser, const Options& o) {
    const QStringList args = parser.positionalArguments();
    if (args.isEmpty()) usage("no command given");
    const QString command = args.front();
    const QStringList rest = args.mid(1);

    const bool linked = command == QLatin1String("read") || command == QLatin1String("write") ||
                        command == QLatin1String("apply") || command == QLatin1String("verify");
    auto refuse = [&](const QCommandLineOption& option, bool allowed) {
        if (parser.isSet(option) && !allowed)
            usage("--" + option.names().last().toStdString() + " does not apply to " +
                  command.toStdString());
    };
    auto wantArguments = [&](qsizetype n, const char* what) {
        if (rest.size() != n)
            usage(command.toStdString() + " needs " + what + ", got " +
                  std::to_string(rest.size()) + " argument" + (rest.size() == 1 ? "" : "s"));
    };

    const QStringList known{
        QStringLiteral("read"),   QStringLiteral("write"),   QStringLiteral("apply"),
        QStringLiteral("verify"), QStringLiteral("show"),    QStringLiteral("diff"),
        QStringLiteral("ports"),  QStringLiteral("journal"), QStringLiteral("backup")};
    if (!known.contains(command))
        usage("unknown command \"" + command.toStdString() +
              "\"; the commands are read, write, apply, verify, show, diff, backup, ports and "
              "journal");

    const bool journal = command == QLatin1String("journal");
    const bool backup = command == QLatin1String("backup");
    const bool writes = command == QLatin1String("write") || command == QLatin1String("apply");
    refuse(o.port, linked || journal);
    refuse(o.simulate, linked);
    refuse(o.timeout, linked || backup);
    refuse(o.unit, command == QLatin1String("read") || backup);
    refuse(o.output, command == QLatin1String("read"));
    refuse(o.verify, command == QLatin1String("write"));
    refuse(o.dryRun, command == QLatin1String("apply"));
    refuse(o.trace, linked);
    refuse(o.noJournal, writes);
    refuse(o.since, journal);
    refuse(o.json, journal);
    refuse(o.to, backup);

    if (journal) {
        wantArguments(0, "no arguments");
        JournalFilter filter;
        if (parser.isSet(o.since)) {
            filter.since = parseSince(parser.value(o.since));
            if (!filter.since)
                usage(
                    "--since takes a date (2026-12-14) or a date and time "
                    "(2026-12-14T13:44:09), not \"" +
                    parser.value(o.since).toStdString() + "\"");
        }
        if (parser.isSet(o.port)) {
            if (parser.value(o.port).isEmpty()) usage("--port needs a port name");
            filter.port = parser.value(o.port);
        }
        return cmdJournal(filter, parser.isSet(o.json));
    }

    auto timeoutValue = [&]() {
        bool ok = false;
        const QString text = parser.value(o.timeout);
        const long long ms = text.toLongLong(&ok);
        if (!ok || ms < 1 || ms > 600000)
            usage("--timeout needs milliseconds between 1 and 600000, not \"" + text.toStdString() +
                  "\"");
        return std::chrono::milliseconds(ms);
    };
    auto unitValue = [&]() {
        const QString unitText = parser.value(o.unit).toLower();
        if (unitText == QLatin1String("code")) return SpeedUnit::Code;
        if (unitText == QLatin1String("pps")) return SpeedUnit::Pps;
        usage("--unit takes code or pps, not \"" + parser.value(o.unit).toStdString() + "\"");
    };

    if (backup) {
        if (!parser.isSet(o.to)) usage("backup needs --to DIR");
        const std::string dir = parser.value(o.to).toStdString();
        if (dir.empty()) usage("--to needs a directory");
        std::vector<std::string> pairs;
        for (const QString& a : rest) pairs.push_back(a.toStdString());
        std::string why;
        const auto targets = parseBackupTargets(pairs, why);
        if (!targets) usage(why);
        for (const BackupTarget& t : *targets) refuseMalformedUrl(t.port);
        if (const std::string twice = sameDeviceTwice(*targets); !twice.empty()) usage(twice);
        const SpeedUnit unit = unitValue();
        return cmdBackup(dir, *targets, unit, timeoutValue());
    }

    LinkChoice choice;
    if (linked) {
        if (parser.isSet(o.port) && parser.isSet(o.simulate))
            usage("--port and --simulate exclude each other");
        choice.simulate = parser.isSet(o.simulate);
        choice.port = parser.isSet(o.port) ? parser.value(o.port).toStdString()
                                           : SerialLink::defaultPortName();
        if (choice.port.empty()) usage("--port needs a port name");
        refuseMalformedUrl(choice.port);
        choice.timeout = timeoutValue();
        choice.journal = !parser.isSet(o.noJournal);
    }

    if (linked && parser.isSet(o.trace)) {
        const std::string target = parser.value(o.trace).toStdString();
        if (target.empty()) usage("--trace needs a file name (or - for standard error)");
        // Opened before anything else: a trace that cannot be made stops the
        // run before a line is sent.
        try {
            activeTrace = TraceFile::open(target);
        } catch (const std::runtime_error& e) {
            fail(kDeviceFailure, e.what() + std::string("; nothing was sent"));
        }
        if (target == "-") progressAllowed = false;
    }

    if (command == QLatin1String("read")) {
        wantArguments(0, "no arguments");
        const SpeedUnit unit = unitValue();
        if (parser.isSet(o.output) && parser.value(o.output).isEmpty())
            usage("-o needs a file name (or - for standard output)");
        return cmdRead(choice, unit, parser.value(o.output).toStdString());
    }
    if (command == QLatin1String("write")) {
        wantArguments(1, "one parameter file");
        return cmdWrite(choice, rest[0].toStdString(), parser.isSet(o.verify));
    }
    if (command == QLatin1String("apply")) {
        wantArguments(1, "one parameter file");
        return cmdApply(choice, rest[0].toStdString(), parser.isSet(o.dryRun));
    }
    if (command == QLatin1String("verify")) {
        wantArguments(1, "one parameter file");
        return cmdVerify(choice, rest[0].toStdString());
    }
    if (command == QLatin1String("show")) {
        wantArguments(1, "one parameter file");
        return cmdShow(rest[0].toStdString());
    }
    if (command == QLatin1String("diff")) {
        wantArguments(2, "two parameter files");
        return cmdDiff(rest[0].toStdString(), rest[1].toStdString());
    }
    wantArguments(0, "no arguments");
    return cmdPorts();
}

// Writes out the trace, if there is one; a trace that did not reach its file
// is told once as a warning. The exit status stays the command's: a trace is
// a diagnosis of the transfer, not part of it.
int finishTrace(int code) {
    if (!activeTrace) return code;
    const std::string failure = activeTrace->flush();
    activeTrace.reset();
    if (!failure.empty())
        std::fprintf(stderr, "%s: warning: %s; the trace is incomplete\n", kProgram,
                     failure.c_str());
    return code;
}

}  // namespace

int run(const QStringList& arguments) {
    Options o;
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Reads and writes all parameters of a QX84R pulse motor controller."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    for (const QCommandLineOption* option :
         {&o.port, &o.simulate, &o.timeout, &o.unit, &o.output, &o.verify, &o.dryRun, &o.trace,
          &o.noJournal, &o.since, &o.json, &o.to})
        parser.addOption(*option);
    parser.addPositionalArgument(
        QStringLiteral("command"),
        QStringLiteral("read, write, apply, verify, show, diff, backup, ports or journal "
                       "(below)."),
        QStringLiteral("<command> [arguments]"));

    try {
        if (!parser.parse(arguments)) {
            std::string why = parser.errorText().toStdString();
            if (!why.empty() && why.back() == '.') why.pop_back();
            usage(why);
        }
        int code = kSuccess;
        // --help-all adds nothing here: the tool has no Qt options worth telling.
        if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
            const QString text =
                parser.helpText() + QString::fromLatin1(kCommandsHelp)
                                        .arg(toQString(SerialLink::defaultPortName()),
                                             QString::number(WriteSequence::kTotalCommands),
                                             QString::number(WriteSequence::kPause.count()),
                                             toQString(JournalFile::defaultPath()));
            // Longer than the stream's buffer: a failure shows here, with its reason.
            if (std::fputs(text.toLocal8Bit().constData(), stdout) == EOF) {
                const int error = errno;
                fail(kDeviceFailure,
                     std::string("could not write to standard output: ") + std::strerror(error));
            }
        } else if (parser.isSet(version)) {
            std::printf("%s %s\n", kProgram,
                        QCoreApplication::applicationVersion().toLocal8Bit().constData());
        } else {
            code = dispatch(parser, o);
        }
        // Whatever the command, text that did not reach standard output fails it.
        finishStdout();
        return finishTrace(code);
    } catch (const Failure& f) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", kProgram, f.message.c_str());
        return finishTrace(f.code);
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: unexpected failure: %s\n", kProgram, e.what());
        return finishTrace(kDeviceFailure);
    }
}

}  // namespace qx84r::cli
