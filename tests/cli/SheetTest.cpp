// qx84rctl sheet: the parameter sheet as a PDF, from a file or a fresh read
// of an inventory's controller (a simulator on a pseudo-terminal), read
// back as text with pdftotext.
#include <gtest/gtest.h>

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
#include "PdfText.h"
#include "SimHarness.h"
#include "files/ParameterFile.h"
#include "io/ParameterFileIO.h"

using namespace qx84r;
using namespace std::chrono_literals;
using qx84r::test::ctl;
using qx84r::test::CtlRun;
using qx84r::test::expectedReadLines;
using qx84r::test::hasTextLine;
using qx84r::test::q;
using qx84r::test::sampleTable;
using qx84r::test::SimHarness;
using qx84r::test::textWords;

namespace {

// The inner call is fully qualified because this helper has the same name and would hide the one
// it wraps. A PDF that cannot be read is recorded as a failure with its reason, and the empty text
// returned lets the test go on without touching an empty optional.
std::string pdfText(const QString& pdf) {
    std::string why;
    const auto text = qx84r::test::pdfText(pdf, &why);
    if (!text) ADD_FAILURE() << why;
    return text.value_or(std::string());
}

void expectEveryValue(const std::string& text, const ChannelTable& t) {
    // The helper returns a description of the mismatch, empty when the table agrees, so comparing
    // with "" puts that description in the failure message.
    EXPECT_EQ(qx84r::test::sheetTableMismatch(text, t), "");
}

// Every test gets a temporary folder of its own for inputs, inventories and PDFs. QTemporaryDir
// removes it with the fixture, so nothing passes from one test to another.
class Sheet : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(work_.isValid()); }
    QString path(const QString& name) const { return work_.filePath(name); }
    // Truncating lets a test write the same name twice, as the loop over the units does. A failed
    // ASSERT here leaves only this function: the test is marked failed but runs on.
    void write(const QString& name, const std::string& text) const {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.data(), static_cast<qint64>(text.size()));
    }
    // Starts a simulator that holds `t`. Passing `extra` replaces the default list rather than
    // adding to it, so a caller that still wants no pacing must repeat "--no-pacing".
    std::unique_ptr<SimHarness> simulator(const ChannelTable& t,
                                          std::vector<std::string> extra = {"--no-pacing"}) {
        // The counter gives each simulator a file of its own (held-1.txt, held-2.txt), so a second
        // one in the same test does not overwrite the first one's table.
        const std::string held = path(QStringLiteral("held-%1.txt").arg(++sims_)).toStdString();
        ParameterFileIO::save(held, t);
        extra.insert(extra.end(), {"--load", held});
        return std::make_unique<SimHarness>(extra);
    }
    QTemporaryDir work_;
    int sims_ = 0;
};

TEST_F(Sheet, FromAFileHoldsEveryValueTheNamesAndTheLinesToSign) {
    for (SpeedUnit unit : {SpeedUnit::Code, SpeedUnit::Pps}) {
        SCOPED_TRACE(std::string(unitName(unit)));
        // The two passes use different tables but the same file names. The second run must
        // therefore replace the PDF of the first, or the old values would fail the check.
        const ChannelTable t = sampleTable(unit, unit == SpeedUnit::Code ? 3 : 7);
        write(QStringLiteral("params.txt"), ParameterFile::encode(t));
        const QString pdf = path(QStringLiteral("sheet.pdf"));
        const CtlRun r = ctl({QStringLiteral("sheet"), path(QStringLiteral("params.txt")),
                              QStringLiteral("-o"), pdf});
        ASSERT_TRUE(r.finished);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        // A sheet that succeeds prints nothing on standard output; the PDF is its only result.
        EXPECT_TRUE(r.out.isEmpty());
        const std::string text = pdfText(pdf);
        expectEveryValue(text, t);
        EXPECT_NE(text.find("QX84R parameter sheet"), std::string::npos);
        // The header's words are looked for one at a time, so a column header that the layout
        // breaks over several lines still passes.
        for (ParameterField f : kAllFields)
            for (const std::string& w : textWords(std::string(columnHeader(f))))
                EXPECT_NE(text.find(w), std::string::npos) << w;
        EXPECT_TRUE(hasTextLine(text, {"Unit:", std::string(unitName(unit))})) << text;
        EXPECT_TRUE(hasTextLine(
            text, {"Source", "file:", path(QStringLiteral("params.txt")).toStdString()}))
            << text;
        EXPECT_TRUE(hasTextLine(text, {"Controller:", "none"})) << text;
        EXPECT_TRUE(hasTextLine(text, {"Port:", "none"})) << text;
        // Only the form is checked, as the value depends on when the test runs. The same goes for
        // the operator below, where any text that is not blank will do.
        EXPECT_TRUE(QString::fromStdString(text).contains(QRegularExpression(
            QStringLiteral("Date and time: +\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d"))))
            << text;
        EXPECT_TRUE(QString::fromStdString(text).contains(
            QRegularExpression(QStringLiteral("Operator: +\\S"))))
            << text;
        // Nothing was read: the sheet says it was compared with no controller.
        EXPECT_NE(text.find("Not compared: nothing was read from a controller for this sheet"),
                  std::string::npos)
            << text;
        // A run of at least 20 underscores is the line to sign on; the exact length is left to the
        // layout.
        EXPECT_TRUE(QString::fromStdString(text).contains(
            QRegularExpression(QStringLiteral("Signature: _{20,}"))));
        EXPECT_TRUE(QString::fromStdString(text).contains(
            QRegularExpression(QStringLiteral("Remark: _{20,}"))));
    }
}

