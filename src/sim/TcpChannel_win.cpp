// The simulated controller on a TCP port, on Winsock. One client at a time:
// further ones wait in the listen queue until it leaves. The wait covers the
// sockets (WSAEventSelect), Ctrl+C and Ctrl+Break, and the end of stdin when
// it is a pipe (a thread of its own reads it, as Windows cannot wait on a
// pipe's end otherwise).
#include <winsock2.h>
#include <ws2tcpip.h>
// winsock2.h first: it must come before windows.h.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "sim/Channel.h"
#include "sim/TcpUrl.h"

namespace qx84r::sim {
namespace {

// Set when the program is asked to end; the channel's wait wakes on it.
HANDLE gStopEvent = nullptr;

// The stdin reader's pipe, and whether the channel is ending: its reads are
// then cancelled, and it ends without asking the program to.
HANDLE gStdin = nullptr;
std::atomic<bool> gStdinStopping{false};

// Reads stdin until its end, which asks the program to end.
DWORD WINAPI readStdin(void*) {
    char buffer[512];
    DWORD n = 0;
    while (!gStdinStopping && ReadFile(gStdin, buffer, sizeof buffer, &n, nullptr) && n > 0) {
    }
    if (!gStdinStopping) SetEvent(gStopEvent);
    return 0;
}

BOOL WINAPI onConsoleControl(DWORD) {
    if (gStopEvent) SetEvent(gStopEvent);
    return TRUE;
}

std::string socketError(int code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out;
    if (n > 0 && text) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), nullptr, 0,
                                             nullptr, nullptr);
        out.resize(static_cast<std::size_t>(size));
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), out.data(), size, nullptr,
                            nullptr);
    }
    if (text) LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '.'))
        out.pop_back();
    return out.empty() ? "error " + std::to_string(code) : out;
}

class TcpChannel : public Channel {
public:
    TcpChannel(std::string host, int port) : host_(std::move(host)), port_(port) {}
    ~TcpChannel() override {
        hangUp();
        stopStdinReader();
        if (socketEvent_) WSACloseEvent(socketEvent_);
        if (started_) WSACleanup();
    }

    std::string open() override {
        WSADATA data;
        if (const int rc = WSAStartup(MAKEWORD(2, 2), &data); rc != 0)
            throw ChannelError("could not start Winsock: " + socketError(rc));
        started_ = true;
        gStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        socketEvent_ = WSACreateEvent();
        if (!gStopEvent || socketEvent_ == WSA_INVALID_EVENT)
            throw ChannelError("could not make an event: " +
                               socketError(static_cast<int>(GetLastError())));
        SetConsoleCtrlHandler(onConsoleControl, TRUE);
        watchStdin();

        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
        addrinfo* found = nullptr;
        const std::string service = std::to_string(port_);
        if (const int rc = getaddrinfo(host_.c_str(), service.c_str(), &hints, &found); rc != 0)
            throw ChannelError("could not find the address " + host_ + ": " + socketError(rc));
        std::string why = "no address";
        for (addrinfo* a = found; a && listener_ == INVALID_SOCKET; a = a->ai_next) {
            const SOCKET s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
            if (s == INVALID_SOCKET) {
                why = socketError(WSAGetLastError());
                continue;
            }
            // Never two servers on one port.
            const BOOL on = TRUE;
            setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
                       sizeof on);
            if (bind(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0 || listen(s, 4) != 0) {
                why = socketError(WSAGetLastError());
                closesocket(s);
                continue;
            }
            listener_ = s;
        }
        freeaddrinfo(found);
        if (listener_ == INVALID_SOCKET)
            throw ChannelError("could not listen on " + host_ + ":" + service + ": " + why);
        sockaddr_storage bound{};
        int length = sizeof bound;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&bound), &length);
        return socketUrl(reinterpret_cast<const sockaddr*>(&bound), static_cast<socklen_t>(length));
    }

    Events wait(std::optional<Clock::time_point> wake, bool wantOutput) override {
        Events events;
        const SOCKET watched = client_ != INVALID_SOCKET ? client_ : listener_;
        // FD_WRITE only while a send waits for room: asked for on a socket
        // with room, it would be told at once, every time.
        const long wanted = client_ == INVALID_SOCKET ? FD_ACCEPT
                            : wantOutput              ? (FD_READ | FD_CLOSE | FD_WRITE)
                                                      : (FD_READ | FD_CLOSE);
        if (WSAEventSelect(watched, socketEvent_, wanted) != 0)
            throw ChannelError("could not watch the socket: " + socketError(WSAGetLastError()));
        DWORD timeout = INFINITE;
        if (wake) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*wake - Clock::now());
            timeout = static_cast<DWORD>(std::max<long long>(0, left.count()));
        }
        const HANDLE handles[2] = {gStopEvent, socketEvent_};
        const DWORD which = WaitForMultipleObjects(2, handles, FALSE, timeout);
        if (which == WAIT_FAILED)
            throw ChannelError("the wait failed: " + socketError(static_cast<int>(GetLastError())));
        if (which == WAIT_OBJECT_0 || WaitForSingleObject(gStopEvent, 0) == WAIT_OBJECT_0) {
            events.stop = true;
            return events;
        }
        if (which != WAIT_OBJECT_0 + 1) return events;  // the time has come
        WSANETWORKEVENTS happened{};
        if (WSAEnumNetworkEvents(watched, socketEvent_, &happened) != 0)
            throw ChannelError("could not read the socket's events: " +
                               socketError(WSAGetLastError()));
        if (client_ == INVALID_SOCKET) {
            if (happened.lNetworkEvents & FD_ACCEPT) events.newPeer = accept();
            return events;
        }
        events.input = (happened.lNetworkEvents & (FD_READ | FD_CLOSE)) != 0;
        events.output = (happened.lNetworkEvents & FD_WRITE) != 0;
        return events;
    }

    std::size_t read(char* buffer, std::size_t size) override {
        if (client_ == INVALID_SOCKET) return 0;
        const int n = recv(client_, buffer, static_cast<int>(size), 0);
        if (n > 0) return static_cast<std::size_t>(n);
        if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK) return 0;
        dropClient();  // it closed the connection, or the connection broke
        return 0;
    }

    std::size_t write(const char* data, std::size_t size) override {
        if (client_ == INVALID_SOCKET) return size;  // nobody to take it
        const int n = send(client_, data, static_cast<int>(size), 0);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (WSAGetLastError() == WSAEWOULDBLOCK) return 0;
        dropClient();
        return size;
    }

    void hangUp() override {
        dropClient();
        if (listener_ != INVALID_SOCKET) closesocket(listener_);
        listener_ = INVALID_SOCKET;
    }

