// The documents qx84rctl prints with --json: one JSON document per command,
// in one style for all of them. Keys are lower case; a cell is always
// {"channel": 3, "field": "Rate", ...}, with the field named as the text
// output names it (fieldLabel: "Forward DGLS", "HSPD", "ByteF"); values are
// the cells' texts as they stand. Each function returns the whole document,
// indented, with a final newline.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fleet/BackupOutcome.h"
#include "fleet/Check.h"
#include "table/ChannelTable.h"
#include "table/TableDiff.h"
#include "transfer/ChangeWrite.h"

namespace qx84r::report {

// show: {"file", "unit", "cells": [{"channel", "field", "value"}, ...]},
// every cell in the order of a pass.
std::string showDocument(const std::string& file, const ChannelTable& table);

// diff A B: {"a": {"file", "unit"}, "b": {...}, "equal", "cells": [{"channel",
// "field", "a", "b"}]}; "equal" also needs the same unit.
std::string diffDocument(const std::string& fileA, const ChannelTable& a, const std::string& fileB,
                         const ChannelTable& b);

// verify: {"file", "port", "unit", "equal", "cells": [{"channel", "field",
// "file", "controller"}]}.
std::string verifyDocument(const std::string& file, const std::string& port,
                           const ChannelTable& wanted, const ChannelTable& held);

// What apply did, or would do (dry run).
struct ApplyReport {
    std::string file;
    std::string port;
    SpeedUnit unit = SpeedUnit::Code;
    bool dryRun = false;
    std::vector<CellDifference> cells;  // left: on the controller, right: in the file
    int commands = 0;                   // the commands these cells take
    int sent = 0;                       // the commands sent (0 in a dry run)
    double seconds = 0;                 // the write and its read-back
    std::vector<CellCheck> checks;      // every cell read back
};

// apply: {"file", "port", "unit", "dry_run", "cells": [{"channel", "field",
// "controller", "file"}], "commands", "sent", "seconds", "confirmed",
// "unconfirmed": [{"channel", "field", "wrote", "holds"}]}; a dry run has
// no "seconds", "confirmed" or "unconfirmed".
std::string applyDocument(const ApplyReport& report);

// The commit a backup --history made, if any.
struct HistoryCommit {
    bool committed = false;
    std::string id;
    std::string subject;
    // backup --push: "pushed", "up to date", "not a fast-forward", "failed"
    // or "no commit" ("" without --push); the remote, its branch, main's id.
    std::string pushStatus;
    std::string pushRemote, pushRef, pushCommit, pushError;
};

// backup: {"controllers": [{"name", "port", "status", "seconds", "file",
// "error"}]}, status "ok", "failed" or "interrupted", "file" once it was
// saved and "error" when it was not ok, else left out; with a history also
// "history": {"commit", "subject"} (null when nothing changed), with --push
// also "push": {"remote", "ref", "commit", "status", "error"}.
std::string backupDocument(const std::vector<fleet::BackupOutcome>& controllers,
                           const std::optional<HistoryCommit>& history = std::nullopt);

// check: {"controllers": [{"name", "port", "status", "seconds", "cells":
// [{"channel", "field", "golden", "controller"}], "error"}]}; "error" is null
// unless the read failed.
std::string checkDocument(const std::vector<fleet::CheckResult>& results);

// A serial port as the system describes it.
struct PortReport {
    std::string name;         // what --port takes
    std::string description;  // the adapter's description
    std::string manufacturer;
    std::string serialNumber;
    std::string stableName;  // /dev/serial/by-id/..., when the system has one
    // A USB adapter's latency timer, when it has one, and (Linux) the file that sets it.
    std::optional<int> latencyTimerMs = std::nullopt;
    std::string latencyTimerFile = {};
};

// ports: {"ports": [{"name", "description", "manufacturer", "serial_number",
// "stable_name", "latency_timer_ms"}]}, empty texts and no timer as null.
std::string portsDocument(const std::vector<PortReport>& ports);

// ports without --json: a line per port with what is known of its adapter,
// "  also NAME" for its stable name, and its latency timer with, above 1 ms,
// what that costs and how to set it.
std::vector<std::string> portLines(const std::vector<PortReport>& ports);

}  // namespace qx84r::report
