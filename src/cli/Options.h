// qx84rctl's options, each with its name, help text and value name, as
// --help shows them; which command takes which is Parse.cpp's business.
#pragma once

#include <QCommandLineOption>

#include "cli/BackupEngine.h"
#include "io/QtText.h"
#include "io/SerialLink.h"
#include "protocol/Link.h"

namespace qx84r::cli {

// Holds the definitions only: what the user typed is kept by the QCommandLineParser they are added
// to, and is asked for with these same members. An option with a value name takes one value per
// use; one without is a flag, and the parser refuses --json=x. Only timeout and unit carry a
// default value. Elsewhere a default named in the help is words alone: value() is empty when the
// option is missing, and whoever reads it must fill in the default.
struct Options {
    // The default port is looked up each time an Options is made, and goes into the help text
    // only.
    QCommandLineOption port{QStringLiteral("port"),
                            QStringLiteral("Serial port of the controller (default: %1), or "
                                           "socket://HOST:PORT or rfc2217://HOST:PORT.")
                                .arg(toQString(SerialLink::defaultPortName())),
                            QStringLiteral("NAME")};
    QCommandLineOption simulate{QStringLiteral("simulate"),
                                QStringLiteral("Talk to a simulated controller (qx84r-sim).")};
    // Help text and default value come from one constant, so they cannot disagree. count() drops
    // the unit: kDefaultReplyTimeout has to stay a duration in milliseconds, or both numbers would
    // be wrong for MS.
    QCommandLineOption timeout{QStringLiteral("timeout"),
                               QStringLiteral("Wait at most MS milliseconds for each reply "
                                              "(default %1).")
                                   .arg(kDefaultReplyTimeout.count()),
                               QStringLiteral("MS"), QString::number(kDefaultReplyTimeout.count())};
    // The parser does not hold the value to code|pps, which is only the name shown in the help:
    // --unit=abc arrives as abc, so the check belongs where the value is read.
    QCommandLineOption unit{QStringLiteral("unit"),
                            QStringLiteral("read, backup: speeds as code (default) or pps."),
                            QStringLiteral("code|pps"), QStringLiteral("code")};
    // Both names lead to one option: after -o a.txt --output b.txt, value() gives the last one,
    // b.txt.
    QCommandLineOption output{{QStringLiteral("o"), QStringLiteral("output")},
                              QStringLiteral("read: write the parameter file to FILE "
                                             "(- for standard output); sheet: the PDF."),
                              QStringLiteral("FILE")};
    QCommandLineOption verify{QStringLiteral("verify"),
                              QStringLiteral("write: read everything back and list the "
                                             "cells that differ.")};
    QCommandLineOption dryRun{QStringLiteral("dry-run"),
                              QStringLiteral("apply, check --fix, restore: read and list the "
                                             "cells that differ, write nothing.")};
    QCommandLineOption fix{QStringLiteral("fix"),
                           QStringLiteral("check: write the golden file's cells that differ to "
                                          "each drifted controller, and read them back.")};
    QCommandLineOption yes{QStringLiteral("yes"),
                           QStringLiteral("check --fix, restore: write without asking (without "
                                          "a terminal nothing is written otherwise).")};
    // The text arrives as typed, so commit or date is told apart after parsing. A lone date means
    // the end of that day in local time, unlike --since, where parseSince takes its first moment
    // in UTC.
    QCommandLineOption at{QStringLiteral("at"),
                          QStringLiteral("restore: the version of the commit COMMIT, or the one "
                                         "the history held at DATE (2026-12-14 for the end of "
                                         "that day, 2026-12-14T13:44:09, local time)."),
                          QStringLiteral("COMMIT|DATE")};
    QCommandLineOption from{QStringLiteral("from"),
                            QStringLiteral("approve: the version of the commit COMMIT (default: "
                                           "the last backed-up one)."),
                            QStringLiteral("COMMIT")};
    QCommandLineOption show{QStringLiteral("show"),
                            QStringLiteral("history: print the version of the commit COMMIT as "
                                           "show prints a file."),
                            QStringLiteral("COMMIT")};
    // An option takes a single value, so only A belongs to it and B is left among the positional
    // arguments: history NAME --diff 1a2b 3c4d gives the value 1a2b, with 3c4d after NAME.
    QCommandLineOption diff{QStringLiteral("diff"),
                            QStringLiteral("history NAME --diff A B: the cells that differ "
                                           "between the versions of the commits A and B."),
                            QStringLiteral("A")};
    // Here - means standard error, not standard output as for --output, which keeps a trace apart
    // from a parameter file that read prints.
    QCommandLineOption trace{QStringLiteral("trace"),
                             QStringLiteral("read, write, apply, verify: write every line on "
                                            "the wire to FILE (- for standard error)."),
                             QStringLiteral("FILE")};
    // The sense is the reverse of addToJournal's `enabled`: with the flag set, `enabled` has to be
    // false.
    QCommandLineOption noJournal{QStringLiteral("no-journal"),
                                 QStringLiteral("write, apply, check --fix, restore: add "
                                                "nothing to the journal.")};
    // A zone in the value counts despite the UTC in the help: parseSince turns
    // 2026-12-14T13:44+01:00 into 12:44 UTC, and an entry of exactly that time is still shown.
    QCommandLineOption since{QStringLiteral("since"),
                             QStringLiteral("journal: entries from DATE on (UTC)."),
                             QStringLiteral("DATE")};
    QCommandLineOption to{QStringLiteral("to"),
                          QStringLiteral("backup: save the files in the directory DIR."),
                          QStringLiteral("DIR")};
    QCommandLineOption json{
        QStringLiteral("json"),
        QStringLiteral("show, diff, verify, apply, backup, ports, check, history, restore, "
                       "inventory check: one JSON document; journal: the chosen lines as they "
                       "stand.")};
    QCommandLineOption history{QStringLiteral("history"),
                               QStringLiteral("backup: save the files in DIR and commit them to "
                                              "the git history there; check --fix: commit what "
                                              "the fix changed there; history, restore, approve: "
                                              "the history in DIR (default: the current folder)."),
                               QStringLiteral("DIR")};
    QCommandLineOption push{QStringLiteral("push"),
                            QStringLiteral("backup --history: push the branch main to REMOTE (a "
                                           "remote of DIR, or a URL) after each run."),
                            QStringLiteral("REMOTE")};
    QCommandLineOption controller{QStringLiteral("controller"),
                                  QStringLiteral("sheet: read the inventory's controller NAME."),
                                  QStringLiteral("NAME")};
    QCommandLineOption inventory{
        QStringLiteral("inventory"),
        QStringLiteral("check, backup, sheet, restore, approve: the controllers of the "
                       "inventory FILE (default, but for backup: $QX84R_INVENTORY, else "
                       "controllers.toml in the configuration folder)."),
        QStringLiteral("FILE")};
    // May be given more than once, so it has to be read with values(): after --tag a --tag b that
    // is a and b, while value() gives b alone and would choose too many controllers.
    QCommandLineOption tag{QStringLiteral("tag"),
                           QStringLiteral("check, backup: only the inventory's controllers "
                                          "tagged TAG (again for more tags: each must be there)."),
                           QStringLiteral("TAG")};
    // One constant gives both the default and the upper limit in the help. The parser enforces
    // neither the limit nor that N is a number.
    QCommandLineOption jobs{QStringLiteral("jobs"),
                            QStringLiteral("check, backup: read at most N controllers at once "
                                           "(default and most: %1).")
                                .arg(kMaxParallelReads),
                            QStringLiteral("N")};
    QCommandLineOption metrics{QStringLiteral("metrics"),
                               QStringLiteral("check, backup: write metrics for monitoring "
                                              "(Prometheus text) to FILE (- for standard "
                                              "output)."),
                               QStringLiteral("FILE")};
};

}  // namespace qx84r::cli
