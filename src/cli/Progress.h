// "read: 120/304 lines" on stderr while a transfer runs.
#pragma once

#include <string>

namespace qx84r::cli {

// Shows only when `allowed` (no trace on stderr) and stderr is a terminal;
// wiped again by clear() or at its end, before anything else is printed.
class Progress {
public:
    Progress(std::string label, std::string unit, bool allowed);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void operator()(int done, int total);
    void clear();

private:
    std::string label_;
    std::string unit_;
    bool enabled_;
    int width_ = 0;
};

}  // namespace qx84r::cli
