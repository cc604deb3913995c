#include "transfer/ReadSequence.h"

#include <algorithm>
#include <optional>

#include "protocol/ControllerProtocol.h"
#include "table/CellOrder.h"
#include "table/CellProblem.h"
#include "table/CellRule.h"
#include "table/Phrase.h"
#include "table/Text.h"

namespace qx84r {

namespace P = ControllerProtocol;

namespace {

// What a reply must hold for its field: the characters in front of the CR LF.
enum class ReplyForm { PositionByte, Byte, SpeedPps, Backlash };

// The shortest line (without CR LF) that holds the field.
std::size_t minimumLength(ReplyForm form) {
    switch (form) {
        case ReplyForm::PositionByte:
        case ReplyForm::Byte:
            return 3;
        case ReplyForm::SpeedPps:
            return 7;
        case ReplyForm::Backlash:
            return 5;
    }
    return 0;
}

std::string expectation(ReplyForm form) {
    switch (form) {
        case ReplyForm::PositionByte:
            return words(QX84R_TEXT("qx84r::ReadSequence", "two hex digits were expected"));
        case ReplyForm::Byte:
            return words(
                QX84R_TEXT("qx84r::ReadSequence",
                           "a byte (two hex digits after the first character) was expected"));
        case ReplyForm::SpeedPps:
            return words(QX84R_TEXT("qx84r::ReadSequence",
                                    "a speed in pulses per second (at least 7 characters before CR "
                                    "LF) was expected"));
        case ReplyForm::Backlash:
            return words(
                QX84R_TEXT("qx84r::ReadSequence",
                           "a backlash (at least 5 characters before CR LF) was expected"));
    }
    return {};
}

// The column a step reads: ReadStep 1..11 the column of that number, any
// other value the backlash.
ParameterField fieldOfStep(int readStep) {
    return readStep >= 1 && readStep <= kFieldCount ? kAllFields[static_cast<size_t>(readStep - 1)]
                                                    : ParameterField::Backlash;
}

// The reply up to its first CR LF (the whole of it when there is none).
std::string_view lineOf(std::string_view reply) {
    const auto end = reply.find("\r\n");
    return end == std::string_view::npos ? reply : reply.substr(0, end);
}

// How a description of a stopped read begins when nothing more is known.
std::string readStopped() {
    return words(QX84R_TEXT("qx84r::ReadSequence", "read stopped"));
}

}  // namespace

ReadSequence::ReadSequence(Link& link, UnitSource unit, CellSink onCell, ProgressSink onProgress)
    : link_(link),
      unit_(std::move(unit)),
      onCell_(std::move(onCell)),
      onProgress_(std::move(onProgress)) {}

std::string ReadSequence::describeReadStop(int cellsDone, std::string_view what) {
    const std::string stopped = what.empty() ? readStopped() : std::string(what);
    if (cellsDone <= 0)
        return say(QX84R_TEXT("qx84r::ReadSequence",
                              "%1 before the first cell; every cell holds its earlier value"),
                   {stopped});
    const CellAt last = cellAt(std::min(cellsDone, kCellCount) - 1);
    std::string out =
        say(QX84R_TEXT("qx84r::ReadSequence", "%1 after %2; fresh: %3"),
            {stopped, cellLabel(last.field, last.channel), describeFirstCells(cellsDone)});
    if (cellsDone < kCellCount) {
        const CellAt next = cellAt(cellsDone);
        out = say(QX84R_TEXT("qx84r::ReadSequence", "%1; earlier values: everything from %2 on"),
                  {out, cellLabel(next.field, next.channel)});
    }
    return out;
}

void ReadSequence::start() {
    readStep_ = 1;
    linesSent_ = 0;
    columnsDone_ = 0;
    cellsDone_ = 0;
    if (onProgress_) onProgress_(linesSent_, kTotalLines);
}

namespace {

// One step's traffic, with the bookkeeping shared by every command of it.
class StepRunner {
public:
    // `howFar(what)` tells how far the read got, beginning with `what`
    // ("read stopped"); `total` is the line count progress goes toward.
    using HowFar = std::function<std::string(std::string_view what)>;

    StepRunner(Link& link, const CancelToken& cancel, int& linesSent, HowFar howFar, int total,
               const ReadSequence::ProgressSink& onProgress)
        : link_(link),
          cancel_(cancel),
          linesSent_(linesSent),
          howFar_(std::move(howFar)),
          total_(total),
          onProgress_(onProgress) {}