private:
    bool accept() {
        const SOCKET s = ::accept(listener_, nullptr, nullptr);
        if (s == INVALID_SOCKET) return false;  // gone again before it was taken
        // The listener's event selection was passed on to it: start afresh.
        WSAEventSelect(listener_, nullptr, 0);
        const BOOL on = TRUE;
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
        client_ = s;
        return true;
    }
    void dropClient() {
        if (client_ != INVALID_SOCKET) closesocket(client_);
        client_ = INVALID_SOCKET;
    }
    // A launcher holds stdin as a pipe and closes it to end the simulator.
    // A console is left alone (Ctrl+C ends it there).
    void watchStdin() {
        const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
        if (in == nullptr || in == INVALID_HANDLE_VALUE || GetFileType(in) != FILE_TYPE_PIPE)
            return;
        gStdin = in;
        gStdinStopping = false;
        stdinReader_ = CreateThread(nullptr, 0, readStdin, nullptr, 0, nullptr);
        if (!stdinReader_)
            throw ChannelError("could not start the stdin reader: " +
                               socketError(static_cast<int>(GetLastError())));
    }
    // When the simulator ends for another reason than the end of stdin
    // (Ctrl+C, --exit-after-idle, --hangup-after, a failure), the reader
    // still waits in its ReadFile: that read is cancelled. A cancel that
    // comes before the read has begun finds nothing, so it is repeated until
    // the reader has ended, for at most 0.2 s; a reader still there then
    // (it touches nothing but the pipe and the stop event) is left to the
    // program's end. (Wine cancels reads of its own pipes, as Windows does,
    // but not of a Unix pipe given as stdin from a Linux shell.)
    void stopStdinReader() {
        if (!stdinReader_) return;
        gStdinStopping = true;
        for (int tries = 0; tries < 10 && WaitForSingleObject(stdinReader_, 0) == WAIT_TIMEOUT;
             ++tries) {
            CancelSynchronousIo(stdinReader_);
            WaitForSingleObject(stdinReader_, 20);
        }
        CloseHandle(stdinReader_);
        stdinReader_ = nullptr;
    }

    std::string host_;
    int port_;
    bool started_ = false;
    WSAEVENT socketEvent_ = WSA_INVALID_EVENT;
    SOCKET listener_ = INVALID_SOCKET;
    SOCKET client_ = INVALID_SOCKET;
    HANDLE stdinReader_ = nullptr;
};

}  // namespace

std::unique_ptr<Channel> makeTcpChannel(const std::string& host, int port) {
    return std::make_unique<TcpChannel>(host, port);
}

}  // namespace qx84r::sim
