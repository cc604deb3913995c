#include "io/TraceFile.h"

#include <cstdio>
#include <stdexcept>

#include "io/QtText.h"

namespace qx84r {

namespace {
// Held text is written out once it reaches this size (and on flush()).
constexpr std::size_t kBlock = 16 * 1024;
}  // namespace

TraceFile::TraceFile(std::string path, bool toStderr)
    : path_(std::move(path)), toStderr_(toStderr) {}

std::shared_ptr<TraceFile> TraceFile::open(const std::string& path) {
    const bool toStderr = path == "-";
    std::shared_ptr<TraceFile> trace(new TraceFile(toStderr ? "standard error" : path, toStderr));
    const bool opened =
        toStderr ? trace->file_.open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered)
                 : (trace->file_.setFileName(toQString(path)),
                    trace->file_.open(QIODevice::WriteOnly | QIODevice::Truncate |
                                      QIODevice::Unbuffered));
    if (!opened)
        throw std::runtime_error("could not open the trace file " + path + ": " +
                                 toStdString(trace->file_.errorString()));
    return trace;
}

TraceFile::~TraceFile() {
    flush();
}

void TraceFile::record(const TraceLine& line) {
    std::lock_guard lock(mutex_);
    if (!failure_.empty()) return;
    held_ += formatTraceLine(line);
    held_ += '\n';
    if (toStderr_ || held_.size() >= kBlock) writeOutLocked();
}

std::string TraceFile::flush() {
    std::lock_guard lock(mutex_);
    writeOutLocked();
    return failure_;
}

void TraceFile::writeOutLocked() {
    if (held_.empty() || !failure_.empty()) return;
    const auto size = static_cast<qint64>(held_.size());
    if (file_.write(held_.data(), size) != size)
        failure_ =
            "could not write the trace to " + path_ + ": " + toStdString(file_.errorString());
    held_.clear();
}

}  // namespace qx84r
