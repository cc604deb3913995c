#include "io/ParameterFileIO.h"

#include <QFile>
#include <QFileInfo>
#include <string_view>

#include "files/FileText.h"
#include "io/OutputPath.h"
#include "io/TerminalFile.h"
#include "table/Phrase.h"

namespace qx84r::ParameterFileIO {

namespace {
std::string describe(const QFileDevice& file) {
    return file.errorString().toStdString();
}
}  // namespace

ChannelTable load(const std::string& path) {
    const QString qpath = QString::fromStdString(path);
    const QFileInfo info(qpath);
    if (info.isDir())
        throw ParameterFile::Error(
            say(QX84R_TEXT("qx84r::ParameterFileIO", "%1 is a directory, not a parameter file"),
                {path}));
    // A serial line never ends: reading one would wait for ever, holding the port.
    if (isTerminalOrSerialPort(path))
        throw ParameterFile::Error(
            say(QX84R_TEXT("qx84r::ParameterFileIO",
                           "%1 is a terminal or serial port, not a parameter file"),
                {path}));
    QFile file(qpath);
    if (!file.open(QIODevice::ReadOnly))
        throw ParameterFile::Error(
            say(QX84R_TEXT("qx84r::ParameterFileIO", "could not open %1: %2"),
                {path, describe(file)}),
            ParameterFile::Error::Kind::Unreadable);
    // Read one byte past the limit so that an oversized file is told apart
    // without reading it whole (also for devices whose size is unknown).
    const QByteArray data = file.read(static_cast<qint64>(ParameterFile::kMaxFileSize) + 1);
    if (file.error() != QFileDevice::NoError)
        throw ParameterFile::Error(
            say(QX84R_TEXT("qx84r::ParameterFileIO", "could not read %1: %2"),
                {path, describe(file)}),
            ParameterFile::Error::Kind::Unreadable);
    if (static_cast<std::size_t>(data.size()) > ParameterFile::kMaxFileSize)
        throw ParameterFile::Error(tooLargeText(path, parameterFileTooLarge()));
    try {
        return ParameterFile::decode(
            std::string_view(data.constData(), static_cast<size_t>(data.size())));
    } catch (const ParameterFile::Error& e) {
        throw ParameterFile::Error(
            say(QX84R_TEXT("qx84r::ParameterFileIO", "%1: %2"), {path, e.what()}), e.cells(),
            e.kind());
    }
}

void save(const std::string& path, const ChannelTable& table) {
    const std::string text = ParameterFile::encode(table);  // throws before anything is touched
    if (const std::string why = OutputPath::save(path, text); !why.empty())
        throw ParameterFile::Error(
            say(QX84R_TEXT("qx84r::ParameterFileIO", "could not save to %1: %2"), {path, why}),
            ParameterFile::Error::Kind::NotSaved);
}

}  // namespace qx84r::ParameterFileIO
