// qx84rctl backup against several simulated controllers, each on its own
// pseudo-terminal, with real files in a temporary directory.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CtlRun.h"
#include "ExpectedTraffic.h"
#include "SimHarness.h"
#include "WholeFile.h"
#include "files/ParameterFile.h"
#include "io/ParameterFileIO.h"

using namespace qx84r;
using namespace std::chrono_literals;
using qx84r::test::ctl;
using qx84r::test::CtlRun;
using qx84r::test::expectedReadLines;
using qx84r::test::fileBytes;
using qx84r::test::outLines;
using qx84r::test::q;
using qx84r::test::sampleTable;
using qx84r::test::SimHarness;

namespace {

// Gives a test its own temporary directory with a subdirectory "out" for the backups. What the
// simulators load and what single reads write lies beside "out", so saved() shows only what stands
// in the backup directory. The helpers take bare names and build the paths from them.
class Backup : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so the tests can take both
    // directories as present. Backup does not create its target itself: a missing one is an error,
    // as BadArgumentsOpenNothing checks.
    void SetUp() override {
        ASSERT_TRUE(work_.isValid());
        ASSERT_TRUE(QDir(work_.path()).mkpath(QStringLiteral("out")));
    }

    std::string path(const std::string& name) const {
        return work_.filePath(q(name)).toStdString();
    }
    QString outDir() const { return work_.filePath(QStringLiteral("out")); }
    std::string outFile(const std::string& name) const {
        return (outDir() + QLatin1Char('/') + q(name)).toStdString();
    }
    // The file names in the backup directory, temporary files included.
    QStringList saved() const {
        // Sorted by name, so the result can be compared with a fixed list whatever order the
        // controllers finished in. Subdirectories are not listed.
        return QDir(outDir()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    // A simulator holding `t`, paced or not.
    std::unique_ptr<SimHarness> simulator(const std::string& name, const ChannelTable& t,
                                          std::vector<std::string> extra = {"--no-pacing"}) {
        // The name goes into the name of the loaded file, so two simulators alive in one test need
        // different names. An empty `extra` gives a paced simulator, as the interrupt test uses
        // it.
        const std::string file = path(name + "-held.txt");
        ParameterFileIO::save(file, t);
        extra.insert(extra.end(), {"--load", file});
        return std::make_unique<SimHarness>(extra);
    }

    // Removes the directory with its contents when the fixture goes away, at the end of the test.
    QTemporaryDir work_;
};

// "NAME<padding>  ok  3.6 s" for each line, names padded to `width`.
void expectOkLine(const std::string& line, std::size_t width) {
    // The time changes from run to run, so only its form is fixed: digits, a point, one digit and
    // " s".
    static const QRegularExpression form(QStringLiteral("^(\\S+) *  ok  \\d+\\.\\d s$"));
    const auto match = form.match(q(line));
    // Leaves this helper only, not the test that called it.
    ASSERT_TRUE(match.hasMatch()) << line;
    // The position of "  ok  " shows the padding. With width 7, "s1" is followed by five spaces of
    // padding and then the two that begin the separator, so the search finds it at 7.
    EXPECT_EQ(line.find("  ok  "), width) << line;
}

}  // namespace

// Compares a backup with two independent things: the file that `read -o` writes for the same
// controller, and the encoding of the table the simulator was loaded with. The first shows that
// both commands save alike, the second that what they save is right.
TEST_F(Backup, SavesEveryControllerAsItsOwnReadWouldInBothUnits) {
    for (const SpeedUnit unit : {SpeedUnit::Code, SpeedUnit::Pps}) {
        SCOPED_TRACE(unit == SpeedUnit::Code ? "code" : "pps");
        // Clears the files of the first unit, so that those found after the second run were
        // written by it.
        for (const QString& f : saved()) QFile::remove(outDir() + QLatin1Char('/') + f);
        // The names cover a digit, a hyphen, a dot and an underscore, which are allowed, and
        // differ in length so that the padding shows.
        const std::map<std::string, int> seeds{{"s1", 2}, {"stage-2", 5}, {"x.y_z", 9}};
        std::map<std::string, std::unique_ptr<SimHarness>> sims;
        for (const auto& [name, seed] : seeds)
            sims[name] = simulator(name, sampleTable(unit, seed));

        QStringList args{"backup", "--to", outDir()};
        if (unit == SpeedUnit::Pps)
            args << "--unit"
                 << "pps";
        for (const auto& [name, sim] : sims) args << q(name + "=" + sim->port());
        const CtlRun r = ctl(args);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        const auto lines = outLines(r.out);
        ASSERT_EQ(lines.size(), 3u) << r.out.toStdString();
        std::vector<std::string> named;
        for (const std::string& line : lines) {
            expectOkLine(line, 7);  // "stage-2" is the longest name
            named.push_back(line.substr(0, line.find(' ')));
        }
        // Lines come as the reads finish, which is not fixed among three equally fast simulators,
        // so the names are sorted before the comparison.
        std::sort(named.begin(), named.end());
        EXPECT_EQ(named, (std::vector<std::string>{"s1", "stage-2", "x.y_z"}));
        // ".txt" is added to the whole name: the dot in "x.y_z" does not count as the start of an
        // extension.
        EXPECT_EQ(saved(), (QStringList{"s1.txt", "stage-2.txt", "x.y_z.txt"}));

        for (const auto& [name, sim] : sims) {
            SCOPED_TRACE(name);
            // Each controller saw one whole read and nothing else.
            const auto sent = sim->receivedBeforeMark(10s);
            ASSERT_TRUE(sent);
            // Has to come before the single read below, which sends a second whole read to the
            // same simulator.
            EXPECT_EQ(*sent, expectedReadLines(unit));

            const std::string single = path(name + "-read.txt");
            QStringList readArgs{"--port", q(sim->port()), "read", "-o", q(single)};
            if (unit == SpeedUnit::Pps)
                readArgs << "--unit"
                         << "pps";
            const CtlRun read = ctl(readArgs);
            ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
            // Byte for byte, so line ends and the order of the cells count as well, not just the
            // values.
            EXPECT_EQ(fileBytes(outFile(name + ".txt")), fileBytes(single));
            EXPECT_EQ(fileBytes(outFile(name + ".txt")),
                      QByteArray::fromStdString(
                          ParameterFile::encode(sampleTable(unit, seeds.at(name)))));
        }
    }
}

TEST_F(Backup, LinesComeInFinishingOrder) {
    // The first named controller answers every reply 15 ms late: it ends last.
    auto slow =
        simulator("slow", sampleTable(SpeedUnit::Code, 3), {"--no-pacing", "--reply-delay", "15"});
    auto fast = simulator("fast", sampleTable(SpeedUnit::Code, 4));
    // The slow one is named first on purpose: output in the order of the arguments would put it
    // first. With 272 replies, 15 ms each adds about four seconds, far more than the spread
    // between two unpaced reads.
    const CtlRun r =
        ctl({"backup", "--to", outDir(), q("slow=" + slow->port()), q("fast=" + fast->port())});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const auto lines = outLines(r.out);
    ASSERT_EQ(lines.size(), 2u);
    // Both names have four letters, so no padding comes between the name and the two spaces of the
    // separator.
    EXPECT_EQ(lines[0].substr(0, 6), "fast  ");
    EXPECT_EQ(lines[1].substr(0, 6), "slow  ");
}

// Three kinds of failure run beside two good controllers: no reply at all, replies that stop after
// 100, and a port that does not exist. They stand between the good ones in the arguments, so a run
// that gave up at the first failure would miss "good2".
TEST_F(Backup, FailedControllersLeaveNoFileAndDoNotStopTheOthers) {
    auto good1 = simulator("good1", sampleTable(SpeedUnit::Code, 1));
    auto silent = simulator("silent", sampleTable(SpeedUnit::Code, 2),
                            {"--no-pacing", "--silent-after", "0"});
    auto midway = simulator("midway", sampleTable(SpeedUnit::Code, 3),
                            {"--no-pacing", "--silent-after", "100"});
    auto good2 = simulator("good2", sampleTable(SpeedUnit::Code, 4));
    // An earlier backup of the one that stops mid-read stays as it was.
    const QByteArray earlier =
        QByteArray::fromStdString(ParameterFile::encode(sampleTable(SpeedUnit::Code, 7)));
    {
        // Holds the table of seed 7 while the simulator holds that of seed 3, so even a partly
        // overwritten file would differ from `earlier`.
        QFile f(q(outFile("midway.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(earlier);
    }
    // Lies in the test's own directory and is never created, so opening it is sure to fail.
    const std::string missing = path("no-such-port");

    const CtlRun r =
        ctl({"backup", "--timeout", "300", "--to", outDir(), q("good1=" + good1->port()),
             q("silent=" + silent->port()), q("midway=" + midway->port()), q("gone=" + missing),
             q("good2=" + good2->port())});
    ASSERT_TRUE(r.finished);
    // One failure is enough for exit 1, even though two backups were saved.
    EXPECT_EQ(r.exitCode, 1);
    ASSERT_EQ(r.errLines().size(), 1) << r.err.toStdString();
    EXPECT_EQ(r.errLines()[0], "qx84rctl: backup: 3 of 5 controllers failed (listed above)");

    std::map<std::string, std::string> byName;
    // Keyed by name, since the order of the lines depends on how fast each read ends or fails.
    for (const std::string& line : outLines(r.out)) byName[line.substr(0, line.find(' '))] = line;
    ASSERT_EQ(byName.size(), 5u) << r.out.toStdString();
    // Failed names count for the padding too: "silent" and "midway" set the width of 6 for the
    // good ones.
    expectOkLine(byName["good1"], 6);
    expectOkLine(byName["good2"], 6);
    // The message can be given in full because this one never answers: the first command that
    // expects a reply is S400, and no cell has been read by then.
    EXPECT_EQ(byName["silent"],
              "silent  failed  no reply from the controller to S400 (CH0); read stopped after 0 "
              "of 176 cells; nothing was saved");
    EXPECT_EQ(byName["midway"].rfind("midway  failed  no reply from the controller to ", 0), 0u)
        << byName["midway"];
    // "gone" is padded by two spaces to the width of 6, and two more begin the separator, which
    // makes the four spaces here. The rest of the reason comes from the failed opening, so only
    // the port's name is looked for in it.
    EXPECT_EQ(byName["gone"].rfind("gone    failed  ", 0), 0u) << byName["gone"];
    EXPECT_NE(byName["gone"].find(missing), std::string::npos) << byName["gone"];

    // Neither "silent" nor "gone" has left a file, and no temporary file is left over from
    // "midway", whose read had already begun.
    EXPECT_EQ(saved(), (QStringList{"good1.txt", "good2.txt", "midway.txt"}));
    EXPECT_EQ(fileBytes(outFile("good1.txt")),
              QByteArray::fromStdString(ParameterFile::encode(sampleTable(SpeedUnit::Code, 1))));
    EXPECT_EQ(fileBytes(outFile("good2.txt")),
              QByteArray::fromStdString(ParameterFile::encode(sampleTable(SpeedUnit::Code, 4))));
    EXPECT_EQ(fileBytes(outFile("midway.txt")), earlier);
    // The failures beside them caused neither a repeated command nor a shortened read on the good
    // controllers.
    for (SimHarness* good : {good1.get(), good2.get()}) {
        const auto sent = good->receivedBeforeMark(10s);
        ASSERT_TRUE(sent);
        EXPECT_EQ(*sent, expectedReadLines(SpeedUnit::Code));
    }
}

TEST_F(Backup, BadArgumentsOpenNothing) {
    // One simulator serves every case. Its traffic is looked at once after the loop, so a single
    // byte sent by any case would show there.
    SimHarness sim({"--no-pacing"});
    const QString port = q(sim.port());
    struct Case {
        const char* name;
        QStringList args;  // PORT stands for the simulator's port, DIR for the backup directory
        int exitCode;
        const char* message;
    };
    // Arguments that are wrong in themselves give exit 2; a target directory that is missing or is
    // a file gives exit 1. Several cases put a valid NAME=PORT beside the bad one: "ok=PORT"
    // before "NUL.old=PORT" must not be read either, so the arguments are checked as a whole
    // before a port is used.
    const Case cases[] = {
        {"slash in a name", {"backup", "--to", "DIR", "a/b=PORT"}, 2, "is not a plain file name"},
        {"dot dot", {"backup", "--to", "DIR", "..=PORT"}, 2, "is not a plain file name"},
        {"dot", {"backup", "--to", "DIR", ".=PORT"}, 2, "is not a plain file name"},
        {"space in a name", {"backup", "--to", "DIR", "a b=PORT"}, 2, "is not a plain file name"},
        {"empty name", {"backup", "--to", "DIR", "=PORT"}, 2, "is not a plain file name"},
        // Names Windows keeps for devices: the backup could not be made there.
        {"con",
         {"backup", "--to", "DIR", "con=PORT"},
         2,
         "the name \"con\" is kept by Windows for a device (CON, PRN, AUX, NUL, COM1\u2013COM9 "
         "and LPT1\u2013LPT9, in any case, also with an extension)"},
        {"NUL with an extension",
         {"backup", "--to", "DIR", "ok=PORT", "NUL.old=PORT"},
         2,
         "the name \"NUL.old\" is kept by Windows for a device"},
        {"Com9", {"backup", "--to", "DIR", "Com9=PORT"}, 2, "\"Com9\" is kept by Windows"},
        {"lpt1 with two extensions",
         {"backup", "--to", "DIR", "lpt1.a.b=PORT"},
         2,
         "\"lpt1.a.b\" is kept by Windows"},
        {"duplicate name",
         {"backup", "--to", "DIR", "a=PORT", "b=PORT", "a=PORT"},
         2,
         "is given twice"},
        {"no port", {"backup", "--to", "DIR", "a="}, 2, "needs a port name"},
        {"no equals sign", {"backup", "--to", "DIR", "PORT"}, 2, "backup takes NAME=PORT"},
        {"missing --to", {"backup", "a=PORT"}, 2, "backup needs --to DIR"},
        {"empty --to", {"backup", "--to", "", "a=PORT"}, 2, "--to needs a directory"},
        {"no NAME=PORT", {"backup", "--to", "DIR"}, 2, "backup needs at least one NAME=PORT"},
        {"bad unit",
         {"backup", "--to", "DIR", "--unit", "rpm", "a=PORT"},
         2,
         "--unit takes code or pps"},
        {"--port",
         {"backup", "--to", "DIR", "--port", "PORT", "a=PORT"},
         2,
         "--port does not apply to backup"},
        {"--to elsewhere",
         {"read", "--port", "PORT", "--to", "DIR"},
         2,
         "--to does not apply to read"},
        {"no such directory", {"backup", "--to", "DIR/none", "a=PORT"}, 1, "does not exist"},
        {"a file, not a directory", {"backup", "--to", "DIR/file", "a=PORT"}, 1, "not a directory"},
    };
    {
        // An empty file inside the backup directory, the target of the case "DIR/file". From here
        // on it is the one entry saved() may show.
        QFile f(outDir() + QStringLiteral("/file"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList args;
        // Taken by value because replace() changes the string in place. It minds the case of
        // letters, so "PORT" is replaced and the option "--port" stays as it is.
        for (QString a : c.args)
            args << a.replace(QLatin1String("PORT"), port).replace(QLatin1String("DIR"), outDir());
        const CtlRun r = ctl(args);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        ASSERT_EQ(r.errLines().size(), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        // Nothing on stdout means that no controller got a result line: the run ended before the
        // first read.
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        // A refused run adds no backup and no temporary file, and leaves the plain file where it
        // is.
        EXPECT_EQ(saved(), QStringList{"file"});
    }
    const auto sent = sim.receivedBeforeMark(10s);
    ASSERT_TRUE(sent);
    EXPECT_EQ(*sent, std::vector<std::string>{});
}

// One signal to the one process has to end three reads that run at the same time. Each read still
// reports its own line, and the summary counts them.
TEST_F(Backup, InterruptStopsEveryReadBetweenTwoCommandsAndSavesNothing) {
    // Paced, as real controllers: the read takes long enough for Ctrl-C.
    std::vector<std::unique_ptr<SimHarness>> sims;
    QStringList args{"backup", "--to", outDir()};
    for (int i = 0; i < 3; ++i) {
        const std::string name = "c" + std::to_string(i);
        // The empty list replaces the default "--no-pacing".
        sims.push_back(simulator(name, sampleTable(SpeedUnit::Code, i + 1), {}));
        args << q(name + "=" + sims.back()->port());
    }
    const CtlRun r = ctl(args, [&](QProcess& p) {
        // Only the first simulator is waited for; the others may be further on or behind, which is
        // why the traffic is checked below without a fixed length. If the wait fails, no signal is
        // sent and the backup runs to its end, which the exit code then shows.
        ASSERT_TRUE(sims[0]->waitForLines(40, 20s));
        ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    });
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 1);
    ASSERT_EQ(r.errLines().size(), 1) << r.err.toStdString();
    EXPECT_EQ(r.errLines()[0], "qx84rctl: backup interrupted: 0 of 3 saved (listed above)");
    const auto lines = outLines(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out.toStdString();
    for (const std::string& line : lines) {
        EXPECT_NE(line.find("  failed  interrupted after "), std::string::npos) << line;
        // How many columns were done depends on the moment of the signal, so the number itself is
        // not checked. The 11 columns are the 176 cells of a table over 16 channels.
        EXPECT_NE(line.find(" of 11 columns; nothing was saved"), std::string::npos) << line;
    }
    // Holds for temporary files as well, since saved() lists hidden ones.
    EXPECT_TRUE(saved().isEmpty()) << saved().join(' ').toStdString();
    for (const auto& sim : sims) {
        // Stopped between two commands: everything that arrived is whole
        // commands of the read from its start (a command cut short would
        // run into the mark), and never a whole read.
        const auto sent = sim->receivedBeforeMark(10s);
        ASSERT_TRUE(sent);
        const std::vector<std::string> read = expectedReadLines(SpeedUnit::Code);
        // Stops the test here if too much arrived, as the next line takes that many elements from
        // the expected read and must not go past its end.
        ASSERT_LT(sent->size(), read.size());
        // Whatever arrived must be the beginning of the expected read, in order and without a gap.
        EXPECT_EQ(*sent, std::vector<std::string>(read.begin(), read.begin() + sent->size()));
    }
}

// The sample lines in the help have the form that expectOkLine and the test of failed controllers
// check on real output.
TEST_F(Backup, HelpTellsTheCommand) {
    const CtlRun help = ctl({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* text : {"backup --to DIR NAME=PORT [NAME=PORT ...] [--unit code|pps]",
                             "--to <DIR>", "\"NAME  ok  3.6 s\" or \"NAME  failed  REASON\""})
        EXPECT_TRUE(help.out.contains(text)) << text;
}

// The limit of open files: a soft limit below the hard one is raised at
// start; a hard limit that leaves room for fewer reads than controllers is
// said before anything is read, and every controller is still read in
// turn; one that leaves room for none stops the run before a byte is sent.
TEST_F(Backup, TheLimitOfOpenFilesIsRaisedOrSaidBeforeAnythingIsRead) {
    // The simulators live through the three cases, so their traffic adds up from case to case,
    // marks included. That is why the last case compares with what was there before it and not
    // with an empty list.
    constexpr int kControllers = 6;
    std::vector<std::unique_ptr<SimHarness>> sims;
    for (int i = 0; i < kControllers; ++i)
        sims.push_back(simulator("c" + std::to_string(i), sampleTable(SpeedUnit::Code, i + 1)));
    QStringList args{"backup", "--to", outDir()};
    for (int i = 0; i < kControllers; ++i)
        args << QStringLiteral("c%1=%2").arg(i).arg(q(sims[std::size_t(i)]->port()));
    struct Case {
        const char* name;
        rlim_t soft, hard;
        int exitCode;
        bool allRead;
        bool inTurns;      // fewer reads at once than controllers
        const char* said;  // part of stderr; "" for nothing at all
    };
    // A process may raise its soft limit up to the hard one without special rights, so 40 under
    // 4096 can be mended silently. At 50 and 50 there is nothing to raise: the run warns, reads in
    // turns and still exits 0. At 30 and 30 not one read fits, and the run fails with exit 1.
    const Case cases[] = {
        // Without the raise, 40 leaves room for no read at all.
        {"a soft limit below the hard one", 40, 4096, 0, true, false, ""},
        {"a hard limit with room for some", 50, 50, 0, true, true,
         "warning: the limit of open files (50, "},
        {"a hard limit with room for none", 30, 30, 1, false, false,
         "the limit of open files (30, "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the files of the case before would count as saved, and the last case could
        // not tell that nothing was written.
        for (const QString& f : saved()) QFile::remove(outDir() + QLatin1Char('/') + f);
        std::vector<std::vector<std::string>> before;
        for (const auto& sim : sims) {
            // Asking also sets a mark in the traffic. The lines kept here end before that mark.
            const auto sent = sim->receivedBeforeMark(10s);
            ASSERT_TRUE(sent);
            before.push_back(*sent);
        }
        // Taken into the callback by value, so the callback does not depend on this variable.
        const rlimit limit{c.soft, c.hard};
        const CtlRun r = qx84r::test::runCtl(args, 90s, {}, {}, false,
                                             [limit] { ::setrlimit(RLIMIT_NOFILE, &limit); });
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        // The raised limit is not worth a message: stderr has to stay empty in that case.
        if (*c.said == '\0') {
            EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        } else {
            ASSERT_EQ(r.errLines().size(), 1) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(c.said)) << r.err.toStdString();
        }
        if (c.allRead) {
            // Holds for the run with too little room as well: reading in turns must not leave a
            // controller out, and each file must hold its own controller's table.
            EXPECT_EQ(saved().size(), kControllers);
            for (int i = 0; i < kControllers; ++i)
                EXPECT_EQ(fileBytes(outFile("c" + std::to_string(i) + ".txt")),
                          QByteArray::fromStdString(
                              ParameterFile::encode(sampleTable(SpeedUnit::Code, i + 1))));
        } else {
            EXPECT_TRUE(r.err.contains("leaves no room to read a controller"))
                << r.err.toStdString();
            // The user has to learn both that the limit is the reason and that no controller was
            // touched.
            EXPECT_TRUE(r.err.contains("nothing was sent")) << r.err.toStdString();
            EXPECT_TRUE(saved().isEmpty());
            // Nothing came between the two marks.
            for (std::size_t i = 0; i < sims.size(); ++i) {
                const auto sent = sims[i]->receivedBeforeMark(10s);
                ASSERT_TRUE(sent);
                std::vector<std::string> nothingMore = before[i];
                // The second call returns the old lines, the mark set by the first call and
                // whatever followed it. If the run sent nothing, that is exactly the old list plus
                // one mark.
                nothingMore.push_back(SimHarness::kMark);
                EXPECT_EQ(*sent, nothingMore);
            }
        }
        if (c.inTurns) {
            // "lets N of the 6 controllers be read at once": fewer than all, at least one.
            static const QRegularExpression lets(
                QStringLiteral("lets (\\d+) of the 6 controllers"));
            // The number depends on how many files the program needs for itself, so only its range
            // is checked: 1 to 5 of the 6.
            const auto match = lets.match(QString::fromUtf8(r.err));
            ASSERT_TRUE(match.hasMatch()) << r.err.toStdString();
            EXPECT_GE(match.captured(1).toInt(), 1);
            EXPECT_LT(match.captured(1).toInt(), kControllers);
        }
    }
}