TEST_F(Sheet, FromAControllerReadsItOnceAndListsTheGoldenFilesDifferences) {
    using F = ParameterField;
    // The golden table starts as a copy of this one and changes three cells. One of them is in the
    // ignored column, which leaves the two differences the sheet must report.
    const ChannelTable held = sampleTable(SpeedUnit::Pps, 5);
    ChannelTable golden = held;
    golden.setCell(F::Rate, 3, held.cell(F::Rate, 3) == "1F" ? "2F" : "1F");
    // The count of two rests on the sample not holding this value already. Index 10 appears on the
    // sheet as CHA.
    golden.setCell(F::Hspd, 10, "099999");
    golden.setCell(F::Position, 0, "+0000001");  // ignored by the inventory
    // Opening a file for writing does not create its folder, so this must come before the golden
    // file is written.
    ASSERT_TRUE(QDir(work_.path()).mkpath(QStringLiteral("golden")));
    write(QStringLiteral("golden/press-1.txt"), ParameterFile::encode(golden));
    auto press1 = simulator(held);
    // A second controller in the same inventory, without a golden file. It serves first to show
    // that a run for press-1 leaves it alone, and later for a sheet of its own.
    auto bare = simulator(sampleTable(SpeedUnit::Code, 2));
    // The golden path is written relative, while the sheet is expected to name the file by its
    // full path in this folder, next to the inventory.
    write(QStringLiteral("controllers.toml"),
          "[controllers.press-1]\nport = \"" + press1->port() +
              "\"\ngolden = \"golden/press-1.txt\"\nignore = [\"Position\"]\n\n"
              "[controllers.bare]\nport = \"" +
              bare->port() + "\"\n");

    const QString pdf = path(QStringLiteral("press-1.pdf"));
    const CtlRun r = ctl({QStringLiteral("sheet"), QStringLiteral("--controller"),
                          QStringLiteral("press-1"), QStringLiteral("--inventory"),
                          path(QStringLiteral("controllers.toml")), QStringLiteral("-o"), pdf});
    ASSERT_TRUE(r.finished);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // One whole read in the golden file's unit, and nothing else.
    const auto sent = press1->receivedBeforeMark(10s);
    // The optional is empty when the simulator's lines could not be had, so it has to be checked
    // before it is dereferenced.
    ASSERT_TRUE(sent);
    EXPECT_EQ(*sent, expectedReadLines(SpeedUnit::Pps));
    const auto none = bare->receivedBeforeMark(10s);
    ASSERT_TRUE(none);
    // This must be checked before the run for bare further down, which does send commands to it.
    EXPECT_EQ(*none, std::vector<std::string>{});

    const std::string text = pdfText(pdf);
    // The table must show what the controller holds, not the golden file's values, which appear
    // only in the list of differences.
    expectEveryValue(text, held);
    EXPECT_TRUE(hasTextLine(text, {"Controller:", "press-1"})) << text;
    EXPECT_TRUE(hasTextLine(text, {"Port:", press1->port()})) << text;
    EXPECT_TRUE(hasTextLine(text, {"Unit:", "PPS"})) << text;
    EXPECT_TRUE(
        hasTextLine(text, {"Source", "file:", "none:", "read", "from", "the", "controller"}))
        << text;
    EXPECT_NE(text.find("The table is what a read of the whole controller brought in"),
              std::string::npos);
    // The golden file as the inventory's reader found it.
    EXPECT_TRUE(hasTextLine(text, {"2", "cells", "differ", "from", "the", "golden", "file",
                                   path(QStringLiteral("golden/press-1.txt")).toStdString()}))
        << text;
    EXPECT_NE(text.find("Left out, as the check leaves them out: Position"), std::string::npos);
    // Each cell with the controller's value, then the golden file's.
    EXPECT_TRUE(hasTextLine(text, {"CH3", "Rate", held.cell(F::Rate, 3), golden.cell(F::Rate, 3)}))
        << text;
    EXPECT_TRUE(hasTextLine(text, {"CHA", "HSPD", held.cell(F::Hspd, 10), "099999"})) << text;
    // The whole line is looked for, since the held Position value also stands in the table itself.
    // Only the pair of values would show that an ignored cell was listed.
    EXPECT_FALSE(hasTextLine(text, {"CH0", "Position", held.cell(F::Position, 0), "+0000001"}));

    // A controller without a golden file: its sheet says so.
    const QString barePdf = path(QStringLiteral("bare.pdf"));
    // The same inventory with the other name: a missing golden file is no error, so the sheet is
    // still made and the exit status is 0.
    const CtlRun b = ctl({QStringLiteral("sheet"), QStringLiteral("--controller"),
                          QStringLiteral("bare"), QStringLiteral("--inventory"),
                          path(QStringLiteral("controllers.toml")), QStringLiteral("-o"), barePdf});
    ASSERT_EQ(b.exitCode, 0) << b.err.toStdString();
    const std::string bareText = pdfText(barePdf);
    // Relies on sampleTable giving the same table for the same arguments, as the simulator was
    // loaded from a separate call.
    expectEveryValue(bareText, sampleTable(SpeedUnit::Code, 2));
    EXPECT_NE(bareText.find("Not compared: the inventory gives bare no golden file"),
              std::string::npos)
        << bareText;
}

