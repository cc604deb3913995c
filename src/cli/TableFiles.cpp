#include "cli/TableFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include "cli/Failure.h"
#include "files/ParameterFile.h"
#include "io/FileInUse.h"
#include "io/OutputPath.h"
#include "io/ParameterFileIO.h"
#include "io/QtText.h"
#include "transfer/WriteSequence.h"

namespace qx84r::cli {

int exitCodeOf(const ParameterFile::Error& error) {
    switch (error.kind()) {
        case ParameterFile::Error::Kind::NotSaved:
            return kDeviceFailure;
        case ParameterFile::Error::Kind::Invalid:
        case ParameterFile::Error::Kind::Unreadable:
            break;
    }
    return kBadInput;
}

ChannelTable loadTable(const std::string& path) {
    try {
        return ParameterFileIO::load(path);
    } catch (const ParameterFile::Error& e) {
        throwFailure(exitCodeOf(e), e.what());
    }
}

ChannelTable loadWritableTable(const std::string& path) {
    ChannelTable table;
    try {
        table = ParameterFileIO::load(path);
    } catch (const ParameterFile::Error& e) {
        throwFailure(exitCodeOf(e), std::string(e.what()) + "; nothing was sent");
    }
    try {
        WriteSequence::validate(table);
    } catch (const WriteRefused& e) {
        std::string message = path + ": " + e.what();
        if (e.unitMismatch() && !e.cells().empty())
            message += " (" + e.cells().front().describe() + "); nothing was sent";
        throwFailure(kBadInput, message);
    }
    return table;
}

std::string unsavableReason(const std::string& path) {
    const QFileInfo given(toQString(OutputPath::plainPath(path)));
    // A symbolic link to nothing yet is saved as its target: the target's
    // directory is the one that must take the file.
    const bool viaLink = given.isSymLink() && !given.exists();
    const QFileInfo info = viaLink ? QFileInfo(given.symLinkTarget()) : given;
    // A device, a FIFO or a socket is written in place (io/OutputPath.h):
    // only it must be writable, whatever its directory allows.
    const OutputPath::Kind kind = OutputPath::kindOf(path);
    if (std::string why = OutputPath::refusal(kind); !why.empty()) return why;
    if (kind == OutputPath::Kind::Direct) {
        // NUL or CON of Windows: opened as the save will open it.
        if (OutputPath::isWindowsDevice(path)) {
            DirectOutput probe;
            return probe.open(path);
        }
        return info.isWritable() ? "" : "it is not writable";
    }
    const std::string link = viaLink ? " (where the symbolic link points)" : "";
    const QFileInfo dir(info.absolutePath());
    if (!dir.exists())
        return "the directory " + toStdString(dir.filePath()) + " does not exist" + link;
    if (!dir.isDir()) return toStdString(dir.filePath()) + " is not a directory" + link;
    // The file is replaced through a temporary file beside it: both the
    // directory and an existing file must be writable.
    if (!dir.isWritable())
        return "the directory " + toStdString(dir.filePath()) + " is not writable" + link;
    if (info.exists() && !info.isWritable()) return "the file is not writable";
    // Another program holds it open (Windows): the replace would fail at the end.
    if (kind == OutputPath::Kind::Regular)
        if (const std::string why = inUseBy(path); !why.empty())
            return why + "; close it there and try again";
    // What the save will do first, tried now: a temporary file in the
    // directory. It catches what the checks above cannot see (the access
    // rules of a Windows folder, a read-only mount) before a single command
    // goes out.
    QTemporaryFile probe(QDir(info.absolutePath()).filePath(QStringLiteral(".qx84r-check-XXXXXX")));
    if (!probe.open())
        return "could not create a file in " +
               toStdString(QDir::toNativeSeparators(info.absolutePath())) + " (" +
               toStdString(probe.errorString()) + ")";
    return {};
}

void checkSavable(const std::string& path) {
    if (const std::string why = unsavableReason(path); !why.empty())
        throwFailure(kDeviceFailure, "could not save to " + path + ": " + why);
}

}  // namespace qx84r::cli
