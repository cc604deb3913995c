// What the journal of writes says of the read-back of write --verify and
// apply, end to end: the built tool against the simulator on a
// pseudo-terminal, the journal in a temporary folder named by QX84R_JOURNAL.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <map>

#include "CtlRun.h"
#include "JournalFixture.h"
#include "SimHarness.h"
#include "TraceLines.h"
#include "WholeFile.h"

using namespace qx84r;
using namespace std::chrono_literals;
using qx84r::test::CliJournal;
using qx84r::test::ctl;
using qx84r::test::CtlRun;
using qx84r::test::fileBytes;
using qx84r::test::linesOf;
using qx84r::test::q;
using qx84r::test::sampleTable;
using qx84r::test::SimHarness;
using F = ParameterField;

namespace {

// The entry's cell of `field` on `channel`; an empty object when it is not listed.
QJsonObject cellOf(const QJsonObject& entry, F field, int channel) {
    for (const auto& value : entry.value("cells").toArray()) {
        const QJsonObject cell = value.toObject();
        if (cell.value("field").toString() == q(std::string(fieldName(field))) &&
            cell.value("channel").toInt() == channel)
            return cell;
    }
    return {};
}

// How many of the entry's cells have each check.
std::map<QString, int> checkCounts(const QJsonObject& entry) {
    std::map<QString, int> counts;
    for (const auto& value : entry.value("cells").toArray())
        ++counts[value.toObject().value("check").toString()];
    return counts;
}

}  // namespace

