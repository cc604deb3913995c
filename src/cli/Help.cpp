/*
 * Puts the --help text together from two parts: the usage and options as Qt's parser lists them,
 * and one fixed text about the commands, ports, files and exit statuses. The fixed text is a raw
 * string, so its line breaks and indents are printed as they stand, and its first line break parts
 * it from the option list. Five values in it are filled in from the code that owns them, so they
 * follow a change there. The rest is kept by hand: a changed exit status, for one, has to be
 * changed in this text as well as in ExitCodes.h.
 */
#include "cli/Help.h"

#include "io/InventoryPath.h"
#include "io/JournalFile.h"
#include "io/QtText.h"
#include "io/SerialLink.h"
#include "transfer/WriteSequence.h"

namespace qx84r::cli {

namespace {

// %1 the default port, %2 and %3 the write's commands and their spacing, %4
// the journal's default path, %5 the inventory's.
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
                 - _ and . only, and not a name Windows keeps for a device
                 (con, prn, aux, nul, com1-com9, lpt1-lpt9, also with an
                 extension). One line per controller as it finishes:
                 "NAME  ok  3.6 s" or "NAME  failed  REASON"; a failure of one
                 does not stop the others. Exit status 0 only when all
                 succeeded.
  backup --inventory FILE (--to DIR | --history DIR) [NAME ...] [--tag TAG]
         [--jobs N] [--timeout MS] [--metrics FILE]
                 As backup --to or --history, for the controllers of the
                 inventory FILE (all, or those named; with --tag, those that
                 carry every tag given), each with its own port, unit and
                 timeout.
  check [--inventory FILE] [NAME ...] [--tag TAG] [--jobs N] [--json]
        [--timeout MS] [--metrics FILE]
                 Read the controllers of the inventory (all, or those named;
                 with --tag, those that carry every tag given; --jobs N reads
                 at most N at once, default and most 1024)
                 at the same time, each in its golden file's unit, and hold
                 each against its golden file, leaving out its ignored fields
                 and comparing hex without regard to case. One line per
                 controller as it finishes: "NAME  ok       3.6 s",
                 "NAME  drift    1 cell: CH3 Rate 0F (golden 1F)",
                 "NAME  failed   REASON" or "NAME  no golden file". --json
                 prints one JSON document instead. Exit status 1 when a read
                 failed, else 3 when a controller drifted, else 0.
  check --fix [--dry-run] [--yes] [--history DIR] [--no-journal] [--tag TAG]
        [--jobs N] [NAME ...]
                 After the check, write to each drifted controller the golden
                 file's cells that differ (never an ignored field), only
                 those, and read them back: "NAME  fixed  1 cell: CH3 Rate
                 0F -> 1F; confirmed", or "not fixed" naming each cell not
                 taken, or "failed" with where the write left it. On a
                 terminal the plan is listed and asked once ("Write 3 cells
                 to 2 controllers? [y/N]"); without one only --yes writes,
                 else nothing is sent (exit status 2). --dry-run lists the
                 plan. One journal entry per controller (command "check
                 --fix", file: the golden file). --history DIR commits the
                 controllers as their read-back left them ("check --fix: 1
                 changed, ..."). Exit status 0 when every drifted controller
                 now matches, 3 when a cell was not taken, 1 when a read or a
                 write failed.
  inventory check [FILE] [--json]
                 Read and check the inventory (FILE, else the default one)
                 as check does, without opening a port: "FILE: ok, 3
                 controllers, 2 with a golden file" and exit status 0, or its
                 fault on standard error and exit status 2.
  backup --history DIR [--push REMOTE] NAME=PORT [NAME=PORT ...]
         [--unit code|pps] [--timeout MS]
                 As backup --to DIR, and DIR is kept as a git repository (made
                 on first use, branch main): each run that changed a file
                 commits the changed files once, as the user and host of the
                 run, with the subject "backup: 1 changed, 5 unchanged, 1
                 failed" and a body that names each changed cell
                 ("press-2: CH9 Jog 5A -> A5") and each failure with its
                 reason. Nothing is committed when nothing changed; a failed
                 read keeps that controller's last good file. Last line:
                 "history: ID SUBJECT" or "history: nothing changed, no
                 commit". A folder with files but no repository is refused;
                 another backup writing DIR at the same time is refused
                 ("another backup is writing DIR; try again"). --push REMOTE
                 then pushes main (a remote of DIR, a path, file://, ssh://
                 with the host key in ~/.ssh/known_hosts, or https:// with
                 git's credential helpers): "push: REF of REMOTE is now ID"
                 once the server took it. Nothing is forced: a branch there
                 that main does not follow is left, the commits wait in DIR,
                 and the run ends with exit status 1.
  history [--history DIR] NAME [--json]
                 List every commit of the history in DIR (default: the
                 current folder, when it is one) that changed NAME.txt,
                 newest first: short id, date (local time), author and
                 subject, then the cells changed from the version before
                 ("CH9 Jog 5A -> A5"), or "first version". --json prints one
                 document: {"controller", "commits": [{"id", "date",
                 "author", "subject", "change", "cells": [{"channel",
                 "field", "before", "after"}]}]}. Exit status 1 when no
                 commit holds NAME.txt. To see tables in git log -p there,
                 once: git config diff.qx84r.textconv "qx84rctl show"
  history [--history DIR] NAME --show COMMIT [--json]
  history [--history DIR] NAME --diff A B [--json]
                 --show prints NAME.txt as the commit COMMIT holds it (an id
                 or its start, HEAD~2, main) as show prints a file; --diff
                 lists the cells that differ from A's version to B's as diff
                 does (exit status 3 when some do).
  restore NAME --at COMMIT|DATE [--history DIR] [--inventory FILE]
          [--dry-run] [--yes] [--no-journal] [--json] [--timeout MS]
                 Put the version of NAME.txt that the history held at COMMIT,
                 or at DATE (2026-12-14: the end of that day; or
                 2026-12-14T13:44:09, local time unless Z or +01:00 is
                 given), back on the inventory's controller NAME as apply
                 does: read, write only the cells that differ, read them
                 back ("NAME  restored  2 cells: ...; all confirmed"). Asks
                 as check --fix does; the journal entry names the commit. A
                 commit that does not resolve, a date before the first
                 version or a version that is no parameter file sends nothing
                 (exit status 2).
  approve NAME [--from COMMIT] [--history DIR] [--inventory FILE]
                 Make the last backed-up version of NAME.txt (or COMMIT's)
                 the controller's golden file: the cells that change in it
                 are listed, the file is replaced whole and read back, and
                 when the inventory names no golden file for NAME,
                 golden/NAME.txt is made beside it and the line golden =
                 "golden/NAME.txt" added below [controllers.NAME] (the rest
                 of the inventory kept as written). Journalled (kind
                 "golden") with the user. check NAME then holds the
                 controller against this version.
  sheet FILE -o OUT.pdf
  sheet --controller NAME [--inventory FILE] [--timeout MS] -o OUT.pdf
                 Make a parameter sheet to print and sign, as the window's
                 Print makes it: the controller and its port, the date and
                 time, the operator, the unit, the source file, the 16 x 11
                 table, and lines for a signature and a remark. From FILE, or
                 from a fresh read of the inventory's controller NAME in its
                 golden file's unit, with the cells that differ from the
                 golden file (both values). Needs no display. OUT.pdf is
                 replaced only once complete; a failed read leaves no file.
  ports          List the serial ports found (local ports only).
  journal [--since DATE] [--port PORT] [--json]
                 Show the journal of writes, oldest first: time (UTC),
                 user@host, program, port, kind, outcome (done: every cell
                 read back as written; unconfirmed: not every cell; sent:
                 nothing read back; cancelled; failed), commands sent of
                 planned and the first cells written, those not confirmed
                 first (CH3 Rate 0F->1F (not taken: holds 0F)).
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
address goes in brackets, socket://[::1]:2000. Ctrl-C, SIGTERM, SIGHUP,
SIGQUIT and every other signal that would end the program stop a read
between two commands and a write or an apply between two cells (the three
bytes of a position always go out together); a repeated signal never cuts a
cell short, and one ignored at start (nohup) stays ignored.

--trace FILE writes every line on the wire to FILE (- for standard error):
"12.345 > S400" for a line sent, "12.357 < =12" for one received, seconds
since the port was opened; bytes outside printable ASCII and the backslash
as \xHH; " (incomplete)" after a reply whose wait ended without CR LF,
" (discarded)" after bytes that came unasked.

The inventory (check, backup --inventory, sheet --controller, restore,
approve, inventory check) is --inventory FILE, else the file named by
QX84R_INVENTORY, else %5.
It is TOML, a table per controller:
  [controllers.press-1]
  port = "rfc2217://ts-hall2:7001"  # required: any port --port takes
  golden = "golden/press-1.txt"     # the approved parameter file, relative
                                    # to the inventory's folder
  ignore = ["Position"]             # fields the check leaves out
  unit = "code"                     # code or pps; default: the golden
                                    # file's, else code
  timeout = 1500                    # ms for each reply (default: --timeout)
  tags = ["hall2", "press"]         # for --tag
A name, and each tag, follows backup's NAME rule. A fault in the inventory (an unknown key, a
wrong type, a bad name or field, a golden file that cannot be read or holds a
bad cell, two controllers on one port) stops the run before anything is sent
(exit status 2), naming the file, the line and the key. --metrics FILE
replaces FILE whole (readable by all) with the Prometheus text format for the
node exporter's textfile collector (--metrics - prints it):
qx84r_controller_up, qx84r_controller_read_seconds,
qx84r_controller_drift_cells (check) and
qx84r_backup_last_success_timestamp_seconds (backup), each labelled
command="check" or "backup" and controller="NAME", and for the run
qx84r_run_last_timestamp_seconds, qx84r_run_success and, with --history,
qx84r_run_history_recorded, with --push qx84r_run_push_success and
qx84r_push_last_success_timestamp_seconds. Controllers not read or not finished keep the
values FILE held.

Every write, apply, check --fix and restore that sent at least one command,
and every approve, adds one line of JSON to the journal, %4
(or the file named by QX84R_JOURNAL);
--no-journal leaves it out for one run. A journal that cannot be written is
told on standard error and does not change the exit status.

Exit status:
  0  success (diff, verify: the values are equal; write --verify, apply:
     every cell read back as written; apply --dry-run: whether or not
     cells differ)
  1  device or I/O failure: the port, the controller, writing a file or
     standard output, an interrupted transfer
  2  bad usage or invalid input: an unreadable or invalid file, invalid cells
  3  cells differ (diff, verify, write --verify, apply, restore; check: a
     controller drifted from its golden file; check --fix: a cell was not
     taken); they are listed on standard output
)help";

}  // namespace

// The parser must have been given its options before this call, since its part lists only the ones
// it holds by then. The text is returned, not printed. The fixed part is read as Latin-1, one
// character for each byte, so it has to stay plain ASCII: an e with an acute accent saved as UTF-8
// is two bytes and would come out as two wrong characters.
QString helpText(const QCommandLineParser& parser) {
    // All five values go into one arg() call, which fills the places in a single pass. With a
    // chain of calls, a path that itself held "%5" would have that part replaced by a later value.
    // This form takes strings only, hence QString::number, and the order must match %1 to %5. The
    // call binds tighter than the plus, so a percent sign in the parser's part is left alone, but
    // one followed by a digit in the fixed text counts as a place. The text says "ms" after %3, so
    // the pause has to count milliseconds.
    return parser.helpText() + QString::fromLatin1(kCommandsHelp)
                                   .arg(toQString(SerialLink::defaultPortName()),
                                        QString::number(WriteSequence::kTotalCommands),
                                        QString::number(WriteSequence::kPause.count()),
                                        toQString(JournalFile::defaultPath()),
                                        toQString(InventoryPath::defaultPath()));
}

}  // namespace qx84r::cli