// Whatever stops the sheet leaves no PDF behind (and an old one as it was).
TEST_F(Sheet, ARunThatFailsMakesNoSheet) {
    // A good file for the cases whose arguments are wrong, so that their failure can only come
    // from the arguments.
    write(QStringLiteral("params.txt"), ParameterFile::encode(sampleTable(SpeedUnit::Code)));
    std::string damaged = ParameterFile::encode(sampleTable(SpeedUnit::Code));
    damaged[0] = 'X';  // no unit in the header
    write(QStringLiteral("damaged.txt"), damaged);
    // The text ends after eight characters, far too few for the values of all channels.
    write(QStringLiteral("short.txt"), "COD+0001");
    // The simulator takes commands but answers none from the start, which leads to the "no reply"
    // case. The inventory below sets a timeout for this controller only.
    auto silent = simulator(sampleTable(SpeedUnit::Code), {"--no-pacing", "--silent-after", "0"});
    auto good = simulator(sampleTable(SpeedUnit::Code));
    write(QStringLiteral("controllers.toml"),
          "[controllers.silent]\nport = \"" + silent->port() +
              "\"\ntimeout = 200\n\n[controllers.good]\nport = \"" + good->port() + "\"\n");
    const QString inv = path(QStringLiteral("controllers.toml"));
    // Shared by all the cases but "no output" and the last one. A PDF left by one case would also
    // fail the checks of those after it.
    const QString out = path(QStringLiteral("out.pdf"));
    // No part of this folder path is created by the test, so a run that made the folders itself
    // and saved there would be caught.
    const QString missingDir = path(QStringLiteral("no/such/dir/out.pdf"));

    struct Case {
        const char* name;
        QStringList args;
        // 2 stands for arguments or input files that cannot be used, including a controller the
        // inventory does not have; 1 for a run that was asked for correctly but failed, at the
        // controller or at the output.
        int exitCode;
        QString errorPart;  // in the one line on stderr
    };
    const QString sheet = QStringLiteral("sheet");
    const QString o = QStringLiteral("-o");
    const std::vector<Case> cases = {
        {"damaged file", {sheet, path(QStringLiteral("damaged.txt")), o, out}, 2, "damaged.txt"},
        {"short file", {sheet, path(QStringLiteral("short.txt")), o, out}, 2, "short.txt"},
        {"missing file", {sheet, path(QStringLiteral("nothing.txt")), o, out}, 2, "nothing.txt"},
        {"no output", {sheet, path(QStringLiteral("params.txt"))}, 2, "sheet needs -o FILE"},
        {"file and controller",
         {sheet, path(QStringLiteral("params.txt")), QStringLiteral("--controller"),
          QStringLiteral("good"), QStringLiteral("--inventory"), inv, o, out},
         2,
         "not both"},
        {"inventory without controller",
         {sheet, path(QStringLiteral("params.txt")), QStringLiteral("--inventory"), inv, o, out},
         2,
         "--inventory applies to sheet --controller NAME"},
        {"unknown controller",
         {sheet, QStringLiteral("--controller"), QStringLiteral("press-9"),
          QStringLiteral("--inventory"), inv, o, out},
         2,
         "press-9"},
        {"silent controller",
         {sheet, QStringLiteral("--controller"), QStringLiteral("silent"),
          QStringLiteral("--inventory"), inv, o, out},
         1,
         "could not read silent: no reply from the controller"},
        {"output in a missing folder",
         {sheet, QStringLiteral("--controller"), QStringLiteral("good"),
          QStringLiteral("--inventory"), inv, o, missingDir},
         1,
         "does not exist"},
    };
    // The cases run one after another against the same two simulators, so what `good` received is
    // checked once, after the last of them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CtlRun r = ctl(c.args);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        const QString err = QString::fromUtf8(r.err);
        EXPECT_TRUE(err.contains(c.errorPart)) << r.err.toStdString();
        // Both paths are checked after every case, whichever one it named.
        EXPECT_FALSE(QFile::exists(out));
        EXPECT_FALSE(QFile::exists(missingDir));
    }
    // The output that could not be saved was known before anything was sent.
    const auto sent = good->receivedBeforeMark(10s);
    ASSERT_TRUE(sent);
    // Two cases name this controller: the one that also gives a file, refused for its arguments,
    // and the one with the missing folder. Neither may send a single command.
    EXPECT_EQ(*sent, std::vector<std::string>{});
}

}  // namespace
