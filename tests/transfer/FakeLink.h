// A scripted stand-in for the serial link: records every call and answers
// each read from a small model of the controller's memory, unless a test
// scripts something else for one command.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "protocol/Link.h"

namespace qx84r::test {

struct LinkEvent {
    enum Kind { Send, Discard, Await, Pause } kind;
    std::string text;                       // Send, Await: the command
    std::chrono::milliseconds duration{0};  // Pause
};

class FakeLink : public Link {
public:
    // What to do for one awaited command instead of the normal answer.
    struct Scripted {
        std::optional<std::string> reply;           // the raw reply, CR LF included
        std::optional<LinkError::Kind> error;       // or this failure
        std::string errorMessage = "link failure";  // what() of the failure

        static Scripted answer(std::string raw) { return {std::move(raw), std::nullopt, {}}; }
        static Scripted fail(LinkError::Kind kind, std::string message) {
            return {std::nullopt, kind, std::move(message)};
        }
    };

    // Called before each send (index of the line, command); may throw or cancel.
    std::function<void(int, std::string_view)> beforeSend;
    // Called at each pause.
    std::function<void(std::chrono::milliseconds)> onPause;
    // Called before each reply is handed back.
    std::function<void(std::string_view)> beforeReply;

    std::map<std::string, Scripted> script;
    // Whether pause() really waits (for tests of the pacing) or returns at once.
    bool realPauses = false;
    std::vector<LinkEvent> events;

    void sendLine(std::string_view text) override {
        if (beforeSend) beforeSend(sendCount_, text);
        ++sendCount_;
        events.push_back({LinkEvent::Send, std::string(text)});
    }
    void discardInput() override { events.push_back({LinkEvent::Discard, {}}); }
    std::string awaitReply(std::string_view command) override {
        events.push_back({LinkEvent::Await, std::string(command)});
        if (beforeReply) beforeReply(command);
        if (auto it = script.find(std::string(command)); it != script.end()) {
            if (it->second.error) throw LinkError(*it->second.error, {{}, it->second.errorMessage});
            return *it->second.reply;
        }
        return normalReply(command);
    }
    void pause(std::chrono::milliseconds duration, const CancelToken&) override {
        events.push_back({LinkEvent::Pause, {}, duration});
        if (onPause) onPause(duration);
        if (realPauses) std::this_thread::sleep_for(duration);
    }

    std::vector<std::string> sent() const {
        std::vector<std::string> out;
        for (const auto& e : events)
            if (e.kind == LinkEvent::Send) out.push_back(e.text);
        return out;
    }
    int count(LinkEvent::Kind kind) const {
        int n = 0;
        for (const auto& e : events) n += e.kind == kind;
        return n;
    }

    // The model: byte a of channel c is 0x10 * c + a, except the three bytes
    // of Position, which hold -(c + 1) * 16 (FFFFF0, FFFFE0, ...). Speeds in
    // PPS are "00" + c + "500" style six-digit texts and the backlash is
    // 5 characters.
    static std::string byteOf(int channel, int address) {
        char buf[4];
        if (address <= 2) {
            const unsigned v = (0x1000000u - 16u * unsigned(channel + 1)) & 0xFFFFFFu;
            std::snprintf(buf, sizeof buf, "%02X", (v >> (8 * (2 - address))) & 0xFFu);
        } else {
            std::snprintf(buf, sizeof buf, "%02X", (0x10 * channel + address) & 0xFF);
        }
        return buf;
    }
    static std::string ppsOf(char which, int channel) {
        return std::string("0") + which + "0" + "0123456789ABCDEF"[channel] + "50";
    }
    static std::string backlashOf(int channel) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "+%04d", channel * 3);
        return buf;
    }
    static int hexValue(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

    // Replies carry a leading character the decoders skip, and for the byte
    // and speed reads trailing characters they ignore too.
    static std::string normalReply(std::string_view command) {
        const std::string cmd(command);
        if (cmd.size() == 4 && cmd.rfind("S4", 0) == 0)
            return "R" + byteOf(hexValue(cmd[2]), hexValue(cmd[3])) + "\r\n";
        if (cmd.size() == 5 && cmd.rfind("SP", 0) == 0 && cmd[3] == '?')
            return "R" + ppsOf(cmd[2], hexValue(cmd[4])) + "x\r\n";
        if (cmd.size() == 3 && cmd[0] == 'B' && cmd[2] == '?')
            return backlashOf(hexValue(cmd[1])) + "\r\n";
        return "?\r\n";
    }

private:
    int sendCount_ = 0;
};

}  // namespace qx84r::test