// apply reads its cells back: each cell of its entry says what that showed,
// and the outcome is "done" only when every cell was confirmed. The
// simulator ignores a write, answers junk or falls silent during the
// read-back, or hangs up during it or during the write.
TEST_F(CliJournal, AnApplyRecordsWhatItsReadBackShowedOfEachCell) {
    const ChannelTable held = sampleTable(SpeedUnit::Code, 7);
    ChannelTable wanted = held;
    wanted.setCell(F::Position, 5, "+0123456");
    wanted.setCell(F::Rate, 3, held.cell(F::Rate, 3) == "1F" ? "2E" : "1F");
    wanted.setCell(F::Jog, 1, held.cell(F::Jog, 1) == "AB" ? "BA" : "AB");
    const QString heldFile = save("held.txt", held);
    const QString wantedFile = save("wanted.txt", wanted);
    // The read before: 304 lines, 272 replies. The write: CH5 Position (3
    // lines), CH3 Rate, CH1 Jog. The read-back: S1R S1R and the Position's
    // 3 replies, then Rate, then Jog.
    struct Case {
        const char* name;
        std::vector<std::string> simArgs;
        int exitCode;
        const char* outcome;
        int sent;                         // -1: 3 or 4
        std::vector<std::string> checks;  // Position, Rate, Jog; "" not listed, "-" either
    };
    const Case cases[] = {
        {"every cell taken", {}, 0, "done", 5, {"confirmed", "confirmed", "confirmed"}},
        {"the Rate's write ignored",
         {"--ignore-writes", "S53C"},
         3,
         "unconfirmed",
         5,
         {"confirmed", "not taken", "confirmed"}},
        {"junk from the Rate's read-back on",
         {"--garble-after", "275"},
         1,
         "unconfirmed",
         5,
         {"confirmed", "not read back", "not read back"}},
        {"silence from the Rate's read-back on",
         {"--silent-after", "275"},
         1,
         "unconfirmed",
         5,
         {"confirmed", "not read back", "not read back"}},
        // The simulator hangs up as the line arrives, unanswered: here CH3 Rate's read.
        {"a hang-up at the Rate's read-back",
         {"--hangup-after", "315"},
         1,
         "unconfirmed",
         5,
         {"confirmed", "not read back", "not read back"}},
        // Here the Position's third byte; whether the Rate's write still
        // goes out before the loss shows depends on the moment.
        {"a hang-up during the Position's write",
         {"--hangup-after", "307"},
         1,
         "failed",
         -1,
         {"not read back", "-", "-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setJournal(file((std::string(c.name) + ".jsonl").c_str()));
        std::vector<std::string> args{"--no-pacing", "--load", heldFile.toStdString()};
        args.insert(args.end(), c.simArgs.begin(), c.simArgs.end());
        SimHarness sim(args);
        const CtlRun r = ctl({"--port", q(sim.port()), "--timeout", "300", "apply", wantedFile});
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        const auto all = entries();
        ASSERT_EQ(all.size(), 1u);
        const QJsonObject& e = all.front();
        EXPECT_EQ(e.value("outcome").toString(), c.outcome);
        if (c.sent >= 0) {
            EXPECT_EQ(e.value("sent").toInt(), c.sent);
        } else {
            EXPECT_GE(e.value("sent").toInt(), 3);
            EXPECT_LE(e.value("sent").toInt(), 4);
        }
        const F fields[] = {F::Position, F::Rate, F::Jog};
        const int channels[] = {5, 3, 1};
        for (int i = 0; i < 3; ++i) {
            const QJsonObject cell = cellOf(e, fields[i], channels[i]);
            SCOPED_TRACE(cellLabel(fields[i], channels[i]));
            const QString check = cell.value("check").toString();
            if (c.checks[static_cast<size_t>(i)] == "-")
                EXPECT_TRUE(check.isEmpty() || check == "not read back") << check.toStdString();
            else
                EXPECT_EQ(check, q(c.checks[static_cast<size_t>(i)]));
            // What the controller holds, where it was read and differs: here
            // the value from before, as the write was ignored.
            if (c.checks[static_cast<size_t>(i)] == "not taken")
                EXPECT_EQ(cell.value("holds").toString(), q(held.cell(fields[i], channels[i])));
            else
                EXPECT_FALSE(cell.contains("holds"));
        }
    }

    // The table says the same: the cell not taken first, with what the
    // controller holds.
    setJournal(file("the Rate's write ignored.jsonl"));
    const CtlRun shown = ctl({"journal"});
    EXPECT_EQ(shown.exitCode, 0) << shown.err.toStdString();
    const QList<QByteArray> table = linesOf(shown.out);
    ASSERT_EQ(table.size(), 2) << shown.out.toStdString();
    const QByteArray rate = QByteArray::fromStdString(held.cell(F::Rate, 3));
    EXPECT_EQ(table[1].mid(table[0].indexOf("OUTCOME"), 11), "unconfirmed");
    EXPECT_TRUE(table[1].endsWith(
        "CH3 Rate " + rate + "->" + QByteArray::fromStdString(wanted.cell(F::Rate, 3)) +
        " (not taken: holds " + rate + "), CH5 Position " +
        QByteArray::fromStdString(held.cell(F::Position, 5)) + "->+0123456 (confirmed), CH1 Jog " +
        QByteArray::fromStdString(held.cell(F::Jog, 1)) + "->" +
        QByteArray::fromStdString(wanted.cell(F::Jog, 1)) + " (confirmed)"))
        << table[1].toStdString();
}

// write reads nothing back: its entry says "sent", never "done" or
// "confirmed", also when the controller took nothing. With --verify it
// records what the read showed.
TEST_F(CliJournal, AWriteSaysSentWithoutVerifyAndWhatItsVerifyShowedWithIt) {
    const ChannelTable held = sampleTable(SpeedUnit::Code, 5);
    ChannelTable table = sampleTable(SpeedUnit::Code, 6);
    table.setCell(F::Rate, 3, held.cell(F::Rate, 3) == "1F" ? "2E" : "1F");
    const QString heldFile = save("held.txt", held);
    const QString path = save("t.txt", table);
    struct Case {
        const char* name;
        bool verify;
        std::vector<std::string> simArgs;
        int exitCode;
        const char* outcome;
        std::map<QString, int> checks;
        const char* rate;  // CH3 Rate's check
    };
    const Case cases[] = {
        {"no verify, every write ignored",
         false,
         {"--ignore-writes", "S"},
         0,
         "sent",
         {{"sent", 176}},
         "sent"},
        {"verify, every cell taken", true, {}, 0, "done", {{"confirmed", 176}}, "confirmed"},
        {"verify, the Rate's write ignored",
         true,
         {"--ignore-writes", "S53C"},
         3,
         "unconfirmed",
         {{"confirmed", 175}, {"not taken", 1}},
         "not taken"},
        // 100 replies: the 16 Positions, the 16 Forward DGLS and CH0's
        // Backward DGLS (99), then junk.
        {"verify, junk after 100 replies",
         true,
         {"--garble-after", "100"},
         1,
         "unconfirmed",
         {{"confirmed", 33}, {"not read back", 143}},
         "not read back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setJournal(file((std::string(c.name) + ".jsonl").c_str()));
        std::vector<std::string> args{"--no-pacing", "--load", heldFile.toStdString()};
        args.insert(args.end(), c.simArgs.begin(), c.simArgs.end());
        SimHarness sim(args);
        QStringList ctlArgs{"--port", q(sim.port()), "--timeout", "300", "write", path};
        if (c.verify) ctlArgs << "--verify";
        const CtlRun r = ctl(ctlArgs);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        const auto all = entries();
        ASSERT_EQ(all.size(), 1u);
        const QJsonObject& e = all.front();
        EXPECT_EQ(e.value("outcome").toString(), c.outcome);
        EXPECT_EQ(e.value("sent").toInt(), 272);
        EXPECT_EQ(checkCounts(e), c.checks);
        const QJsonObject rate = cellOf(e, F::Rate, 3);
        EXPECT_EQ(rate.value("check").toString(), c.rate);
        EXPECT_EQ(rate.value("holds").toString(),
                  std::string(c.rate) == "not taken" ? q(held.cell(F::Rate, 3)) : QString());
    }
}

// The table tells confirmed from sent, and a line as the journal held it
// before cells had checks shows as it always did, next to new ones. The
// cells not confirmed come first; those beyond the first three are counted.
TEST_F(CliJournal, TheTableTellsSentFromConfirmedAndShowsOlderLinesAsBefore) {
    // As written before checks were kept: "done" once every command went out.
    const QByteArray old =
        R"({"time":"2026-12-13T09:00:00.000Z","user":"ana","host":"lab","program":"qx84r","version":"0.1.0","port":"/dev/ttyUSB0","unit":"Code","kind":"changes","outcome":"done","sent":2,"total":2,"cells":[{"channel":3,"field":"Rate","before":"4D","after":"1F"},{"channel":0,"field":"ForwardDgls","before":null,"after":"+0000005","partial":true}]})";
    const QByteArray unconfirmed =
        R"({"time":"2026-12-14T10:00:00.000Z","user":"ana","host":"lab","program":"qx84r","version":"0.2.0","port":"/dev/ttyUSB0","unit":"Code","kind":"changes","outcome":"unconfirmed","sent":5,"total":5,"cells":[{"channel":5,"field":"Position","before":"+0000001","after":"+0123456","check":"confirmed"},{"channel":3,"field":"Rate","before":"4D","after":"1F","check":"not taken","holds":"4D"},{"channel":1,"field":"Jog","before":"00","after":"AB","check":"not read back"}]})";
    const QByteArray sent =
        R"({"time":"2026-12-14T11:00:00.000Z","user":"ana","host":"lab","program":"qx84rctl","version":"0.2.0","port":"/dev/ttyUSB0","unit":"Code","kind":"full","outcome":"failed","sent":4,"total":272,"cells":[{"channel":0,"field":"Position","before":null,"after":"+0000001","check":"sent"},{"channel":1,"field":"Position","before":null,"after":"+0000002","partial":true,"check":"sent"}]})";
    // Seven cells, five not confirmed: two of them beyond the first three.
    QByteArray many =
        R"({"time":"2026-12-14T12:00:00.000Z","user":"ana","host":"lab","program":"qx84rctl","version":"0.2.0","port":"/dev/ttyUSB0","unit":"Code","kind":"changes","outcome":"unconfirmed","sent":7,"total":7,"cells":[)";
    const char* checks[] = {"confirmed",     "not read back", "confirmed",    "not taken",
                            "not read back", "not read back", "not read back"};
    for (int ch = 0; ch < 7; ++ch) {
        if (ch > 0) many += ',';
        many += R"({"channel":)" + QByteArray::number(ch) +
                R"(,"field":"Jog","before":"00","after":"0)" + QByteArray::number(ch + 1) +
                R"(","check":")" + checks[ch] + '"';
        if (std::string(checks[ch]) == "not taken") many += R"(,"holds":"00")";
        many += '}';
    }
    many += "]}";
    QFile f(journal_);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(old + "\n" + unconfirmed + "\n" + sent + "\n" + many + "\n");
    f.close();

    const CtlRun r = ctl({"journal"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    const QList<QByteArray> table = linesOf(r.out);
    ASSERT_EQ(table.size(), 5) << r.out.toStdString();
    const qsizetype outcome = table[0].indexOf("OUTCOME");
    const qsizetype cells = table[0].indexOf("CELLS");
    const struct {
        QByteArray outcome;
        QByteArray cells;
    } rows[] = {
        {"done", "CH3 Rate 4D->1F, CH0 ForwardDgls ->+0000005 (partial)"},
        {"unconfirmed",
         "CH3 Rate 4D->1F (not taken: holds 4D), CH1 Jog 00->AB (not read back), CH5 Position "
         "+0000001->+0123456 (confirmed)"},
        {"failed", "CH0 Position ->+0000001 (sent), CH1 Position ->+0000002 (partial, sent)"},
        {"unconfirmed",
         "CH1 Jog 00->02 (not read back), CH3 Jog 00->04 (not taken: holds 00), CH4 Jog 00->05 "
         "(not read back), +4 more (2 not confirmed)"},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const QByteArray& row = table[i + 1];
        EXPECT_EQ(row.mid(outcome, rows[i].outcome.size() + 1), rows[i].outcome + ' ');
        EXPECT_EQ(row.mid(cells), rows[i].cells);
    }
    // --json passes every line through as it stands.
    const CtlRun json = ctl({"journal", "--json"});
    EXPECT_EQ(json.out, old + "\n" + unconfirmed + "\n" + sent + "\n" + many + "\n");
}
