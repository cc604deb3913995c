// What the window remembers from one run to the next, in the platform's
// settings store (~/.config/qx84r/qx84r.conf on Linux, the registry on
// Windows): the last port that opened, the file panel's last folder and the
// choice "Read back after Data Write". The speed unit is not remembered; it
// starts at Code.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <memory>
#include <optional>
#include <utility>

#include "app/AppController.h"
#include "app/FilePanel.h"
#include "app/Form1.h"

namespace qx84r {

class Remembered {
    Q_DECLARE_TR_FUNCTIONS(qx84r::Remembered)

public:
    // The user's own store.
    Remembered()
        : settings_(std::make_shared<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                QStringLiteral("qx84r"), QStringLiteral("qx84r"))) {
    }
    // A store in the INI file at `path`.
    explicit Remembered(const QString& path)
        : settings_(std::make_shared<QSettings>(path, QSettings::IniFormat)) {}

    struct StartPort {
        QString port;
        QString origin;  // "given on the command line", "last used" or "default", translated
    };
    // The port to start with: `given` (--port) when there is one, else the
    // last port that opened, else `fallback`.
    StartPort startPort(const std::optional<QString>& given, const QString& fallback) const {
        if (given) return {*given, tr("given on the command line")};
        const QString last = settings_->value(kLastPort).toString().trimmed();
        if (!last.isEmpty()) return {last, tr("last used")};
        return {fallback, tr("default")};
    }

    // The folder the file panel starts in when none is remembered: the
    // working folder, unless that is the program's own folder (a start from
    // the Start menu or Explorer, which would list the read-me as a
    // parameter file) or a folder the user cannot write to; then the user's
    // Documents folder.
    static QString firstFolder(const QString& working, const QString& programFolder) {
        const QString here = QDir::cleanPath(QFileInfo(working).absoluteFilePath());
        const bool program = QFileInfo(here) == QFileInfo(QDir::cleanPath(programFolder)) &&
                             !programFolder.isEmpty();
        if (!program && QFileInfo(here).isWritable()) return here;
        const QString documents =
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : here;
    }

    // From now on every port that opens is remembered (unless `ports` is
    // false: a simulator's terminal is new each run), and so is each folder
    // the file panel goes to. The panel goes to the remembered folder at
    // once, when it still exists, else to firstFolder().
    void attach(AppController& controller, Form1& form, bool ports) const {
        form.setSettingsFile(settings_->fileName());
        if (ports) {
            controller.setPortOpened([settings = settings_](const QString& port) {
                settings->setValue(kLastPort, port);
                settings->sync();
            });
        }
        const QString folder = settings_->value(kFolder).toString();
        if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
            form.filePanel()->setDirectory(folder);
        } else {
            form.filePanel()->setDirectory(
                firstFolder(QDir::currentPath(), QCoreApplication::applicationDirPath()));
        }
        QObject::connect(form.filePanel(), &FilePanel::directoryChanged, form.filePanel(),
                         [settings = settings_](const QString& path) {
                             settings->setValue(kFolder, path);
                             settings->sync();
                         });
        controller.setReadBackAfterWrite(settings_->value(kReadBack, false).toBool());
        QObject::connect(&controller, &AppController::readBackAfterWriteChanged, &controller,
                         [settings = settings_](bool on) {
                             settings->setValue(kReadBack, on);
                             settings->sync();
                         });
    }

private:
    static inline const QString kLastPort = QStringLiteral("port/lastOpened");
    static inline const QString kFolder = QStringLiteral("files/folder");
    static inline const QString kReadBack = QStringLiteral("write/readBack");
    std::shared_ptr<QSettings> settings_;
};

}  // namespace qx84r
