// The real window on the real controller link: a simulator on a
// pseudo-terminal, the AppController with its transfer thread, and Form1.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "SimHarness.h"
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

// A distinct, full-width value in every cell; what a read of a controller
// holding these values puts into the grid.
inline ChannelTable sampleTable(SpeedUnit unit, int seed = 0) {
    ChannelTable t;
    t.setSpeedUnit(unit);
    char buf[32];
    for (int ch = 0; ch < kChannelCount; ++ch) {
        for (ParameterField f : kAllFields) {
            const int k = fieldIndex(f);
            if (isSigned24(f)) {
                const long v = (ch % 2 ? -1L : 1L) * (1000L * ch + 37L * k + seed);
                std::snprintf(buf, sizeof buf, "%c%07ld", v < 0 ? '-' : '+', v < 0 ? -v : v);
            } else if (f == ParameterField::Backlash) {
                std::snprintf(buf, sizeof buf, "%05d", 10 * ch + seed % 10);
            } else if (isSpeed(f) && unit == SpeedUnit::Pps) {
                std::snprintf(buf, sizeof buf, "%06d", 1000 * (ch + 1) + 10 * k + seed % 10);
            } else {
                std::snprintf(buf, sizeof buf, "%02X", (ch * 16 + k * 3 + seed) & 0xFF);
            }
            t.setCell(f, ch, buf);
        }
    }
    return t;
}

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

inline QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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

// The 304 lines of a full read, built from the command table.
inline QStringList expectedReadLines(SpeedUnit unit) {
    const QString digits = QStringLiteral("0123456789ABCDEF");
    QStringList out;
    for (int ch = 0; ch < 16; ++ch)
        out << "S1R"
            << "S1R" << QStringLiteral("S4%1%2").arg(digits[ch]).arg(0)
            << QStringLiteral("S4%1%2").arg(digits[ch]).arg(1)
            << QStringLiteral("S4%1%2").arg(digits[ch]).arg(2);
    for (const char* addresses : {"345", "678"})
        for (int ch = 0; ch < 16; ++ch)
            for (int i = 0; i < 3; ++i)
                out << QStringLiteral("S4%1%2").arg(digits[ch]).arg(QLatin1Char(addresses[i]));
    const char* speedQueries[] = {"SPH?", "SPM?", "SPL?"};
    for (int s = 0; s < 3; ++s)
        for (int ch = 0; ch < 16; ++ch)
            out << (unit == SpeedUnit::Code
                        ? QStringLiteral("S4%1%2").arg(digits[ch]).arg(QLatin1Char("9AB"[s]))
                        : QStringLiteral("%1%2")
                              .arg(QLatin1String(speedQueries[s]))
                              .arg(digits[ch]));
    for (char address : std::string("CDEF"))
        for (int ch = 0; ch < 16; ++ch)
            out << QStringLiteral("S4%1%2").arg(digits[ch]).arg(QLatin1Char(address));
    for (int ch = 0; ch < 16; ++ch) out << QStringLiteral("B%1?").arg(digits[ch]);
    return out;
}

// The 272 commands of a full write of `t`, built from the command table.
inline QStringList expectedWriteLines(const ChannelTable& t) {
    const QString digits = QStringLiteral("0123456789ABCDEF");
    auto cell = [&](ParameterField f, int ch) { return QString::fromStdString(t.cell(f, ch)); };
    QStringList out;
    const ParameterField wide[] = {ParameterField::Position, ParameterField::ForwardDgls,
                                   ParameterField::BackwardDgls};
    for (int w = 0; w < 3; ++w) {
        for (int ch = 0; ch < 16; ++ch) {
            const long v = cell(wide[w], ch).toLong();
            const QString hex =
                QStringLiteral("%1")
                    .arg(static_cast<unsigned long>(v) & 0xFFFFFFUL, 6, 16, QLatin1Char('0'))
                    .toUpper();
            for (int b = 0; b < 3; ++b)
                out << QStringLiteral("S5%1%2%3")
                           .arg(digits[ch])
                           .arg(3 * w + b)
                           .arg(hex.mid(2 * b, 2));
        }
    }
    const char* ppsWrites[] = {"SPH", "SPM", "SPL"};
    const ParameterField speeds[] = {ParameterField::Hspd, ParameterField::Mspd,
                                     ParameterField::Lspd};
    for (int s = 0; s < 3; ++s)
        for (int ch = 0; ch < 16; ++ch)
            out << (t.speedUnit() == SpeedUnit::Code
                        ? QStringLiteral("S5%1%2").arg(digits[ch]).arg(QLatin1Char("9AB"[s]))
                        : QStringLiteral("%1%2").arg(QLatin1String(ppsWrites[s])).arg(digits[ch])) +
                       cell(speeds[s], ch);
    const ParameterField bytes[] = {ParameterField::Rate, ParameterField::Lmsw, ParameterField::Jog,
                                    ParameterField::ByteF};
    for (int b = 0; b < 4; ++b)
        for (int ch = 0; ch < 16; ++ch)
            out << QStringLiteral("S5%1%2").arg(digits[ch]).arg(QLatin1Char("CDEF"[b])) +
                       cell(bytes[b], ch);
    for (int ch = 0; ch < 16; ++ch)
        out << QStringLiteral("B%1").arg(digits[ch]) + cell(ParameterField::Backlash, ch);
    return out;
}

}  // namespace qx84r::test
