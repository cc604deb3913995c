// A wire trace written to a file or to standard error, one formatted
// TraceLine per text line (protocol/Trace.h gives the form).
#pragma once

#include <QFile>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "io/OutputPath.h"
#include "protocol/Trace.h"

namespace qx84r {

// A trace file that cannot be opened; what() is the whole sentence.
class TraceFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TraceFile : public TraceSink {
public:
    // Opens `path` for writing: a regular file is replaced by the trace (what
    // it held is gone), a device, a FIFO or a socket is written in place
    // (io/OutputPath.h), "-" means standard error. Throws TraceFileError
    // with the whole sentence ("could not open the trace file PATH: REASON")
    // when it cannot be opened, so that a caller can refuse before a line is
    // sent; a FIFO that no program reads is refused at once.
    static std::shared_ptr<TraceFile> open(const std::string& path);
    ~TraceFile() override;
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    // Writes the line out at once, so that the trace holds every line up to
    // the last even when the program is killed. Safe to call from any
    // thread; never throws. After a failed write the trace takes nothing
    // more.
    void record(const TraceLine& line) override;

    // The first failure as a sentence ("could not write the trace to PATH:
    // REASON"), or an empty string while every line reached the file. For
    // the caller to tell, as a warning: a failed trace stops nothing.
    std::string flush();
    // A failure from flush() as both programs warn of it: "FAILURE; the
    // trace is incomplete".
    static std::string incomplete(const std::string& failure);

    // As given: "-" for standard error.
    const std::string& path() const { return path_; }

private:
    explicit TraceFile(std::string path);
    // The file's name for a message: the path, or "standard error".
    std::string name() const;

    std::mutex mutex_;
    std::string path_;
    QFile file_;           // a regular file or standard error
    DirectOutput direct_;  // a device, a FIFO or a socket
    std::string failure_;
};

}  // namespace qx84r
