// qx84rctl backup --history and qx84rctl history against simulated
// controllers (one behind a real ser2net), with the history read back by the
// git program itself: what libgit2 wrote must be a repository git takes.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CtlRun.h"
#include "GitProgram.h"
#include "HistoryFixture.h"
#include "Ser2netHarness.h"
#include "SimHarness.h"
#include "WholeFile.h"
#include "files/ParameterFile.h"
#include "io/ParameterFileIO.h"

using namespace qx84r;
using qx84r::test::git;
using qx84r::test::gitOut;
using qx84r::test::ProgramRun;
using qx84r::test::runProgram;
using namespace std::chrono_literals;
using qx84r::test::commitMessage;
using qx84r::test::ctl;
using qx84r::test::CtlRun;
using qx84r::test::expectSound;
using qx84r::test::fileBytes;
using qx84r::test::History;
using qx84r::test::q;
using qx84r::test::sampleTable;
using qx84r::test::Ser2netHarness;
using qx84r::test::SimHarness;
using F = qx84r::ParameterField;

namespace {

// Puts backups through series of runs and compares what the program printed and its exit code with
// what git finds in the folder. The first test grows one history step by step: each block builds
// on the commits and table edits of the blocks before it, and the reading part at the end counts
// on exactly three commits. The second test offers folders and arguments that must be refused,
// checks that the controller heard nothing, and only then lets backups through. The helpers before
// the tests cut output into lines and work out the author and failure reason to expect.
std::vector<std::string> lines(const QByteArray& text) {
    std::vector<std::string> out;
    for (const QByteArray& line : text.split('\n')) out.push_back(line.toStdString());
    if (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

// The time zone of this test's processes (qx84rctl and git alike), set for
// one test: dates must come out in local time with its offset.
class LocalZone {
public:
    explicit LocalZone(const char* tz)
        : old_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
        // The members are filled before this body runs, so the old value is kept before it is
        // overwritten. Programs started later inherit the variable; tzset makes this process's own
        // C library take it up as well.
        qputenv("TZ", tz);
        ::tzset();
    }
    ~LocalZone() {
        if (had_)
            qputenv("TZ", old_);
        else
            qunsetenv("TZ");
        ::tzset();
    }

private:
    QByteArray old_;
    // An unset TZ and an empty one both give an empty old_ but need not mean the same zone, so the
    // destructor has to know which it was.
    bool had_;
};

// Looks the name up by effective user id, not in USER or LOGNAME. An id without a passwd entry
// gives "unknown", and the author expected in the commits is then built from that.
std::string currentUser() {
    const passwd* pw = ::getpwuid(::geteuid());
    return pw != nullptr ? pw->pw_name : "unknown";
}

std::string currentHost() {
    // gethostname may leave out the closing zero when it cuts a long name. The zeroed buffer and
    // the length of one less than its size keep the result terminated.
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

// qx84rctl run in the folder `cwd`.
CtlRun ctlIn(const QString& cwd, const QStringList& args) {
    // The name is encoded out here and captured by value, so the hook has nothing to do but change
    // folder. If that fails, the process leaves at once with 120 instead of going on in the wrong
    // folder.
    const QByteArray dir = QFile::encodeName(cwd);
    return qx84r::test::runCtl(args, 90s, {}, {}, false, [dir] {
        if (::chdir(dir.constData()) != 0) ::_exit(120);
    });
}

// The reason of a failed controller as backup printed it: "NAME  failed  REASON".
std::string failureReason(const QByteArray& out, const std::string& name, std::size_t width) {
    for (const std::string& line : lines(out)) {
        // Names are padded to the width of the column: "c" with width 1 gets no space and the head
        // is "c  failed  ", while width 3 would put two more spaces after the name. The width must
        // not be less than the name's length, or the unsigned subtraction wraps round.
        std::string head = name;
        head.append(width - name.size(), ' ');
        head += "  failed  ";
        if (line.rfind(head, 0) == 0) return line.substr(head.size());
    }
    // No such line gives an empty reason, which the caller has to check before it builds an
    // expected message from it.
    return {};
}

}  // namespace

// Runs 1, 2 and 4 commit, runs 3 and 5 do not. In the lists read from git log afterwards, newest
// first, index 0 is therefore run 4, index 1 is run 2 and index 2 is run 1.
TEST_F(History, EveryRunThatChangedAFileIsOneCommitThatGitReads) {
    // POSIX zones count the offset westwards, so JST-9 is nine hours ahead of UTC and the dates
    // must end in +09:00.
    const LocalZone zone("JST-9");
    const QString hist = path(QStringLiteral("hist"));  // made by the first run
    // tableA and tableB stay the test's own record of what the simulators hold: an edit is made
    // here first and then sent with applyTo, so the two must not drift apart.
    ChannelTable tableA = sampleTable(SpeedUnit::Code, 1);
    ChannelTable tableB = sampleTable(SpeedUnit::Code, 2);
    auto simA = simulator("a", tableA);
    auto simB = simulator("b", tableB);
    auto simC = simulator("c", sampleTable(SpeedUnit::Code, 3));
    // c is reached through a real ser2net when there is one.
    std::unique_ptr<Ser2netHarness> server;
    if (Ser2netHarness::unavailableReason().empty())
        server = std::make_unique<Ser2netHarness>(simC->port(), Ser2netHarness::Accepter::Rfc2217);
    const std::string portC = server ? server->url() : simC->port();
    const QStringList backup{
        "backup",       "--history", hist, q("a=" + simA->port()), q("b=" + simB->port()),
        q("c=" + portC)};
    // The user name stands twice, as the name and as the mailbox: user op on host shop gives "op
    // <op@shop>". The same text is expected for author and committer, and again in the output of
    // the history command.
    const std::string author = currentUser() + " <" + currentUser() + "@" + currentHost() + ">";

    std::string first;
    {
        SCOPED_TRACE("run 1: the first version of every controller");
        const CtlRun r = ctl(backup);
        ASSERT_TRUE(r.finished);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        const auto out = lines(r.out);
        // One line for each of the three controllers, then the history line at index 3.
        ASSERT_EQ(out.size(), 4u) << r.out.toStdString();
        // The id is taken from git and not from the output, so the seven digits printed are
        // checked against the commit that is really there.
        first = gitOut(hist, {"rev-parse", "HEAD"}).trimmed().toStdString();
        EXPECT_EQ(out[3],
                  "history: " + first.substr(0, 7) + " backup: 3 changed, 0 unchanged, 0 failed");
        EXPECT_EQ(commitMessage(hist, QStringLiteral("HEAD")),
                  "backup: 3 changed, 0 unchanged, 0 failed\n\n"
                  "a: first version\nb: first version\nc: first version\n");
        EXPECT_EQ(gitOut(hist, {"symbolic-ref", "HEAD"}), "refs/heads/main\n");
        EXPECT_EQ(gitOut(hist, {"log", "--format=%an <%ae>|%cn <%ce>"}).toStdString(),
                  author + "|" + author + "\n");
        EXPECT_EQ(gitOut(hist, {"ls-tree", "--name-only", "HEAD"}),
                  ".gitattributes\na.txt\nb.txt\nc.txt\n");
        // The line ends on both sides ask for a whole line, and for something standing before it
        // in the file.
        EXPECT_TRUE(gitOut(hist, {"show", "HEAD:.gitattributes"}).contains("\n*.txt diff=qx84r\n"));
        // x.txt does not exist: git decides attributes by pattern alone, so this shows that the
        // rule will also hold for controllers added later.
        EXPECT_EQ(gitOut(hist, {"check-attr", "diff", "--", "x.txt"}), "x.txt: diff: qx84r\n");
        // The committed files are the saved ones, byte for byte (CR LF kept).
        EXPECT_EQ(gitOut(hist, {"show", "HEAD:b.txt"}),
                  QByteArray::fromStdString(ParameterFile::encode(tableB)));
        // With the check before it, this ties three copies together: the table the simulator was
        // loaded with, the committed file and the one in the work tree.
        EXPECT_EQ(gitOut(hist, {"show", "HEAD:b.txt"}), fileBytes(hist + "/b.txt"));
        // The index follows the commit: nothing staged, nothing modified.
        EXPECT_EQ(gitOut(hist, {"status", "--porcelain"}), "");
        expectSound(hist);
    }
    {
        SCOPED_TRACE("run 2: one cell changed on one controller");
        // The message expected below names 89 as the old value. Should the sample table change,
        // the test stops here and not at a puzzling difference in the message.
        ASSERT_EQ(tableB.cell(F::Jog, 9), "89");
        tableB.setCell(F::Jog, 9, "5A");
        applyTo(simB->port(), tableB);
        const CtlRun r = ctl(backup);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const std::string id = gitOut(hist, {"rev-parse", "HEAD"}).trimmed().toStdString();
        EXPECT_EQ(lines(r.out).back(),
                  "history: " + id.substr(0, 7) + " backup: 1 changed, 2 unchanged, 0 failed");
        EXPECT_EQ(commitMessage(hist, QStringLiteral("HEAD")),
                  "backup: 1 changed, 2 unchanged, 0 failed\n\nb: CH9 Jog 89 -> 5A\n");
        // The parent is the commit of run 1, so the second run extended the history and did not
        // start or rewrite one.
        EXPECT_EQ(gitOut(hist, {"rev-parse", "HEAD^"}).trimmed().toStdString(), first);
        EXPECT_EQ(gitOut(hist, {"diff", "--name-only", "HEAD^", "HEAD"}), "b.txt\n");
        EXPECT_EQ(gitOut(hist, {"status", "--porcelain"}), "");
    }
    {
        SCOPED_TRACE("run 3: nothing changed, no commit");
        const CtlRun r = ctl(backup);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(lines(r.out).back(), "history: nothing changed, no commit");
        EXPECT_EQ(gitOut(hist, {"rev-list", "--count", "HEAD"}), "2\n");
    }
    // Read while c still answers; run 4 has to leave exactly these bytes in place when c has gone.
    const QByteArray lastGoodC = fileBytes(hist + "/c.txt");
    {
        SCOPED_TRACE("run 4: two cells changed on a, c failed");
        ASSERT_EQ(tableA.cell(F::Position, 0), "+0100000");
        ASSERT_EQ(tableA.cell(F::Rate, 3), "10");
        tableA.setCell(F::Position, 0, "-0000005");
        tableA.setCell(F::Rate, 3, "1F");
        applyTo(simA->port(), tableA);
        // c's terminal server is gone (or, without ser2net, its port).
        QStringList args = backup;
        // Either way c cannot be reached. With ser2net the URL stays the same and its server is
        // killed; without it the last argument, which is c's, is changed to a path that does not
        // exist.
        if (server)
            server->kill();
        else
            args.last() = QStringLiteral("c=") + path(QStringLiteral("no-such-port"));
        const CtlRun r = ctl(args);
        ASSERT_TRUE(r.finished);
        // One failed controller makes the exit code 1 even though the change on a is committed.
        EXPECT_EQ(r.exitCode, 1);
        ASSERT_EQ(r.errLines().size(), 1) << r.err.toStdString();
        EXPECT_EQ(r.errLines()[0], "qx84rctl: backup: 1 of 3 controllers failed (listed above)");
        // The wording depends on how c was made unreachable, so it is taken from the output and
        // then expected, word for word, in the commit message. The width is 1 because all three
        // names are one letter long.
        const std::string reason = failureReason(r.out, "c", 1);
        ASSERT_FALSE(reason.empty()) << r.out.toStdString();
        // The unchanged b is only counted in the subject and gets no line; a gets one line for
        // each changed cell.
        EXPECT_EQ(commitMessage(hist, QStringLiteral("HEAD")),
                  "backup: 1 changed, 1 unchanged, 1 failed\n\n"
                  "a: CH0 Position +0100000 -> -0000005\n"
                  "a: CH3 Rate 10 -> 1F\n"
                  "c: failed: " +
                      reason + "\n");
        // c keeps its last good file, in the work tree and in the commit.
        EXPECT_EQ(fileBytes(hist + "/c.txt"), lastGoodC);
        EXPECT_EQ(gitOut(hist, {"show", "HEAD:c.txt"}), lastGoodC);
        EXPECT_EQ(gitOut(hist, {"diff", "--name-only", "HEAD^", "HEAD"}), "a.txt\n");
        EXPECT_EQ(gitOut(hist, {"status", "--porcelain"}), "");
    }
    {
        SCOPED_TRACE("run 5: a failure alone changes nothing: no commit");
        // Controller b is not named in this run, and that does not count as its removal: the
        // history stays at the three commits of runs 1, 2 and 4.
        const CtlRun r =
            ctl({"backup", "--timeout", "300", "--history", hist, q("a=" + simA->port()),
                 QStringLiteral("c=") + path(QStringLiteral("no-such-port"))});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(lines(r.out).back(), "history: nothing changed, no commit");
        EXPECT_EQ(gitOut(hist, {"rev-list", "--count", "HEAD"}), "3\n");
    }
    expectSound(hist);

    const QStringList ids = QString::fromUtf8(gitOut(hist, {"log", "--format=%H"}))
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The same log in the same order as the ids, so one index means one commit in both lists. The
    // -local form makes git use the zone set at the top of the test.
    const QStringList dates =
        QString::fromUtf8(gitOut(hist, {"log", "--date=iso-strict-local", "--format=%ad"}))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(ids.size(), 3);
    ASSERT_EQ(dates.size(), 3);
    ASSERT_TRUE(dates[0].endsWith(QLatin1String("+09:00"))) << dates[0].toStdString();
    {
        SCOPED_TRACE("history a: newest first, the cells of each commit");
        const CtlRun r = ctl({"history", "--history", hist, "a"});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        // Builds the heading of an entry: seven digits of the id, the date, the author and the
        // subject, with two spaces between them.
        const auto head = [&](int i, const char* subject) {
            return ids[i].left(7).toStdString() + "  " + dates[i].toStdString() + "  " + author +
                   "  " + subject;
        };
        // Index 1 is missing because run 2 changed only b. An empty line parts the two entries,
        // and the failure of c in run 4 is not told among the cells of a.
        EXPECT_EQ(lines(r.out), (std::vector<std::string>{
                                    head(0, "backup: 1 changed, 1 unchanged, 1 failed"),
                                    "  CH0 Position +0100000 -> -0000005",
                                    "  CH3 Rate 10 -> 1F",
                                    "",
                                    head(2, "backup: 3 changed, 0 unchanged, 0 failed"),
                                    "  first version",
                                }));
    }
    {
        SCOPED_TRACE("history b --json, from inside the history without --history");
        const CtlRun r = ctlIn(hist, {"history", "b", "--json"});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(r.out, &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << r.out.toStdString();
        EXPECT_EQ(doc.object().value("controller").toString(), "b");
        const QJsonArray commits = doc.object().value("commits").toArray();
        ASSERT_EQ(commits.size(), 2) << r.out.toStdString();
        const QJsonObject changed = commits[0].toObject();
        // The JSON holds the whole id, where the text form cuts it to seven digits. Run 4 did not
        // touch b.txt, so the newest entry for b is index 1.
        EXPECT_EQ(changed.value("id").toString(), ids[1]);
        EXPECT_EQ(changed.value("date").toString(), dates[1]);
        EXPECT_EQ(changed.value("author").toString(), q(author));
        EXPECT_EQ(changed.value("subject").toString(), "backup: 1 changed, 2 unchanged, 0 failed");
        EXPECT_EQ(changed.value("change").toString(), "changed");
        const QJsonArray cells = changed.value("cells").toArray();
        ASSERT_EQ(cells.size(), 1);
        // The channel is a number, while the values before and after stay strings, as 5A could not
        // be a JSON number.
        EXPECT_EQ(
            cells[0].toObject(),
            (QJsonObject{{"channel", 9}, {"field", "Jog"}, {"before", "89"}, {"after", "5A"}}));
        const QJsonObject added = commits[1].toObject();
        EXPECT_EQ(added.value("id").toString(), ids[2]);
        EXPECT_EQ(added.value("change").toString(), "added");
        // A first version has nothing to be compared with, so the list of cells is there but
        // empty.
        EXPECT_TRUE(added.value("cells").toArray().isEmpty());
    }
    {
        SCOPED_TRACE("history of a controller the history does not hold");
        const CtlRun r = ctl({"history", "--history", hist, "lathe-7"});
        // The code is 1 and not the 2 of the next test's refusals: the folder is a proper history
        // that merely holds nothing under this name.
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_EQ(r.err.toStdString(), "qx84rctl: no history of lathe-7 in " + hist.toStdString() +
                                           ": no commit holds lathe-7.txt\n");
    }
    {
        SCOPED_TRACE("git log -p shows tables through qx84rctl show");
        // The qx84r in the key is the driver that .gitattributes names for *.txt. Git runs the
        // command with a file name added, so qx84rctl has to be found on the PATH that git gets
        // here.
        gitOut(hist, {"config", "diff.qx84r.textconv", "qx84rctl show"});
        // The limit of one commit applies after the path, so this is run 2 and not the newer run
        // 4. Twenty lines of context bring unchanged lines such as the speed unit into the output,
        // marked by a leading space.
        const QByteArray log =
            gitOut(hist, {"log", "-p", "-U20", "-1", "--format=%s", "--", "b.txt"});
        EXPECT_TRUE(log.contains("\n Speed unit: Code\n")) << log.toStdString();
        EXPECT_TRUE(log.contains("\n      Position  Forward DGLS")) << log.toStdString();
        // The row of CH9 before and after; no parameter file line.
        const QRegularExpression before(QStringLiteral("\n-CH9 .* 89 "));
        // The dot does not match a line end, so CH9 and 5A have to stand in the same added row.
        const QRegularExpression after(QStringLiteral("\n\\+CH9 .* 5A "));
        EXPECT_TRUE(before.match(QString::fromUtf8(log)).hasMatch()) << log.toStdString();
        EXPECT_TRUE(after.match(QString::fromUtf8(log)).hasMatch()) << log.toStdString();
        EXPECT_FALSE(log.contains("COD")) << log.toStdString();
    }
}

// One simulator serves all cases. A refusal must name its reason in a single error line, print
// nothing else and leave the folder's entries as they were.
TEST_F(History, FoldersThatAreNoHistoryAreRefusedBeforeAnythingIsSent) {
    SimHarness sim;
    const QString port = q(sim.port());
    // The folders, made fresh for each case.
    const auto make = [&](const QString& name, const std::function<void(const QString&)>& fill) {
        const QString dir = path(name);
        fill(dir);
        return dir;
    };
    const auto writeFile = [](const QString& file) {
        QFile f(file);
        // ASSERT_TRUE returns only from the function it stands in, here the lambda; the test goes
        // on, already marked as failed.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("notes\n");
    };
    // A history as backup would take it, made by git, then `move` run in it.
    const auto makeHistoryByHand = [](const QString& d, const QStringList& move) {
        QDir().mkpath(d);
        gitOut(d, {"init", "-q", "-b", "main"});
        QFile f(d + "/.gitattributes");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("*.txt diff=qx84r\n");
        // QFile buffers what is written, so the file has to be closed before git add reads it.
        f.close();
        gitOut(d, {"add", ".gitattributes"});
        // The identity is given on the command line, as the commit must not depend on one being
        // configured on the machine.
        gitOut(d, {"-c", "user.name=x", "-c", "user.email=x@y", "commit", "-qm", "start"});
        gitOut(d, move);
    };
    struct Case {
        const char* name;
        std::function<void(const QString&)> fill;  // makes DIR
        QStringList args;                          // DIR and PORT replaced
        int exitCode;
        // Only a part of the error line, so a case may leave out its beginning or end. DIR is
        // replaced here just as in the arguments.
        const char* message;
    };
    const Case cases[] = {
        {"a file",
         [&](const QString& d) { writeFile(d); },
         {"backup", "--history", "DIR", "a=PORT"},
         2,
         "could not use DIR as the backup history: it is not a folder; nothing was sent"},
        {"a folder with files and no repository",
         [&](const QString& d) {
             QDir().mkpath(d);
             writeFile(d + "/notes.txt");
         },
         {"backup", "--history", "DIR", "a=PORT"},
         2,
         "could not use DIR as the backup history: it holds files but no git repository; give a "
         "new or empty folder, or the folder of an earlier backup --history; nothing was sent"},
        {"a repository that backup did not make",
         [&](const QString& d) {
             QDir().mkpath(d);
             gitOut(d, {"init", "-q"});
             writeFile(d + "/notes.txt");
             gitOut(d, {"add", "notes.txt"});
             // This repository has a commit, but no .gitattributes in it, and that is what the
             // refusal names.
             gitOut(d, {"-c", "user.name=x", "-c", "user.email=x@y", "commit", "-qm", "notes"});
         },
         {"backup", "--history", "DIR", "a=PORT"},
         2,
         "could not use DIR as the backup history: it is a git repository that backup --history "
         "did not make (its last commit has no .gitattributes with diff=qx84r); give a new or "
         "empty folder; nothing was sent"},
        {"a bare repository",
         [&](const QString& d) {
             QDir().mkpath(d);
             gitOut(d, {"init", "-q", "--bare"});
         },
         {"backup", "--history", "DIR", "a=PORT"},
         2,
         "could not use DIR as the backup history: it is a bare git repository; give a new or "
         "empty folder; nothing was sent"},
        {"the .git folder of a history",
         [&](const QString& d) {
             QDir().mkpath(d);
             // A fresh repository would be taken, as shown further down; what is refused here is
             // the path, which points inside it.
             gitOut(d, {"init", "-q"});
         },
         {"backup", "--history", "DIR/.git", "a=PORT"},
         2,
         "it is not the top folder of its git repository"},
        {"a history with another branch checked out",
         [&](const QString& d) {
             // The branch other starts at the very commit main is on, so the contents are in order
             // and the branch alone causes the refusal.
             makeHistoryByHand(d, {"checkout", "-q", "-b", "other"});
         },
         {"backup", "--history", "DIR", "a=PORT"},
         2,
         "DIR has the branch other checked out; the backups go on main: git -C DIR checkout "
         "main\n"},
        {"a history with a detached HEAD",
         [&](const QString& d) {
             makeHistoryByHand(d, {"checkout", "-q", "--detach"});
         },
         {"backup", "--history", "DIR", "a=PORT"},
         2,
         " (on no branch) checked out; the backups go on main: git -C DIR checkout main\n"},
        {"--to with --history",
         [&](const QString& d) { QDir().mkpath(d); },
         {"backup", "--to", "DIR", "--history", "DIR", "a=PORT"},
         2,
         "--to and --history exclude each other"},
        {"empty --history",
         [&](const QString& d) { QDir().mkpath(d); },
         {"backup", "--history", "", "a=PORT"},
         2,
         "--history needs a directory"},
        {"history of a folder that is not one",
         [&](const QString& d) {
             QDir().mkpath(d);
             writeFile(d + "/a.txt");
         },
         {"history", "--history", "DIR", "a"},
         2,
         "DIR is not a backup history: it holds no git repository"},
        {"history of a name that is no file name",
         [&](const QString& d) { QDir().mkpath(d); },
         {"history", "--history", "DIR", "../a"},
         2,
         "the name \"../a\" is not a plain file name"},
        {"history without a name",
         [&](const QString& d) { QDir().mkpath(d); },
         {"history", "--history", "DIR"},
         2,
         "history needs one controller NAME, got 0 arguments"},
        {"--history with another command",
         [&](const QString& d) { QDir().mkpath(d); },
         {"--port", "PORT", "read", "--history", "DIR"},
         2,
         "--history does not apply to read"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter gives every case a folder name of its own, case1, case2 and so on, so none
        // meets what another left.
        const QString dir = make(QStringLiteral("case%1").arg(++n), c.fill);
        // Hidden entries are listed too, or a newly made .git would go unnoticed. For the case
        // where DIR is a plain file, the list is empty both times.
        const QStringList before = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden);
        QStringList args;
        // Each argument is copied because replace works in place and the cases are const. "a=PORT"
        // becomes a= followed by the simulator's port, and "DIR/.git" keeps its ending.
        for (QString a : c.args)
            args << a.replace(QLatin1String("PORT"), port).replace(QLatin1String("DIR"), dir);
        const CtlRun r = ctl(args);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        ASSERT_EQ(r.errLines().size(), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(
            QString::fromUtf8(c.message).replace(QLatin1String("DIR"), dir).toUtf8()))
            << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        // Nothing was made in the folder.
        EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden), before);
    }
    {
        SCOPED_TRACE("history without --history outside a history");
        const QString dir =
            make(QStringLiteral("plain"), [](const QString& d) { QDir().mkpath(d); });
        const CtlRun r = ctlIn(dir, {"history", "a"});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err,
                  "qx84rctl: the current folder is not a backup history; give the folder of "
                  "backup --history with --history DIR\n");
    }
    {
        // This has to stand after the last refused run and before the first accepted one, since
        // the backups below do talk to this simulator.
        const auto sent = sim.receivedBeforeMark(10s);
        ASSERT_TRUE(sent);
        EXPECT_EQ(*sent, std::vector<std::string>{});
    }

