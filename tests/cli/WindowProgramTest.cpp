// The window program's command line, answered without a display, beside
// qx84rctl's: the built binaries.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <cstdlib>

#include "CtlRun.h"

using qx84r::test::ctl;
using qx84r::test::CtlRun;

#ifdef QX84R_PATH  // built with the window
// The window program answers --help, --version and mistakes in its options
// on the terminal, so it must do so without a display: run with nothing in
// its environment but PATH (no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM).
TEST(WindowProgram, AnswersItsCommandLineWithoutADisplay) {
    const char* dir = std::getenv("QX84R_BIN_DIR");
    const QString program = dir != nullptr && *dir != '\0'
                                ? QString::fromLocal8Bit(dir) + QStringLiteral("/qx84r")
                                : QStringLiteral(QX84R_PATH);
    QProcessEnvironment bare;
    bare.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));

    struct Case {
        const char* name;
        QStringList args;
        int exitCode;
        QByteArray out;           // a part of stdout ("" for none)
        QByteArray err;           // a part of the one line on stderr ("" for no stderr)
        QString stdoutFile = {};  // instead of a pipe
    };
    const Case cases[] = {
        {"help", {"--help"}, 0, "--simulate", ""},
        {"short help", {"-h"}, 0, "--port <NAME>", ""},
        {"help, Qt's variant", {"--help-all"}, 0, "--simulate", ""},
        {"version", {"--version"}, 0, "qx84r " QX84R_VERSION "\n", ""},
        {"version after a Qt option", {"-platform", "xcb", "-v"}, 0, "qx84r " QX84R_VERSION, ""},
        {"unknown option", {"--baud", "9600"}, 2, "", "qx84r: Unknown option 'baud'"},
        {"option without its value", {"--port"}, 2, "", "qx84r: Missing value after '--port'"},
        // One argument is the parameter file to open; a second is stray.
        {"stray argument", {"grid.txt", "COM1"}, 2, "", "qx84r: unexpected argument \"COM1\""},
        {"port and simulate", {"--port", "x", "--simulate"}, 2, "", "exclude each other"},
        {"version to a full disk",
         {"--version"},
         1,
         "",
         "qx84r: could not write to standard output",
         QStringLiteral("/dev/full")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.stdoutFile.isEmpty() && !QFile::exists(c.stdoutFile)) continue;
        QProcess p;
        p.setProcessEnvironment(bare);
        if (!c.stdoutFile.isEmpty()) p.setStandardOutputFile(c.stdoutFile);
        p.start(program, c.args);
        ASSERT_TRUE(p.waitForFinished(30000)) << "qx84r did not end";
        ASSERT_EQ(p.exitStatus(), QProcess::NormalExit) << "qx84r ended on a signal";
        const QByteArray out = p.readAllStandardOutput();
        const QByteArray err = p.readAllStandardError();
        EXPECT_EQ(p.exitCode(), c.exitCode) << err.toStdString();
        if (c.out.isEmpty()) {
            EXPECT_TRUE(out.isEmpty()) << out.toStdString();
        } else {
            EXPECT_TRUE(out.contains(c.out)) << out.toStdString();
        }
        if (c.err.isEmpty()) {
            EXPECT_TRUE(err.isEmpty()) << err.toStdString();
        } else {
            EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
            EXPECT_TRUE(err.endsWith('\n')) << err.toStdString();
            EXPECT_TRUE(err.contains(c.err)) << err.toStdString();
        }
    }
}

// The checks both programs make give one reason, each with its own pointer
// to its help: the same options refused by the window program (without a
// display) and by qx84rctl, exit 2, nothing sent, one line each.
TEST(WindowProgram, RefusesTheOptionsQx84rctlRefusesForTheSameReason) {
    const char* dir = std::getenv("QX84R_BIN_DIR");
    const QString program = dir != nullptr && *dir != '\0'
                                ? QString::fromLocal8Bit(dir) + QStringLiteral("/qx84r")
                                : QStringLiteral(QX84R_PATH);
    QProcessEnvironment bare;
    bare.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    const QByteArray seeHelp = "; see qx84r --help";
    struct Case {
        const char* name;
        QStringList window;  // the window program's arguments
        QStringList ctl;     // qx84rctl's
        QByteArray reason;
        QByteArray windowTail;  // after the reason
    };
    const Case cases[] = {
        {"port and simulate",
         {"--port", "x", "--simulate"},
         {"--port", "x", "--simulate", "read"},
         "--port and --simulate exclude each other",
         ""},
        {"trace without a file",
         {"--trace", ""},
         {"--port", "x", "--trace", "", "read"},
         "--trace needs a file name (or - for standard error)",
         seeHelp},
        {"unknown option",
         {"--baud", "9600"},
         {"--baud", "9600", "read"},
         "Unknown option 'baud'",
         seeHelp},
        {"option without its value",
         {"--trace"},
         {"read", "--trace"},
         "Missing value after '--trace'",
         seeHelp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess p;
        p.setProcessEnvironment(bare);
        p.start(program, c.window);
        ASSERT_TRUE(p.waitForFinished(30000)) << "qx84r did not end";
        EXPECT_EQ(p.exitCode(), 2);
        EXPECT_EQ(p.readAllStandardOutput(), QByteArray());
        EXPECT_EQ(p.readAllStandardError(), "qx84r: " + c.reason + c.windowTail + "\n");

        const CtlRun r = ctl(c.ctl);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_EQ(r.err, "qx84rctl: " + c.reason + "; try 'qx84rctl --help'\n");
    }
}
#endif
