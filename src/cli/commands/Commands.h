// The commands of qx84rctl, one file each. Each runs a parsed request and
// returns its exit code; a failure is thrown as a Failure (cli/Failure.h)
// and told by run() in cli/Cli.cpp.
#pragma once

#include "cli/ExitCodes.h"
#include "cli/Request.h"
#include "cli/RunContext.h"

namespace qx84r::cli {

int runRead(const Request& request, const RunContext& context);
int runWrite(const Request& request, const RunContext& context);
int runApply(const Request& request, const RunContext& context);
int runVerify(const Request& request, const RunContext& context);
int runShow(const Request& request, const RunContext& context);
int runDiff(const Request& request, const RunContext& context);
int runBackup(const Request& request, const RunContext& context);
int runCheck(const Request& request, const RunContext& context);
int runPorts(const Request& request, const RunContext& context);
int runJournal(const Request& request, const RunContext& context);
int runHistory(const Request& request, const RunContext& context);
int runSheet(const Request& request, const RunContext& context);

}  // namespace qx84r::cli
