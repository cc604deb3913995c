/*
 * Backs up or checks several controllers in parallel and reports one outcome for each. The targets
 * pass from parsing and the duplicate-port check to a pool of threads, where each thread
 * repeatedly claims the next index and runs one controller from opening the link to saving the
 * file. The threads share the index counter, the cancel token and the outcome list, whose slots
 * follow the order of the targets. Failures inside a read become outcome text, while too few free
 * file descriptors stop the run with an exception before the pool starts.
 */
#include "cli/BackupEngine.h"

#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "cli/Descriptors.h"
#include "cli/ExitCodes.h"
#include "cli/Failure.h"
#include "files/DeviceNames.h"
#include "files/ParameterFile.h"
#include "fleet/Inventory.h"
#include "io/LinkFactory.h"
#include "io/ParameterFileIO.h"
#include "io/PortIdentity.h"
#include "transfer/ReadSequence.h"

namespace qx84r::cli {

namespace {

// What became of a controller whose read did not end: its file not saved
// (backup) or the controller not judged (check).
std::string notDone(bool saving) {
    return saving ? "; nothing was saved" : "; the controller was not judged";
}

std::string columnsText(int columnsDone) {
    return std::to_string(columnsDone) + " of " + std::to_string(ReadSequence::kSteps) + " columns";
}

std::string interruptedReason(int columnsDone, bool saving) {
    return "interrupted after " + columnsText(columnsDone) + notDone(saving);
}

// One controller, start to end, on the calling thread. Never throws.
BackupOutcome backupOne(const BackupTarget& target, const BackupSettings& settings,
                        const CancelToken& cancel, const std::function<bool()>& interrupted) {
    BackupOutcome outcome;
    outcome.name = target.name;
    outcome.port = target.port;
    const auto started = std::chrono::steady_clock::now();
    // Declared outside the try block so that the handler at the end can still say how far the read
    // got; it stays 0 when the link does not open.
    int columnsDone = 0;
    try {
        // After a cancel the threads still claim the remaining targets. Each of those ends here
        // without opening its port, so it gets an interrupted outcome too.
        if (cancel.isCancelled()) {
            outcome.interrupted = true;
            outcome.reason = interruptedReason(0, !settings.dir.empty());
            return outcome;
        }
        // Set before the port is opened, so a controller whose link fails to open still counts as
        // started.
        outcome.started = true;
        // The link belongs to this thread: opened, used and closed here.
        std::unique_ptr<Link> link = openLink(
            target.port, {target.replyTimeout.value_or(settings.replyTimeout), nullptr, {}});
        // One unit goes to both the table and the read, so the two cannot disagree about how
        // speeds are expressed.
        const SpeedUnit unit = target.unit.value_or(settings.unit);
        ChannelTable table;
        table.setSpeedUnit(unit);
        ReadSequence read(
            *link, [unit] { return unit; },
            [&table](ParameterField f, int ch, const std::string& text) {
                table.setCell(f, ch, text);
            });
        // Nothing of a read that stopped is kept: how far it got, and so.
        read.tellStopsBy([saving = !settings.dir.empty()](int cellsDone, std::string_view what) {
            return std::string(what) + " after " + std::to_string(cellsDone) + " of " +
                   std::to_string(kFieldCount * kChannelCount) + " cells" + notDone(saving);
        });
        ReadSequence::StepResult result;
        try {
            result = read.run(cancel);
        } catch (const ReadError&) {
            // Taken before the rethrow, because the outer handler asks interrupted() again and
            // needs the count if Ctrl-C arrives between the two questions.
            columnsDone = read.columnsDone();
            // A read broken off by Ctrl-C is told as interrupted, whatever
            // the link made of it.
            if (!interrupted()) throw;
            // Joins the path of an ordinary cancel below, so both give the same wording and close
            // the link.
            result = ReadSequence::StepResult::Cancelled;
        }
        columnsDone = read.columnsDone();
        // The port is released before the file is written. The read still refers to the link, so
        // it must not be used after this line.
        link.reset();
        if (result == ReadSequence::StepResult::Cancelled) {
            outcome.interrupted = true;
            outcome.reason = interruptedReason(columnsDone, !settings.dir.empty());
            outcome.seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            return outcome;
        }
        if (!settings.dir.empty()) {
            const std::string file = settings.dir + "/" + target.name + ".txt";
            // Reached only after a complete read. The file name is recorded once the save has
            // returned, so an outcome that names a file has one.
            ParameterFileIO::save(file, table);
            outcome.file = file;
        }
        // Moved only after the save, which still needs the table's contents.
        if (settings.keepTables) outcome.table = std::move(table);
        // The last step, so an exception from opening, reading or saving cannot leave the outcome
        // marked as good.
        outcome.ok = true;
    } catch (const std::exception& e) {
        if (interrupted()) {
            outcome.interrupted = true;
            outcome.reason = interruptedReason(columnsDone, !settings.dir.empty());
        } else {
            outcome.reason = e.what();
            // One line per controller, whatever the message holds.
            for (char& c : outcome.reason)
                if (c == '\n' || c == '\r') c = ' ';
        }
    }
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return outcome;
}

}  // namespace

std::optional<std::pair<std::size_t, std::size_t>> samePortTwice(
    const std::vector<BackupTarget>& targets) {
    // Ports are copied in target order, so the indexes that come back apply to the targets
    // unchanged.
    std::vector<std::string> ports;
    ports.reserve(targets.size());
    for (const BackupTarget& t : targets) ports.push_back(t.port);
    return portNamedTwice(ports);
}

std::string sameDeviceTwice(const std::vector<BackupTarget>& targets) {
    const auto twice = samePortTwice(targets);
    if (!twice) return {};
    const BackupTarget& first = targets[twice->first];
    const BackupTarget& again = targets[twice->second];
    return again.name + "=" + again.port + " is the port already given as " + first.name + "=" +
           first.port + "; give each controller's port once";
}

std::optional<std::vector<BackupTarget>> parseBackupTargets(const std::vector<std::string>& args,
                                                            std::string& error) {
    std::vector<BackupTarget> targets;
    std::set<std::string> names;
    for (const std::string& arg : args) {
        // Splits at the first '=', so the port may contain more of them: "stage1=x=y" gives the
        // name "stage1" and the port "x=y".
        const auto eq = arg.find('=');
        if (eq == std::string::npos) {
            error = "backup takes NAME=PORT, not \"" + arg + "\"";
            return std::nullopt;
        }
        BackupTarget t{arg.substr(0, eq), arg.substr(eq + 1)};
        if (std::string why = fleet::nameProblem(t.name, true); !why.empty()) {
            error = std::move(why);
            return std::nullopt;
        }
        if (t.port.empty()) {
            error = t.name + "= needs a port name";
            return std::nullopt;
        }
        // Names must differ because each one becomes a file name in the same directory, where a
        // second backup would replace the first.
        if (!names.insert(t.name).second) {
            error = "the name \"" + t.name + "\" is given twice";
            return std::nullopt;
        }
        targets.push_back(std::move(t));
    }
    if (targets.empty()) {
        error = "backup needs at least one NAME=PORT";
        return std::nullopt;
    }
    return targets;
}

std::size_t readsAtOnce(std::size_t targets, std::optional<std::size_t> jobs) {
    // With 5 targets and 3 jobs, 3 are wanted; if descriptors allow only 2, the warning is printed
    // and 2 is returned. When the room cannot be determined, the wanted number stands.
    const std::size_t wanted = std::min(targets, jobs.value_or(kMaxParallelReads));
    const std::optional<DescriptorRoom> room = descriptorRoom(wanted);
    if (!room) return wanted;
    const std::size_t fit = readsThatFit(*room, wanted);
    const std::string limit = "the limit of open files (" + std::to_string(room->limit) + ", " +
                              std::to_string(room->inUse) + " open now)";
    // Thrown before any port is opened, so the message can truthfully say that nothing was sent.
    if (fit == 0)
        throwFailure(kDeviceFailure, limit + " leaves no room to read a controller (each takes " +
                                         std::to_string(kDescriptorsPerRead) +
                                         "); raise it with ulimit -n; nothing was sent");
    if (fit < wanted) {
        std::fprintf(stderr,
                     "%s: warning: %s lets %zu of the %zu controllers be read at once (each "
                     "takes %zu); the others wait their turn; ulimit -n raises the limit\n",
                     kProgram, limit.c_str(), fit, targets, kDescriptorsPerRead);
        std::fflush(stderr);
    }
    return fit;
}

std::vector<BackupOutcome> backupAll(const std::vector<BackupTarget>& targets,
                                     const BackupSettings& settings, CancelToken& cancel,
                                     const std::function<bool()>& interrupted,
                                     const std::function<void(const BackupOutcome&)>& finished) {
    // Sized up front so that each thread can fill the slot of its own target; the vector never
    // grows while threads run.
    std::vector<BackupOutcome> outcomes(targets.size());
    std::mutex reportMutex;
    // A thread per port, up to kMaxParallelReads: an inventory of thousands
    // does not start thousands of threads; each thread takes the next target
    // when its read ends. QThread rather than std::thread: the serial port's
    // socket notifiers refuse threads that Qt did not start.
    std::atomic<std::size_t> next{0};
    // A setting of 0 still gives one thread, while an empty target list gives none and returns an
    // empty result. With 5 targets and a setting of 2, two threads take targets 0 and 1, and
    // whichever ends first takes target 2.
    const std::size_t count = std::min(
        {targets.size(), kMaxParallelReads, std::max<std::size_t>(settings.readsAtOnce, 1)});
    std::vector<std::unique_ptr<QThread>> threads;
    threads.reserve(count);
    for (std::size_t t = 0; t < count; ++t) {
        threads.emplace_back(QThread::create([&] {
            // The increment is atomic and yields the old value, so no two threads get the same
            // target.
            for (std::size_t i = next++; i < targets.size(); i = next++) {
                BackupOutcome outcome = backupOne(targets[i], settings, cancel, interrupted);
                // Held through the callback too, which keeps reports from overlapping. The
                // callback runs on the reading thread, and a slow one delays the other threads'
                // reports.
                std::lock_guard lock(reportMutex);
                outcomes[i] = outcome;
                if (finished) finished(outcomes[i]);
            }
        }));
        threads.back()->start();
    }
    // The threads use this function's locals and parameters by reference, so all of them must end
    // before it returns.
    for (const auto& t : threads) t->wait();
    return outcomes;
}

std::string backupLine(const BackupOutcome& outcome, std::size_t width) {
    std::string line = outcome.name;
    // A name longer than the width is kept whole. With width 8, "stage1" gets two spaces before
    // the two that precede the result.
    if (line.size() < width) line.append(width - line.size(), ' ');
    if (outcome.ok) {
        char time[32];
        std::snprintf(time, sizeof time, "%.1f s", outcome.seconds);
        return line + "  ok  " + time;
    }
    return line + "  failed  " + outcome.reason;
}

}  // namespace qx84r::cli
