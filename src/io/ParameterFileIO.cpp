#include "io/ParameterFileIO.h"

#include "files/FileText.h"
#include "io/OutputPath.h"
#include "io/TerminalFile.h"
#include "table/Phrase.h"

namespace qx84r::ParameterFileIO {

ChannelTable load(const std::string& path) {
    // A serial line never ends: reading one would wait for ever, holding the port.
    if (isTerminalOrSerialPort(path))
        throw ParameterFile::Error(
            say(QX84R_TEXT("qx84r::ParameterFileIO",
                           "%1 is a terminal or serial port, not a parameter file"),
                {path}));
    std::string text;
    try {
        // A pipe or a device is read as a file is, up to the bound (/dev/null,
        // another program's output).
        text = readParameterFileText(path, FileKinds::AnyButDirectory);
    } catch (const FileTextError& e) {
        using Step = FileTextError::Step;
        switch (e.step()) {
            case Step::Directory:
                throw ParameterFile::Error(say(
                    QX84R_TEXT("qx84r::ParameterFileIO", "%1 is a directory, not a parameter file"),
                    {path}));
            case Step::Reach:
            case Step::Open:
                throw ParameterFile::Error(
                    say(QX84R_TEXT("qx84r::ParameterFileIO", "could not open %1: %2"),
                        {path, e.reason()}),
                    ParameterFile::Error::Kind::Unreadable);
            case Step::Read:
            case Step::NotRegular:
                throw ParameterFile::Error(e.what(), ParameterFile::Error::Kind::Unreadable);
            case Step::TooLarge:
                break;
        }
        throw ParameterFile::Error(e.what());
    }
    return ParameterFile::decodeFile(path, text);
}

void save(const std::string& path, const ChannelTable& table) {
    const std::string text = ParameterFile::encode(table);  // throws before anything is touched
    if (const std::string why = OutputPath::save(path, text); !why.empty())
        throw ParameterFile::Error(
            say(QX84R_TEXT("qx84r::ParameterFileIO", "could not save to %1: %2"), {path, why}),
            ParameterFile::Error::Kind::NotSaved);
}

}  // namespace qx84r::ParameterFileIO