    {
        SCOPED_TRACE("an empty folder, and one that git init made, are taken");
        for (const bool init : {false, true}) {
            const QString dir = make(init ? QStringLiteral("inited") : QStringLiteral("empty"),
                                     [&](const QString& d) {
                                         QDir().mkpath(d);
                                         if (init) gitOut(d, {"init", "-q"});
                                     });
            const CtlRun r = ctl({"backup", "--history", dir, "a=" + port});
            ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
            EXPECT_EQ(gitOut(dir, {"ls-tree", "--name-only", "HEAD"}), ".gitattributes\na.txt\n");
            // git init's branch is master here: the backups went on main.
            EXPECT_EQ(gitOut(dir, {"symbolic-ref", "HEAD"}), "refs/heads/main\n");
            // A branch without a commit has no ref, so nothing is left of the one git init chose,
            // and main is the only branch listed.
            EXPECT_EQ(gitOut(dir, {"branch", "--format=%(refname)"}), "refs/heads/main\n");
            expectSound(dir);
        }
    }
    {
        SCOPED_TRACE("back on main, the backups extend main");
        const QString dir = path(QStringLiteral("offmain"));
        makeHistoryByHand(dir, {"checkout", "-q", "-b", "other"});
        const QByteArray start = gitOut(dir, {"rev-parse", "main"});
        // Refused while other is checked out, and without a commit: otherwise the parent of main,
        // compared below, would no longer be the start commit.
        ASSERT_EQ(ctl({"backup", "--history", dir, "a=" + port}).exitCode, 2);
        gitOut(dir, {"checkout", "-q", "main"});
        const CtlRun r = ctl({"backup", "--history", dir, "a=" + port});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(gitOut(dir, {"rev-parse", "main^"}), start);
        // The backup moved main by one commit and left other where it was.
        EXPECT_EQ(gitOut(dir, {"rev-parse", "other"}), start);
        EXPECT_EQ(gitOut(dir, {"ls-tree", "--name-only", "main"}), ".gitattributes\na.txt\n");
        expectSound(dir);
    }
}