    // Reads the cell of `channel` in `field` in the form the field takes:
    // three bytes for a 24-bit value (on the Position column each channel
    // first gets the S1R pair), the backlash command for the backlash, the
    // PPS command for a speed in PPS, and a one-byte read for any other.
    // nullopt when cancelled before a line went out. Throws ReadError.
    std::optional<std::string> cell(ParameterField field, SpeedUnit unit, int channel) {
        if (isSigned24(field)) {
            if (field == ParameterField::Position) {
                for (int i = 0; i < ReadSequence::kResetsPerChannel; ++i)
                    if (!sendOnly(P::kResetCommand, channel)) return std::nullopt;
            }
            const int first = P::firstAddress(field);
            std::string hex6;
            for (int i = 0; i < 3; ++i) {
                const auto byte =
                    read(P::readByteCommand(channel, first + i), channel, ReplyForm::PositionByte);
                if (!byte) return std::nullopt;
                hex6 += *byte;
            }
            return P::decodeSigned24(hex6);
        }
        if (field == ParameterField::Backlash)
            return read(P::readBacklashCommand(channel), channel, ReplyForm::Backlash);
        if (isSpeed(field) && unit == SpeedUnit::Pps)
            return read(P::readSpeedPpsCommand(field, channel), channel, ReplyForm::SpeedPps);
        return read(P::readByteCommand(channel, P::firstAddress(field)), channel, ReplyForm::Byte);
    }

private:
    // False when cancelled before the line went out.
    bool sendOnly(std::string_view command, int channel) {
        if (cancel_.isCancelled()) return false;
        guarded(command, channel, [&] { link_.sendLine(command); });
        ++linesSent_;
        report();
        return true;
    }

    // Sends a command and returns the field its reply holds; nullopt when
    // cancelled before the command went out. Throws ReadError.
    std::optional<std::string> read(const std::string& command, int channel, ReplyForm form) {
        if (cancel_.isCancelled()) return std::nullopt;
        std::string reply;
        guarded(command, channel, [&] {
            link_.discardInput();
            link_.sendLine(command);
            ++linesSent_;
            reply = link_.awaitReply(command);
        });
        report();
        return field(command, channel, reply, form);
    }

    std::string where(std::string_view command, int channel) const {
        return std::string(command) + " (" + rowCaption(channel) + ")";
    }
    std::string howFar() const { return howFar_(readStopped()); }
    std::string stoppedAt(std::string_view command, int channel) const {
        return howFar_(say(QX84R_TEXT("qx84r::ReadSequence", "read stopped at %1"),
                           {where(command, channel)}));
    }

    template <typename Fn>
    void guarded(std::string_view command, int channel, Fn&& fn) {
        try {
            fn();
        } catch (const LinkError& e) {
            const auto stop = [&e](ReadError::Cause cause, const std::string& fault,
                                   const std::string& howFar) {
                throw ReadError(cause,
                                say(QX84R_TEXT("qx84r::ReadSequence", "%1; %2"), {fault, howFar}),
                                fault, e);
            };
            switch (e.kind()) {
                case LinkError::Kind::Timeout:
                    stop(
                        ReadError::Cause::NoReply,
                        say(QX84R_TEXT("qx84r::ReadSequence", "no reply from the controller to %1"),
                            {where(command, channel)}),
                        howFar());
                    break;
                case LinkError::Kind::HangUp:
                    stop(ReadError::Cause::LinkLost, e.what(), stoppedAt(command, channel));
                    break;
                default:
                    stop(ReadError::Cause::Io, e.what(), stoppedAt(command, channel));
                    break;
            }
        }
    }

    std::string field(const std::string& command, int channel, std::string_view reply,
                      ReplyForm form) const {
        const std::string_view line = lineOf(reply);
        std::string value;
        bool ok = line.size() >= minimumLength(form);
        if (ok) {
            switch (form) {
                case ReplyForm::PositionByte:
                    value = P::replyPositionByte(reply);
                    ok = P::isHexDigits(value, 2);
                    break;
                case ReplyForm::Byte:
                    value = P::replyByte(reply);
                    ok = P::isHexDigits(value, 2);
                    break;
                case ReplyForm::SpeedPps:
                    value = P::replySpeedPps(reply);
                    break;
                case ReplyForm::Backlash:
                    value = P::replyBacklash(reply);
                    break;
            }
            ok = ok && findBadCharacter(value).empty();
        }
        if (!ok) {
            const std::string fault = say(
                QX84R_TEXT("qx84r::ReadSequence", "the controller answered %1 with %2 where %3"),
                {where(command, channel), quoted(line), expectation(form)});
            throw ReadError(ReadError::Cause::BadReply,
                            say(QX84R_TEXT("qx84r::ReadSequence", "%1; %2"), {fault, howFar()}),
                            fault);
        }
        return value;
    }

