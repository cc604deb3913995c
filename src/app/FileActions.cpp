#include "app/FileActions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "files/ParameterFile.h"
#include "io/FileInUse.h"
#include "io/ParameterFileIO.h"
#include "io/QtText.h"

namespace qx84r::FileActions {

namespace {
// The context of these sentences in the translations.
struct FileText {
    Q_DECLARE_TR_FUNCTIONS(qx84r::FileActions)
};
}  // namespace

QString checkFileName(const QString& name) {
    const QString bare = name.trimmed();
    if (bare.isEmpty()) return FileText::tr("Type a file name into the box above the lists first");
    bool folderPart = bare.contains(QLatin1Char('/')) || bare.contains(QLatin1Char('\\')) ||
                      bare.contains(QChar(0));
#ifdef Q_OS_WIN
    folderPart = folderPart || bare.contains(QLatin1Char(':'));
#endif
    if (folderPart)
        return FileText::tr(
                   "\"%1\" is not a plain file name: give the name only and choose "
                   "the folder in the list")
            .arg(bare);
    if (bare == QLatin1String(".") || bare == QLatin1String(".."))
        return FileText::tr("\"%1\" is a folder, not a file name").arg(bare);
    return {};
}

Result save(const QString& directory, const QString& fileName, const ChannelTable& table,
            const std::function<bool(const QString& question)>& confirm) {
    Result r;
    if (const QString why = checkFileName(fileName); !why.isEmpty()) {
        r.status = why;
        return r;
    }
    if (auto problems = ParameterFile::checkForSave(table); !problems.empty()) {
        r.status = toQString(ParameterFile::refusedSave(problems));
        r.refused = std::move(problems);
        return r;
    }
    // In the system's own form (backslashes on Windows), as messages name it.
    const QString path = QDir::toNativeSeparators(QDir(directory).filePath(fileName.trimmed()));
    // Replacing a parameter file is what Save is for; replacing anything else
    // (notes that happen to end in .txt) is asked first. A device or a FIFO
    // is written in place, not replaced, and is not read first (a FIFO would
    // wait for a writer).
    if (const QFileInfo existing(path); existing.isFile()) {
        // Held open by another program (Windows): told as such, before the
        // read of it fails with a sharing violation or its replace does.
        if (const std::string why = inUseBy(path.toStdString()); !why.empty()) {
            r.status = FileText::tr("Not saved; %1: %2. Close it there and press Save again")
                           .arg(QDir::toNativeSeparators(path), toQString(why));
            return r;
        }
        QString refusal;
        try {
            ParameterFileIO::load(path.toStdString());
        } catch (const ParameterFile::Error& e) {
            refusal = toQString(e.what());
        }
        if (!refusal.isEmpty() &&
            !(confirm &&
              confirm(FileText::tr("%1 is not a parameter file (%2). Replace it with the "
                                   "parameters?")
                          .arg(QDir::toNativeSeparators(path), refusal)))) {
            r.status = FileText::tr("Not saved; %1 was left as it was")
                           .arg(QDir::toNativeSeparators(path));
            return r;
        }
    }
    try {
        ParameterFileIO::save(path.toStdString(), table);
    } catch (const ParameterFile::Error& e) {
        r.refused = e.cells();
        r.status = toQString(e.what());
        return r;
    }
    // What was written, not the target's size: a device or a FIFO has none.
    r.logged = FileText::tr("Saved %1, %2 bytes")
                   .arg(QDir::toNativeSeparators(path))
                   .arg(ParameterFile::encode(table).size());
    return r;
}

Result load(const QString& directory, const QString& selectedName) {
    Result r;
    if (selectedName.isEmpty()) {
        r.status = FileText::tr("Select a file in the list first, then press Load");
        return r;
    }
    if (const QString why = checkFileName(selectedName); !why.isEmpty()) {
        r.status = why;
        return r;
    }
    const QString path = QDir::toNativeSeparators(QDir(directory).filePath(selectedName));
    try {
        r.loaded = ParameterFileIO::load(path.toStdString());
    } catch (const ParameterFile::Error& e) {
        r.status = toQString(e.what());
        return r;
    }
    r.logged = FileText::tr("Loaded %1 (speeds in %2)")
                   .arg(QDir::toNativeSeparators(path),
                        toQString(std::string(unitName(r.loaded->speedUnit()))));
    return r;
}

}  // namespace qx84r::FileActions
