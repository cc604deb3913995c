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
int runRestore(const Request& request, const RunContext& context);
int runApprove(const Request& request, const RunContext& context);
int runInventory(const Request& request, const RunContext& context);

// show's table of `table` on standard output; diff's lines (or document,
// `json`) of the cells that differ from `a` to `b`, and its exit status.
int showTable(const ChannelTable& table);
int diffTables(const std::string& nameA, const ChannelTable& a, const std::string& nameB,
               const ChannelTable& b, bool json);

}  // namespace qx84r::cli
