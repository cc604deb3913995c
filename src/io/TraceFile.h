// A wire trace written to a file or to standard error, one formatted
// TraceLine per text line (protocol/Trace.h gives the form).
#pragma once

#include <QFile>
#include <memory>
#include <mutex>
#include <string>

#include "protocol/Trace.h"

namespace qx84r {

class TraceFile : public TraceSink {
public:
    // Opens `path` for writing, replacing what it held; "-" means standard
    // error, written line by line. Throws std::runtime_error with the whole
    // sentence ("could not open the trace file PATH: REASON") when the file
    // cannot be opened, so that a caller can refuse before a line is sent.
    static std::shared_ptr<TraceFile> open(const std::string& path);
    ~TraceFile() override;  // writes out what is still held
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    // Keeps the line, writing a file out in blocks of some kilobytes.
    // Safe to call from any thread; never throws. After a failed write the
    // trace takes nothing more.
    void record(const TraceLine& line) override;

    // Writes out what is held. Returns the first failure as a sentence
    // ("could not write the trace to PATH: REASON"), or an empty string while
    // every line reached the file.
    std::string flush();

    const std::string& path() const { return path_; }

private:
    TraceFile(std::string path, bool toStderr);
    void writeOutLocked();

    std::mutex mutex_;
    std::string path_;
    bool toStderr_;
    QFile file_;
    std::string held_;
    std::string failure_;
};

}  // namespace qx84r
