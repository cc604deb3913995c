// One command line, parsed: which command and everything it was asked to do
// with. Parse.cpp builds it (refusing bad usage), Cli.cpp runs it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/BackupEngine.h"
#include "cli/JournalView.h"
#include "io/SerialLink.h"
#include "table/ChannelTable.h"

namespace qx84r::cli {

enum class Command {
    Help,
    Version,
    Read,
    Write,
    Apply,
    Verify,
    Show,
    Diff,
    Backup,
    Check,
    Ports,
    Journal,
    History,
    Sheet,
    Restore,
    Approve,
    Inventory
};

// The line to the controller of read, write, apply and verify.
struct LinkChoice {
    bool simulate = false;  // a qx84r-sim started for this run instead of `port`
    std::string port;       // a local port or a socket:// / rfc2217:// URL
};

struct Request {
    Command command = Command::Help;
    std::string helpText;            // Help: the whole text, ready to print
    std::vector<std::string> files;  // write, apply, verify, show: one; diff: two

    LinkChoice link;  // read, write, apply, verify
    // read, write, apply, verify, backup: the longest wait for each reply
    std::chrono::milliseconds timeout{kDefaultReplyTimeout};
    std::string trace;                 // --trace: a file, "-" for stderr, "" for none
    bool journal = true;               // write, apply: add an entry to the journal
    SpeedUnit unit = SpeedUnit::Code;  // read, backup
    std::string output;                // read -o: "" or "-" for stdout
    bool verify = false;               // write --verify
    bool dryRun = false;               // apply, check --fix, restore --dry-run
    bool fix = false;                  // check --fix
    bool yes = false;                  // check --fix, restore --yes: write without asking

    JournalFilter filter;  // journal --since, --port
    bool json = false;     // --json: one JSON document (journal: its lines)

    std::string backupDir;  // backup --to or --history; history --history ("" when not given)
    std::vector<BackupTarget> backupTargets;
    bool history = false;    // backup --history: backupDir is a git history
    std::string push;        // backup --history --push REMOTE: "" for none
    std::string controller;  // history, restore, approve NAME; sheet --controller NAME
    // restore --at: a commit (or a date: atTime set, seconds since the epoch);
    // approve --from: a commit ("" for the last); history --show COMMIT, or
    // --diff A B (both set).
    std::string commit;
    std::optional<std::int64_t> atTime;
    std::string otherCommit;
    bool show = false;  // history --show
    bool diff = false;  // history --diff

    // check, backup --inventory: the controllers of the inventory at FILE
    // ("" for $QX84R_INVENTORY or the default place), those named or all.
    bool useInventory = false;
    std::string inventory;
    std::vector<std::string> names;
    std::vector<std::string> tags;    // --tag: only controllers with every one of these
    std::optional<std::size_t> jobs;  // check, backup --jobs: reads at once at most
    std::string metrics;              // check, backup --metrics: "" for none
};

}  // namespace qx84r::cli
