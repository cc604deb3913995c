// A temporary directory that is removed with everything in it when the
// object goes, also when a test fails half-way.
#pragma once

#include <errno.h>
#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

namespace qx84r::test {

class TempDir {
public:
    // A fresh directory named `prefix` plus six random characters in
    // $TMPDIR (or /tmp; on Windows the user's temporary folder, with
    // forward slashes). Throws std::runtime_error when it cannot be made.
    explicit TempDir(const std::string& prefix = "qx84r-test") {
#ifdef _WIN32
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        std::random_device random;
        static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            std::string name = prefix + "-";
            for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
            std::error_code error;
            const std::filesystem::path candidate = base / name;
            if (std::filesystem::create_directory(candidate, error))
                path_ = candidate.generic_string();
            else if (error)
                throw std::runtime_error("could not create the directory " +
                                         candidate.generic_string() + ": " + error.message());
        }
        if (path_.empty())
            throw std::runtime_error("could not create a directory " + prefix + "-* in " +
                                     base.generic_string());
#else
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("could not create a directory from " + pattern + ": " +
                                     std::strerror(errno));
        path_ = pattern;
#endif
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const {
        return path_;
    }
    std::string file(const std::string& name) const {
        return path_ + "/" + name;
    }

private:
    std::string path_;
};

}  // namespace qx84r::test
