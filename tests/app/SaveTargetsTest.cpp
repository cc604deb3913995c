// The window's Save onto something that is not a regular file: a FIFO or a
// device is written in place, without the question that guards other files
// (answering it would mean reading the FIFO first, which waits for a
// writer), and a FIFO that nobody reads is told at once. In process, on a
// controller without a port.
#include <QTest>

#include "SampleTable.h"
#include "SpecialFiles.h"
#include "TempDir.h"
#include "app/AppController.h"
#include "files/ParameterFile.h"
#include "io/ParameterFileIO.h"

using namespace qx84r;
using namespace qx84r::test;

class SaveTargetsTest : public QObject {
    Q_OBJECT
private slots:
    void saveWritesAFifoInPlaceWithoutAsking();
};

void SaveTargetsTest::saveWritesAFifoInPlaceWithoutAsking() {
    TempDir dir("qx84r-save");
    const QString folder = QString::fromStdString(dir.path());
    const ChannelTable table = sampleTable(SpeedUnit::Pps, 9);
    ParameterFileIO::save(dir.file("t.txt"), table);
    AppController controller;
    QStringList asked;
    controller.setConfirmer([&asked](const QString& question) {
        asked << question;
        return true;
    });
    controller.load(folder, QStringLiteral("t.txt"));
    QCOMPARE(controller.status(), QString());

    const std::string fifo = dir.file("out.fifo");
    {
        FifoReader reader(fifo);
        controller.save(folder, QStringLiteral("out.fifo"));
        QCOMPARE(controller.status(), QString());
        const std::optional<std::string> got = reader.all();
        QVERIFY(got.has_value());
        QCOMPARE(*got, ParameterFile::encode(table));
    }
    controller.save(folder, QStringLiteral("out.fifo"));
    QCOMPARE(controller.status(),
             QStringLiteral("could not save to %1: no program is reading from the FIFO")
                 .arg(QString::fromStdString(fifo)));
    QCOMPARE(asked, QStringList());
    QCOMPARE(fileType(fifo), mode_t(S_IFIFO));
}

QTEST_MAIN(SaveTargetsTest)
#include "SaveTargetsTest.moc"
