#include "cli/Cli.h"

#include <QCoreApplication>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

#include "cli/Descriptors.h"
#include "cli/Failure.h"
#include "cli/Output.h"
#include "cli/Parse.h"
#include "cli/Request.h"
#include "cli/RunContext.h"
#include "cli/commands/Commands.h"
#include "io/TraceFile.h"

namespace qx84r::cli {

namespace {

// Opened before anything else: a trace that cannot be made stops the run
// before a line is sent.
void openTrace(const Request& request, RunContext& context) {
    if (request.trace.empty()) return;
    try {
        context.trace = TraceFile::open(request.trace);
    } catch (const TraceFileError& e) {
        throwFailure(kDeviceFailure, e.what() + std::string("; nothing was sent"));
    }
    if (request.trace == "-") context.progressAllowed = false;
}

void printHelp(const Request& request) {
    // Longer than the stream's buffer: a failure shows here, with its reason.
    if (std::fputs(request.helpText.c_str(), stdout) == EOF) {
        const int error = errno;
        throwFailure(kDeviceFailure,
                     std::string("could not write to standard output: ") + std::strerror(error));
    }
}

int runCommand(const Request& request, RunContext& context) {
    switch (request.command) {
        case Command::Help:
            printHelp(request);
            return kSuccess;
        case Command::Version:
            std::printf("%s %s\n", kProgram,
                        QCoreApplication::applicationVersion().toLocal8Bit().constData());
            return kSuccess;
        case Command::Read:
            return runRead(request, context);
        case Command::Write:
            return runWrite(request, context);
        case Command::Apply:
            return runApply(request, context);
        case Command::Verify:
            return runVerify(request, context);
        case Command::Show:
            return runShow(request, context);
        case Command::Diff:
            return runDiff(request, context);
        case Command::Backup:
            return runBackup(request, context);
        case Command::Check:
            return runCheck(request, context);
        case Command::Ports:
            return runPorts(request, context);
        case Command::Journal:
            return runJournal(request, context);
        case Command::History:
            return runHistory(request, context);
        case Command::Sheet:
            return runSheet(request, context);
        case Command::Restore:
            return runRestore(request, context);
        case Command::Approve:
            return runApprove(request, context);
        case Command::Inventory:
            return runInventory(request, context);
    }
    return kSuccess;
}

// Writes out the trace, if there is one; a trace that did not reach its file
// is told once as a warning. The exit status stays the command's: a trace is
// a diagnosis of the transfer, not part of it.
int finishTrace(RunContext& context, int code) {
    if (!context.trace) return code;
    const std::string failure = context.trace->flush();
    context.trace.reset();
    if (!failure.empty())
        std::fprintf(stderr, "%s: warning: %s\n", kProgram, TraceFile::incomplete(failure).c_str());
    return code;
}

}  // namespace

int run(const QStringList& arguments) {
    // Room for many controllers at once, as far as the system allows.
    raiseOpenFileLimit();
    RunContext context;
    try {
        const Request request = parseRequest(arguments);
        openTrace(request, context);
        const int code = runCommand(request, context);
        // Whatever the command, text that did not reach standard output fails it.
        finishStdout();
        return finishTrace(context, code);
    } catch (const Failure& f) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", kProgram, f.what());
        return finishTrace(context, f.code());
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: unexpected failure: %s\n", kProgram, e.what());
        return finishTrace(context, kDeviceFailure);
    }
}

}  // namespace qx84r::cli
