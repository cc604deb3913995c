/*
 * Reads a file whole under a byte bound and turns a failure into a FileTextError with the full
 * sentence, the bare reason and the step reached. The type is looked up before the open, then one
 * read takes at most the bound plus one byte. Parameter files use the same read with their own
 * bound.
 */
#include "files/FileText.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "files/ParameterFile.h"
#include "table/Phrase.h"

namespace qx84r {

std::filesystem::path pathFromUtf8(std::string_view text) {
    // The char8_t string makes the path constructor take the bytes as UTF-8; on Windows plain char
    // would be read in the system's narrow encoding.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string utf8FromPath(const std::filesystem::path& path) {
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

std::string readBoundedFile(const std::string& path, std::size_t maxBytes,
                            std::string_view tooLarge, FileKinds kinds) {
    using Step = FileTextError::Step;
    const std::filesystem::path file = pathFromUtf8(path);
    auto refuse = [&](const std::string& why, Step step) -> FileTextError {
        return FileTextError(
            say(QX84R_TEXT("qx84r::FileText", "could not read %1: %2"), {path, why}), why, step);
    };
    // The system's reason of the last failed call, else `fallback`.
    auto systemReason = [](const Phrase& fallback) {
        return errno != 0 ? std::string(std::strerror(errno)) : words(fallback);
    };
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (error) throw refuse(error.message(), Step::Reach);
    if (status.type() == std::filesystem::file_type::directory)
        throw refuse(directoryReason(), Step::Directory);
    // Tested before the open, since opening a FIFO for reading waits until something opens it for
    // writing.
    if (status.type() != std::filesystem::file_type::regular && kinds == FileKinds::RegularOnly)
        throw refuse(words(QX84R_TEXT("qx84r::FileText", "it is not a regular file")),
                     Step::NotRegular);
    // A call that succeeds need not reset errno, so an old value could be told as the reason.
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw refuse(systemReason(QX84R_TEXT("qx84r::FileText", "it could not be opened")),
                     Step::Open);
    // The extra byte tells a full file from one too large: with maxBytes 65536, a file of 65536
    // bytes gives gcount 65536 and passes, a longer one gives 65537.
    std::string text(maxBytes + 1, '\0');
    errno = 0;
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer sets eofbit and failbit, the usual case; badbit alone marks a
    // failed read.
    if (in.bad())
        throw refuse(systemReason(QX84R_TEXT("qx84r::FileText", "a read failed")), Step::Read);
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > maxBytes)
        throw FileTextError(tooLargeText(path, tooLarge),
                            say(QX84R_TEXT("qx84r::FileText", "it is %1"), {tooLarge}),
                            Step::TooLarge);
    return text;
}

std::string directoryReason() {
    return words(QX84R_TEXT("qx84r::FileText", "it is a directory"));
}

std::string tooLargeText(const std::string& path, std::string_view tooLarge) {
    return say(QX84R_TEXT("qx84r::FileText", "%1 is %2"), {path, tooLarge});
}

std::string parameterFileTooLarge() {
    return words(
        QX84R_TEXT("qx84r::FileText", "larger than 64 KiB; a parameter file is under 1 KiB"));
}

std::string readParameterFileText(const std::string& path, FileKinds kinds) {
    return readBoundedFile(path, ParameterFile::kMaxFileSize, parameterFileTooLarge(), kinds);
}

}  // namespace qx84r