    void report() const {
        if (onProgress_) onProgress_(linesSent_, total_);
    }

    Link& link_;
    const CancelToken& cancel_;
    int& linesSent_;
    HowFar howFar_;
    int total_;
    const ReadSequence::ProgressSink& onProgress_;
};

}  // namespace

ReadSequence::StepResult ReadSequence::step(const CancelToken& cancel) {
    if (cancel.isCancelled()) return StepResult::Cancelled;

    const int current = readStep_;
    const ParameterField field = fieldOfStep(current);
    const bool lastColumn = field == ParameterField::Backlash;
    if (current == 1) {
        // A read begins (again) with its first column.
        linesSent_ = 0;
        columnsDone_ = 0;
        cellsDone_ = 0;
    }
    readStep_ = lastColumn ? 1 : current + 1;

    // The form of a speed column follows the unit in force when its step begins.
    const SpeedUnit unit = isSpeed(field) && unit_ ? unit_() : SpeedUnit::Code;

    StepRunner runner(
        link_, cancel, linesSent_,
        [this](std::string_view what) {
            return stopTeller_ ? stopTeller_(cellsDone_, what) : describeReadStop(cellsDone_, what);
        },
        kTotalLines, onProgress_);
    for (int ch = 0; ch < kChannelCount; ++ch) {
        const auto value = runner.cell(field, unit, ch);
        if (!value) return StepResult::Cancelled;
        ++cellsDone_;
        if (onCell_) onCell_(field, ch, *value);
    }

    ++columnsDone_;
    return lastColumn ? StepResult::Finished : StepResult::More;
}

int ReadSequence::lineCount(const std::vector<CellAt>& cells) {
    int lines = 0;
    for (CellAt cell : cells) {
        if (cell.field == ParameterField::Position)
            lines += 5;  // the S1R pair and three bytes
        else
            lines += commandsPerCell(cell.field);
    }
    return lines;
}

ReadSequence::StepResult ReadSequence::readCells(const std::vector<CellAt>& chosen, SpeedUnit unit,
                                                 const CancelToken& cancel) {
    const std::vector<CellAt> cells = inPassOrder(chosen);

    linesSent_ = 0;
    cellsDone_ = 0;
    const int total = lineCount(cells);
    const int count = static_cast<int>(cells.size());
    if (onProgress_) onProgress_(0, total);
    StepRunner runner(
        link_, cancel, linesSent_,
        [this, count](std::string_view what) {
            return say(count == 1 ? QX84R_TEXT("qx84r::ReadSequence", "%1 after %2 of 1 cell")
                                  : QX84R_TEXT("qx84r::ReadSequence", "%1 after %2 of %3 cells"),
                       {what, std::to_string(cellsDone_), std::to_string(count)});
        },
        total, onProgress_);
    for (CellAt cell : cells) {
        const auto value = runner.cell(cell.field, unit, cell.channel);
        if (!value) return StepResult::Cancelled;
        ++cellsDone_;
        if (onCell_) onCell_(cell.field, cell.channel, *value);
    }
    return StepResult::Finished;
}

ReadSequence::StepResult ReadSequence::run(const CancelToken& cancel) {
    using Clock = std::chrono::steady_clock;
    start();
    // The ticks of a 200 ms timer: the first one a tick after the start; a tick
    // that falls due while a step blocks runs as soon as that step is over.
    Clock::time_point due = Clock::now() + kTick;
    for (;;) {
        const auto now = Clock::now();
        if (due > now) {
            link_.pause(std::chrono::ceil<std::chrono::milliseconds>(due - now), cancel);
        }
        if (cancel.isCancelled()) return StepResult::Cancelled;
        const StepResult result = step(cancel);
        if (result != StepResult::More) return result;
        due = std::max(due + kTick, Clock::now());
    }
}

}  // namespace qx84r
