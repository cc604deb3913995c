// The real window on the real controller link: a simulator on a
// pseudo-terminal, the AppController with its transfer thread, and Form1.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ExpectedTraffic.h"
#include "QtLines.h"
#include "SampleTable.h"
#include "SimHarness.h"
#include "WholeFile.h"
#include "app/AppController.h"
#include "app/Form1.h"
#include "files/ParameterFile.h"
#include "table/ChannelTable.h"

namespace qx84r::test {

// Generous bounds that only catch hangs; a full write alone takes 13.6 s.
inline constexpr int kReadBoundMs = 20000;
inline constexpr int kWriteBoundMs = 40000;

struct App {
    std::unique_ptr<SimHarness> sim;
    AppController controller;
    Form1 form{&controller};

    // Starts a simulator with `simArgs` and the window on its terminal.
    explicit App(std::vector<std::string> simArgs = {"--no-pacing"})
        : sim(std::make_unique<SimHarness>(std::move(simArgs))) {
        controller.start(QString::fromStdString(sim->port()));
    }
    // The window on a port of the caller's choice, without a simulator.
    explicit App(const QString& port) { controller.start(port); }
    // A failed test shows every line the simulator received, with its time,
    // beside how many the window says it passed to the link: lines beyond
    // those are not the window's (another program on the same terminal).
    ~App() {
        if (!sim || !QTest::currentTestFailed()) return;
        const std::vector<std::pair<double, std::string>> lines = sim->receivedTimed();
        QString text = QStringLiteral("the window sent %1 lines; the simulator on %2 received %3:")
                           .arg(controller.linesSent())
                           .arg(QString::fromStdString(sim->port()))
                           .arg(lines.size());
        for (const auto& [at, line] : lines)
            text +=
                QStringLiteral("\n  %1 %2").arg(at, 0, 'f', 6).arg(QString::fromStdString(line));
        qInfo("%s", qPrintable(text));
    }

    template <typename T = QWidget>
    T* child(const QString& name) const {
        return form.findChild<T*>(name);
    }
    QPushButton* button(const char* name) const {
        return child<QPushButton>(QString::fromLatin1(name));
    }
    QLineEdit* cell(ParameterField f, int ch) const { return form.cellEdit(f, ch); }

