// A question comes before anything risky is done: Data Write pressed during
// a read asks first, its text following the read, and the write goes
// between two steps of the read; Save over a file that is no parameter file
// asks first. The window on qx84r-sim over a pseudo-terminal. (The tests
// keep the class name TrustTest they were written under.)
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include "AppFixture.h"
#include "TrustFixture.h"
#include "app/FilePanel.h"
#include "io/ParameterFileIO.h"

using namespace qx84r;
using namespace qx84r::test;

class TrustTest : public QObject {
    Q_OBJECT
private slots:
    void writePressedDuringAReadAsksFirst_data();
    void writePressedDuringAReadAsksFirst();
    void writeBetweenReadStepsLeavesTheGridAsTheControllerHoldsIt();
    void theWriteQuestionFollowsTheRead_data();
    void theWriteQuestionFollowsTheRead();
    void savingOverAFileThatIsNoParameterFileAsksFirst_data();
    void savingOverAFileThatIsNoParameterFileAsksFirst();
};

void TrustTest::writePressedDuringAReadAsksFirst_data() {
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::newRow("Cancel: the read goes on alone") << QMessageBox::Cancel;
    QTest::newRow("OK: the write goes between two steps") << QMessageBox::Ok;
}

void TrustTest::writePressedDuringAReadAsksFirst() {
    QFETCH(QMessageBox::StandardButton, answer);
    QTemporaryDir dir;
    // The controller and the grid hold the same table, so whatever the write
    // sends between two steps of the read, the lines are known in advance.
    const ChannelTable table = sampleTable(SpeedUnit::Code, 14);
    const QString held = writeParameterFile(dir.path(), QStringLiteral("held.txt"), table);
    App app({"--load", held.toStdString()});  // paced: the read lasts long enough to overlap
    loadIntoGrid(app, dir, table);
    waitOpen(app);

    QSignalSpy cellSpy(&app.controller, &AppController::cellChanged);
    QTest::mouseClick(app.button("cmdDataRead"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(cellSpy.size() >= 20, kReadBoundMs);
    QVERIFY(app.controller.isReading());

    const int fresh = int(cellSpy.size()) / kChannelCount;
    QuestionAnswerer answerer(answer);
    QTest::mouseClick(app.button("cmdDataWrite"), Qt::LeftButton);
    QCOMPARE(answerer.asked, 1);
    // The count as it stood when the answer came: the read went on meanwhile.
    const QRegularExpression asked(
        QStringLiteral("A read is under way: (\\d+) of 11 columns are fresh, the others hold "
                       "earlier values\\. Write the table as it stands\\?"));
    const QRegularExpressionMatch match = asked.match(answerer.text);
    QVERIFY2(
        match.hasMatch() && match.captured(1).toInt() >= fresh && match.captured(1).toInt() < 11,
        qPrintable(answerer.text));
    QCOMPARE(app.controller.isWriting(), answer == QMessageBox::Ok);
    QCOMPARE(status(app), answer == QMessageBox::Ok ? QStringLiteral("--- Writing ---")
                                                    : QStringLiteral("--- Reading ---"));

    QTRY_VERIFY_WITH_TIMEOUT(!app.controller.isWriting(), kWriteBoundMs);
    QTRY_VERIFY_WITH_TIMEOUT(!app.controller.isReading(), kReadBoundMs);
    QCOMPARE(status(app), QString());
    QCOMPARE(answerer.asked, 1);

    const QStringList read = expectedReadList(SpeedUnit::Code);
    const QStringList lines = app.received().mid(2);
    if (answer == QMessageBox::Cancel) {
        QCOMPARE(lines, read);
    } else {
        // The whole write, as one block, with the read around it.
        const QStringList write = expectedWriteList(table);
        QCOMPARE(lines.size(), read.size() + write.size());
        const qsizetype at = lines.indexOf(write.first());
        QVERIFY(at > 0);
        QCOMPARE(lines.mid(at, write.size()), write);
        QCOMPARE(lines.mid(0, at) + lines.mid(at + write.size()), read);
    }
    QVERIFY(gridTable(app) == table);
}

void TrustTest::theWriteQuestionFollowsTheRead_data() {
    QTest::addColumn<bool>("untilTheEnd");  // answer once the read has ended, else once it moved on
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::newRow("Cancel once another column is fresh") << false << QMessageBox::Cancel;
    QTest::newRow("OK once the read has ended") << true << QMessageBox::Ok;
}

void TrustTest::theWriteQuestionFollowsTheRead() {
    QFETCH(bool, untilTheEnd);
    QFETCH(QMessageBox::StandardButton, answer);
    QTemporaryDir dir;
    const ChannelTable table = sampleTable(SpeedUnit::Code, 15);
    const QString held = writeParameterFile(dir.path(), QStringLiteral("held.txt"), table);
    App app({"--load", held.toStdString()});  // paced: the read goes on while the question waits
    loadIntoGrid(app, dir, table);
    waitOpen(app);
    QSignalSpy cellSpy(&app.controller, &AppController::cellChanged);
    QTest::mouseClick(app.button("cmdDataRead"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(cellSpy.size() >= 20, kReadBoundMs);

    // Every text the open question shows, and how many columns the read had
    // delivered whole when it showed it.
    QStringList seen;
    QList<int> columns;
    QTimer poll;
    poll.setInterval(5);
    const QDeadlineTimer bound(kReadBoundMs);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box->objectName() != QLatin1String("Question")) return;
        if (seen.isEmpty() || seen.last() != box->text()) {
            seen << box->text();
            columns << int(cellSpy.size()) / kChannelCount;
        }
        const bool ready = untilTheEnd ? !app.controller.isReading() &&
                                             seen.last().startsWith(QLatin1String("The read"))
                                       : seen.size() >= 2;
        // Answered in any case once the bound is over: the checks below fail then.
        if (ready || bound.hasExpired()) {
            poll.stop();
            box->button(answer)->click();
        }
    });
    poll.start();
    QTest::mouseClick(app.button("cmdDataWrite"), Qt::LeftButton);
    QVERIFY(!seen.isEmpty());

    const QRegularExpression underWay(
        QStringLiteral("A read is under way: (\\d+) of 11 columns are fresh, the others hold "
                       "earlier values\\. Write the table as it stands\\?"));
    int last = -1;
    for (int i = 0; i < seen.size(); ++i) {
        const QRegularExpressionMatch m = underWay.match(seen[i]);
        if (!m.hasMatch()) {
            // Only the last text may be other: the read has ended.
            QCOMPARE(i, seen.size() - 1);
            QCOMPARE(seen[i], QStringLiteral("The read has ended: every column is fresh. Write "
                                             "the table as it stands?"));
            continue;
        }
        // The count as it stood, and growing.
        const int count = m.captured(1).toInt();
        QVERIFY2(count > last, qPrintable(seen.join(QLatin1Char('\n'))));
        QCOMPARE(count, columns[i]);
        last = count;
    }
    QVERIFY2(seen.size() >= 2, qPrintable(seen.join(QLatin1Char('\n'))));

    QTRY_VERIFY_WITH_TIMEOUT(!app.controller.isReading(), kReadBoundMs);
    QTRY_VERIFY_WITH_TIMEOUT(!app.controller.isWriting(), kWriteBoundMs);
    const QStringList read = expectedReadList(SpeedUnit::Code);
    const QStringList lines = app.received().mid(2);
    // Cancel sends nothing; OK after the read writes the whole table after it.
    QCOMPARE(lines, answer == QMessageBox::Ok ? read + expectedWriteList(table) : read);
}

void TrustTest::writeBetweenReadStepsLeavesTheGridAsTheControllerHoldsIt() {
    QTemporaryDir dir;
    // The controller and the grid hold different values, and the write is
    // confirmed while a column is half read: the rest of that column arrives
    // from the controller while, or after, the write takes the table.
    const ChannelTable held = sampleTable(SpeedUnit::Code, 21);
    const ChannelTable earlier = sampleTable(SpeedUnit::Code, 22);
    App app(
        {"--load", writeParameterFile(dir.path(), QStringLiteral("held.txt"), held).toStdString()});
    loadIntoGrid(app, dir, earlier);
    waitOpen(app);

    QSignalSpy cellSpy(&app.controller, &AppController::cellChanged);
    QTest::mouseClick(app.button("cmdDataRead"), Qt::LeftButton);
    // CH3 Forward DGLS: twelve cells of the column are still to come.
    QTRY_VERIFY_WITH_TIMEOUT(cellSpy.size() >= kChannelCount + 4, kReadBoundMs);
    {
        QuestionAnswerer ok(QMessageBox::Ok);
        QTest::mouseClick(app.button("cmdDataWrite"), Qt::LeftButton);
        QCOMPARE(ok.asked, 1);
    }
    QVERIFY(app.controller.isWriting());
    QTRY_VERIFY_WITH_TIMEOUT(!app.controller.isWriting(), kWriteBoundMs);
    QTRY_VERIFY_WITH_TIMEOUT(!app.controller.isReading(), kReadBoundMs);
    QCOMPARE(status(app), QString());

    // The write set every cell of the controller and nothing changed them
    // since, so what it sent is what the controller holds now: the grid must
    // show just that.
    const QStringList lines = app.received().mid(2);
    QCOMPARE(lines.size(), 304 + 272);
    qsizetype at = 0;
    while (at < lines.size() && !lines[at].startsWith(QLatin1String("S5"))) ++at;
    const QStringList sent = lines.mid(at, 272);
    const QStringList shown = expectedWriteList(gridTable(app));
    QCOMPARE(sent.size(), shown.size());
    QStringList differing;
    for (qsizetype i = 0; i < sent.size(); ++i)
        if (sent[i] != shown[i])
            differing << QStringLiteral("sent %1, the grid shows %2").arg(sent[i], shown[i]);
    QVERIFY2(differing.isEmpty(),
             qPrintable(QStringLiteral("%1 of 272 commands: ").arg(differing.size()) +
                        differing.mid(0, 4).join(QStringLiteral("; "))));
}

void TrustTest::savingOverAFileThatIsNoParameterFileAsksFirst_data() {
    QTest::addColumn<bool>("parameterFile");  // the file there is a parameter file
    QTest::addColumn<QByteArray>("before");   // otherwise, what it holds
    QTest::addColumn<QMessageBox::StandardButton>("answer");

    const QByteArray notes("Controller in bay 3: check the limit switches on CH4.\n");
    QTest::newRow("notes, Cancel") << false << notes << QMessageBox::Cancel;
    QTest::newRow("notes, OK") << false << notes << QMessageBox::Ok;
    QTest::newRow("an empty file, Cancel") << false << QByteArray() << QMessageBox::Cancel;
    QTest::newRow("a parameter file is replaced unasked")
        << true << QByteArray() << QMessageBox::Cancel;
}

void TrustTest::savingOverAFileThatIsNoParameterFileAsksFirst() {
    QFETCH(bool, parameterFile);
    QFETCH(QByteArray, before);
    QFETCH(QMessageBox::StandardButton, answer);

    QTemporaryDir dir;
    App app(QStringLiteral("/nonexistent/qx84r-port"));  // no controller is needed to save
    QTRY_COMPARE_WITH_TIMEOUT(app.controller.linkState(), LinkState::Closed, 10000);
    const ChannelTable table = sampleTable(SpeedUnit::Pps, 15);
    loadIntoGrid(app, dir, table);

    const QString name = QStringLiteral("notes.txt");
    QString path;
    if (parameterFile) {
        path = writeParameterFile(dir.path(), name, sampleTable(SpeedUnit::Code, 16));
    } else {
        path = QDir(dir.path()).filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(before), qint64(before.size()));
    }
    const QByteArray original = fileBytes(path);
    QString reason;  // why the loader refuses what the file holds now
    try {
        ParameterFileIO::load(path.toStdString());
    } catch (const ParameterFile::Error& e) {
        reason = QString::fromStdString(e.what());
    }
    QCOMPARE(reason.isEmpty(), parameterFile);

    FilePanel* panel = app.form.filePanel();
    panel->setDirectory(dir.path());
    QLineEdit* nameBox = app.child<QLineEdit>("txtFileName");
    nameBox->setFocus();
    nameBox->selectAll();
    QTest::keyClicks(nameBox, name);
    const QString shownPath = QDir::toNativeSeparators(QDir(panel->directory()).filePath(name));

    QuestionAnswerer answerer(answer);
    QTest::mouseClick(app.button("cmdWrite"), Qt::LeftButton);
    if (parameterFile) {
        QCOMPARE(answerer.asked, 0);
    } else {
        QCOMPARE(answerer.asked, 1);
        QVERIFY2(answerer.text.contains(shownPath), qPrintable(answerer.text));
        QVERIFY2(answerer.text.contains(reason), qPrintable(answerer.text));
    }

    const QByteArray saved = QByteArray::fromStdString(ParameterFile::encode(table));
    if (!parameterFile && answer == QMessageBox::Cancel) {
        QCOMPARE(fileBytes(path), original);
        QCOMPARE(status(app), QStringLiteral("Not saved; %1 was left as it was").arg(shownPath));
    } else {
        QCOMPARE(fileBytes(path), saved);
        QCOMPARE(status(app), QString());
    }
    // Anything the Save still had queued runs now; no second question.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(answerer.asked, parameterFile ? 0 : 1);  // asked once, and only when it should
}

QTEST_MAIN(TrustTest)
#include "AskFirstTest.moc"
