/*
 * Writes trace lines to one of two outputs, chosen once in open(): direct_ for paths that
 * OutputPath calls Direct, file_ for standard error and the remaining paths. record() formats a
 * line and writes it under mutex_. The first write error is kept in failure_, which stops further
 * writing and is what flush() hands back.
 */
#include "io/TraceFile.h"

#include <cstdio>
#include <stdexcept>

#include "io/QtText.h"
#include "table/Phrase.h"

namespace qx84r {

TraceFile::TraceFile(std::string path) : path_(std::move(path)) {}

std::string TraceFile::name() const {
    return path_ == "-" ? words(QX84R_TEXT("qx84r::TraceFile", "standard error")) : path_;
}

std::shared_ptr<TraceFile> TraceFile::open(const std::string& path) {
    const bool toStderr = path == "-";
    // The constructor is private, which rules out std::make_shared. When refuse() throws, this
    // pointer frees the object.
    std::shared_ptr<TraceFile> trace(new TraceFile(path));
    // Never returns, so the code after each call runs only when there was nothing to refuse.
    auto refuse = [&](const std::string& why) {
        throw TraceFileError(say(
            QX84R_TEXT("qx84r::TraceFile", "could not open the trace file %1: %2"), {path, why}));
    };
    // QFile does not close a stream it was handed already open, so standard error outlives the
    // trace.
    if (toStderr) {
        if (!trace->file_.open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered))
            refuse(toStdString(trace->file_.errorString()));
        return trace;
    }
    const OutputPath::Kind kind = OutputPath::kindOf(path);
    if (kind == OutputPath::Kind::Direct) {
        if (const std::string why = trace->direct_.open(path); !why.empty()) refuse(why);
        return trace;
    }
    if (kind == OutputPath::Kind::Disk || kind == OutputPath::Kind::Reserved)
        refuse(OutputPath::refusal(kind));
    // Unbuffered: every line reaches the system when it is recorded.
    trace->file_.setFileName(toQString(path));
    if (!trace->file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        refuse(toStdString(trace->file_.errorString()));
    return trace;
}

TraceFile::~TraceFile() = default;

void TraceFile::record(const TraceLine& line) {
    std::lock_guard lock(mutex_);
    // Once a line has failed, later ones are dropped, so the trace has no gap in its middle and
    // failure_ keeps the first reason.
    if (!failure_.empty()) return;
    std::string text = formatTraceLine(line);
    text += '\n';
    std::string why;
    if (direct_.isOpen()) {
        why = direct_.write(text);
    } else {
        // A write may take only part of the line; the next one then tells why.
        const char* next = text.data();
        auto left = static_cast<qint64>(text.size());
        while (left > 0 && why.empty()) {
            const qint64 n = file_.write(next, left);
            // Zero counts as a failure too, since a write that makes no progress would repeat for
            // ever.
            if (n <= 0) {
                why = toStdString(file_.errorString());
            } else {
                next += n;
                left -= n;
            }
        }
    }
    if (!why.empty())
        failure_ = say(QX84R_TEXT("qx84r::TraceFile", "could not write the trace to %1: %2"),
                       {name(), why});
}

std::string TraceFile::incomplete(const std::string& failure) {
    return say(QX84R_TEXT("qx84r::TraceFile", "%1; the trace is incomplete"), {failure});
}

std::string TraceFile::flush() {
    // Nothing is buffered here to write out; the lock is for failure_, which record() may be
    // setting on another thread.
    std::lock_guard lock(mutex_);
    return failure_;
}

}  // namespace qx84r
