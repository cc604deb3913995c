#include "files/FileText.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "files/ParameterFile.h"
#include "table/Phrase.h"

namespace qx84r {

std::filesystem::path pathFromUtf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string utf8FromPath(const std::filesystem::path& path) {
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

std::string readBoundedFile(const std::string& path, std::size_t maxBytes,
                            std::string_view tooLarge) {
    const std::filesystem::path file = pathFromUtf8(path);
    auto refuse = [&](const std::string& why) -> FileTextError {
        return FileTextError(
            say(QX84R_TEXT("qx84r::FileText", "could not read %1: %2"), {path, why}), why);
    };
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (error) throw refuse(error.message());
    if (status.type() == std::filesystem::file_type::directory)
        throw refuse(words(QX84R_TEXT("qx84r::FileText", "it is a directory")));
    if (status.type() != std::filesystem::file_type::regular)
        throw refuse(words(QX84R_TEXT("qx84r::FileText", "it is not a regular file")));
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw refuse(errno != 0 ? std::string(std::strerror(errno))
                                : words(QX84R_TEXT("qx84r::FileText", "it could not be opened")));
    std::string text(maxBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) throw refuse(words(QX84R_TEXT("qx84r::FileText", "a read failed")));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > maxBytes)
        throw FileTextError(tooLargeText(path, tooLarge),
                            say(QX84R_TEXT("qx84r::FileText", "it is %1"), {tooLarge}));
    return text;
}

std::string tooLargeText(const std::string& path, std::string_view tooLarge) {
    return say(QX84R_TEXT("qx84r::FileText", "%1 is %2"), {path, tooLarge});
}

std::string parameterFileTooLarge() {
    return words(
        QX84R_TEXT("qx84r::FileText", "larger than 64 KiB; a parameter file is under 1 KiB"));
}

std::string readParameterFileText(const std::string& path) {
    return readBoundedFile(path, ParameterFile::kMaxFileSize, parameterFileTooLarge());
}

}  // namespace qx84r