    QStringList received() const {
        QStringList out;
        for (const std::string& line : sim->receivedLines()) out << QString::fromStdString(line);
        return out;
    }
};

// Proves that the transfer thread has done everything it had (a
// transfer's last commands and its tail: the journal entry, the trace, its
// messages): a Connect to the port in use runs there after all of it, and
// its news comes back last. Sends the two resets of an open. False when no
// transfer ended, the Connect was refused or the link did not open again.
inline bool connectAgainBehindEverything(AppController& controller, const QString& port,
                                         int boundMs = kWriteBoundMs) {
    if (!QTest::qWaitFor([&] { return !controller.isBusy(); }, boundMs)) return false;
    const int before = controller.linesSent();
    controller.connectPort(port);
    if (controller.linkState() != AppController::LinkState::Opening) return false;
    return QTest::qWaitFor([&] { return controller.linkState() == AppController::LinkState::Open; },
                           boundMs) &&
           controller.linesSent() == before + 2;
}

// `lines` without the two resets of connectAgainBehindEverything() when they
// are its last two lines (as they must be; else all of it, for the test to show).
inline QStringList withoutTheClosingResets(QStringList lines) {
    if (lines.size() >= 2 && lines.last() == QLatin1String("S1R") &&
        lines.at(lines.size() - 2) == QLatin1String("S1R"))
        lines.resize(lines.size() - 2);
    return lines;
}

// Everything the simulator received up to now, proved complete: after
// connectAgainBehindEverything(), once the simulator has the lines the
// window says it sent; without that Connect's resets. nullopt when it
// could not be told.
inline std::optional<QStringList> receivedToTheEnd(AppController& controller,
                                                   const SimHarness& sim) {
    if (!connectAgainBehindEverything(controller, QString::fromStdString(sim.port())) ||
        !sim.waitForLines(size_t(controller.linesSent()), std::chrono::seconds(10)))
        return std::nullopt;
    return withoutTheClosingResets(toQStringList(sim.receivedLines()));
}
inline std::optional<QStringList> receivedToTheEnd(App& app) {
    return receivedToTheEnd(app.controller, *app.sim);
}

// What the status line says.
inline QString status(const App& app) {
    return static_cast<StatusLine*>(app.child<QLabel>("Label17"))->status();
}

// A distinct, full-width value in every cell (shared with the other tests).
using qx84r::test::sampleTable;

// Writes the parameter file of `table` and returns its path.
inline QString writeParameterFile(const QString& dir, const QString& name,
                                  const ChannelTable& table) {
    const QString path = QDir(dir).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    const std::string text = ParameterFile::encode(table);
    file.write(text.data(), static_cast<qint64>(text.size()));
    return path;
}

// The path of a built program (qx84r, qx84rctl, qx84r-sim).
inline QString binary(const char* name) {
    return QDir(qEnvironmentVariable("QX84R_BIN_DIR")).filePath(QString::fromLatin1(name));
}

// Starts the window program with `arguments` and a trace of its own, waits
// until `sim` has `lines` lines and the trace shows the open's two resets
// (the program's own word that its open is done) and `alsoDone` holds,
// then ends it. What the
// simulator received in all, once everything sent to it has arrived
// (SimHarness::receivedBeforeMark); nullopt when any of it did not happen.
inline std::optional<QStringList> windowProgramSent(
    const QStringList& arguments, const SimHarness& sim, size_t lines,
    const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
    const std::function<bool()>& alsoDone = {}) {
    QTemporaryDir dir;
    const QString trace = dir.filePath(QStringLiteral("trace.txt"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(binary("qx84r"), QStringList(arguments) << QStringLiteral("--trace") << trace);
    if (!p.waitForStarted(5000)) return std::nullopt;
    const bool opened =
        sim.waitForLines(lines, std::chrono::seconds(15)) &&
        QTest::qWaitFor([&] { return fileBytes(trace).count("> S1R\n") >= 2; }, 15000) &&
        (!alsoDone || QTest::qWaitFor(alsoDone, 15000));
    p.kill();
    p.waitForFinished(5000);
    if (!opened) return std::nullopt;
    const std::optional<std::vector<std::string>> before =
        sim.receivedBeforeMark(std::chrono::seconds(10));
    if (!before) return std::nullopt;
    return toQStringList(*before);
}

// The table the grid shows.
inline ChannelTable gridTable(const App& app) {
    ChannelTable t;
    t.setSpeedUnit(app.controller.speedUnit());
    for (ParameterField f : kAllFields)
        for (int ch = 0; ch < kChannelCount; ++ch)
            t.setCell(f, ch, app.cell(f, ch)->text().toStdString());
    return t;
}

// Clicks an option button on its indicator, where a click always lands.
inline void clickOption(QAbstractButton* option) {
    QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(6, option->height() / 2));
}

inline bool highlighted(const App& app, ParameterField f, int ch) {
    return app.cell(f, ch)->palette().color(QPalette::Base) !=
           app.form.palette().color(QPalette::Base);
}

// Presses OK on the "End of Program" box as soon as it shows, and remembers
// what it showed.
struct EndOfProgramConfirmer {
    QString text;
    QString title;
    int buttons = -1;
    int sentWhenConfirmed = -1;
    QTimer timer;

    explicit EndOfProgramConfirmer(const AppController* controller) {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this, controller] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            timer.stop();
            text = box->text();
            title = box->windowTitle();
            buttons = static_cast<int>(box->buttons().size());
            sentWhenConfirmed = controller->linesSent();
            if (QAbstractButton* ok = box->button(QMessageBox::Ok)) ok->click();
        });
        timer.start();
    }
};

// Answers the window's yes/no question (the "Question" box) with `answer` as
// soon as it shows, and remembers what it asked.
struct QuestionAnswerer {
    QString text;
    int asked = 0;
    QTimer timer;

    explicit QuestionAnswerer(QMessageBox::StandardButton answer) {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this, answer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box->objectName() != QLatin1String("Question")) return;
            text = box->text();
            ++asked;
            if (QAbstractButton* b = box->button(answer)) b->click();
        });
        timer.start();
    }
};

// The 304 lines of a full read, written out independently of the program.
inline QStringList expectedReadList(SpeedUnit unit) {
    return toQStringList(expectedReadLines(unit));
}

// The 272 commands of a full write of `t`, written out independently too.
inline QStringList expectedWriteList(const ChannelTable& t) {
    return toQStringList(expectedWriteLines(t));
}

}  // namespace qx84r::test
