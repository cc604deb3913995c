/*
 * Drives a COM port with blocking Win32 calls and finds the ports of the machine. open() sets up
 * the line and keeps the handle in handle_; reading, writing, purging and checking return
 * ERROR_INVALID_HANDLE without it. Errors come back as Win32 codes, zero for success, and a wait
 * that runs out is no error but shows as fewer bytes. Read and write timeouts share one setting of
 * the handle, so each transfer sets its own first. Port names come from the registry, and their
 * details from a separate device query, keyed by port name.
 */
#include "io/WinSerialPort.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h: the Ports class GUID is defined, not only declared, here.
#include <devguid.h>
#include <initguid.h>
#include <setupapi.h>

#include <algorithm>
#include <cctype>
#include <cwctype>

#include "protocol/ControllerProtocol.h"
#include "table/Phrase.h"

namespace qx84r {

namespace {

constexpr DWORD kLongestWait = MAXDWORD - 1;  // MAXDWORD has a meaning of its own

// Milliseconds of silence after a byte that end a read which has something.
constexpr DWORD kQuietInterval = 1;

// Clamps to what a DWORD timeout can hold: -5 ms becomes 0, and anything beyond about 49 days
// becomes kLongestWait.
DWORD milliseconds(std::chrono::milliseconds duration) {
    if (duration.count() <= 0) return 0;
    return static_cast<DWORD>(std::min<long long>(duration.count(), kLongestWait));
}

// The first call only measures, the second fills the string. The length is passed in, so no
// closing zero is counted or written. Empty text returns early because the API treats a length of
// 0 as an error.
std::wstring wide(const std::string& text) {
    if (text.empty()) return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string narrow(const std::wstring& text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

HANDLE asHandle(void* handle) {
    return static_cast<HANDLE>(handle);
}

}  // namespace

// Meant for codes from open() only: ERROR_ACCESS_DENIED is a busy port here, but in deviceGone()
// it means that an open port has vanished.
WinSerialPort::OpenProblem WinSerialPort::openProblem(ErrorCode code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
            return OpenProblem::NoSuchPort;
        // A port that another program holds: Windows opens COM ports only once.
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return OpenProblem::Busy;
        // open() returns this code itself when the handle has no comm settings to read.
        case ERROR_INVALID_FUNCTION:
            return OpenProblem::NotASerialPort;
        default:
            return OpenProblem::Other;
    }
}

// Meant for codes from calls on a port that was already open. A code missing from this list leaves
// the link open after the error.
bool WinSerialPort::deviceGone(ErrorCode code) {
    switch (code) {
        case ERROR_ACCESS_DENIED:
        case ERROR_BAD_COMMAND:
        case ERROR_DEVICE_REMOVED:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_FILE_NOT_FOUND:
        case ERROR_GEN_FAILURE:
        case ERROR_INVALID_HANDLE:
        case ERROR_NOT_READY:
        case ERROR_OPERATION_ABORTED:
            return true;
        default:
            return false;
    }
}

WinSerialPort::~WinSerialPort() {
    close();
}

std::wstring WinSerialPort::devicePath(const std::string& name) {
    // The \\.\ form reaches every COM port; the bare name only COM1..COM9.
    if (name.rfind("\\\\.\\", 0) == 0) return wide(name);
    return L"\\\\.\\" + wide(name);
}

// Closes a port opened earlier, even if the new one then fails. handle_ is set only after the
// settings are accepted, so each error return leaves it null.
WinSerialPort::ErrorCode WinSerialPort::open(const std::string& name) {
    close();
    // Share mode 0 is required for COM ports. Without FILE_FLAG_OVERLAPPED, reads and writes block
    // until they finish or the comm timeouts end them.
    HANDLE h = CreateFileW(devicePath(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError();

    // Filled from the driver's current settings, so the fields not set below keep valid values.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(h, &dcb)) {
        // A file or a device that is no serial port.
        CloseHandle(h);
        return ERROR_INVALID_FUNCTION;
    }
    static_assert(ControllerProtocol::kStopBits == 1);  // ONESTOPBIT
    dcb.BaudRate = ControllerProtocol::kBitsPerSecond;
    dcb.ByteSize = ControllerProtocol::kDataBits;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    // No flow control, by wire or by XON/XOFF, holds back sending. DTR and RTS are simply switched
    // on.
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    // If this were set, a framing or overrun error would stop all transfers until ClearCommError
    // was called.
    dcb.fAbortOnError = FALSE;
    if (!SetCommState(h, &dcb)) {
        const DWORD error = GetLastError();
        CloseHandle(h);
        // Returning zero would tell the caller that the port is open.
        return error != ERROR_SUCCESS ? error : ERROR_INVALID_FUNCTION;
    }
    handle_ = h;
    // Whatever came before we opened is not ours.
    PurgeComm(h, PURGE_RXCLEAR | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_TXABORT);
    DWORD errors = 0;
    ClearCommError(h, &errors, nullptr);
    return ERROR_SUCCESS;
}

void WinSerialPort::close() {
    if (handle_ != nullptr) {
        CloseHandle(asHandle(handle_));
        handle_ = nullptr;
    }
}

// A passed bound returns ERROR_SUCCESS with `written` below the size, so callers must compare the
// two. `written` is also right after an error: it counts the chunks finished before it.
WinSerialPort::ErrorCode WinSerialPort::write(std::string_view bytes,
                                              std::chrono::milliseconds bound, size_t& written) {
    written = 0;
    if (handle_ == nullptr) return ERROR_INVALID_HANDLE;
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;  // reads: only what is there
    // Zero would mean no time limit at all, so a bound of 0 becomes 1 ms.
    timeouts.WriteTotalTimeoutConstant = std::max<DWORD>(milliseconds(bound), 1);
    if (!SetCommTimeouts(asHandle(handle_), &timeouts)) return GetLastError();
    while (written < bytes.size()) {
        DWORD done = 0;
        // Chunks are at most 1 MiB, and the bound applies to each chunk, not to the whole text.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - written, 1u << 20));
        if (!WriteFile(asHandle(handle_), bytes.data() + written, chunk, &done, nullptr))
            return GetLastError();
        written += done;
        if (done < chunk) break;  // the bound passed
    }
    return ERROR_SUCCESS;
}

WinSerialPort::ErrorCode WinSerialPort::setReadTimeout(std::chrono::milliseconds wait) {
    COMMTIMEOUTS timeouts{};
    const DWORD ms = milliseconds(wait);
    if (ms == 0) {
        timeouts.ReadIntervalTimeout = MAXDWORD;  // only what is there, at once
    } else {
        // Wait up to `wait` for the first byte, then end the read as soon as
        // the line falls quiet for a moment (the interval timer runs from
        // each byte). A byte at 9600 bit/s takes about 1 ms, so a reply may
        // come in a few reads; the caller joins them.
        timeouts.ReadIntervalTimeout = kQuietInterval;
        // This limits the whole read, not only the wait for the first byte, so a device that keeps
        // sending cannot hold the read beyond `wait`.
        timeouts.ReadTotalTimeoutConstant = ms;
    }
    // Writes set their own bound.
    if (!SetCommTimeouts(asHandle(handle_), &timeouts)) return GetLastError();
    return ERROR_SUCCESS;
}

// Appends to `out` and never clears it. Success with nothing added means that the wait ran out.
// Bytes added before a later read failed stay in `out`.
WinSerialPort::ErrorCode WinSerialPort::readSome(std::string& out, std::chrono::milliseconds wait,
                                                 size_t maxBytes) {
    if (handle_ == nullptr) return ERROR_INVALID_HANDLE;
    if (maxBytes == 0) return ERROR_SUCCESS;
    if (const ErrorCode e = setReadTimeout(wait)) return e;
    char buffer[4096];
    size_t left = maxBytes;
    DWORD wanted = static_cast<DWORD>(std::min(left, sizeof buffer));
    DWORD got = 0;
    if (!ReadFile(asHandle(handle_), buffer, wanted, &got, nullptr)) return GetLastError();
    out.append(buffer, got);
    left -= got;
    // More may already be waiting behind a full buffer, up to the limit.
    while (got == wanted && left > 0) {
        // Only the first read may wait. With 5000 bytes there and a higher limit, the first read
        // takes 4096 and the second 904, which is less than it wanted and ends the loop.
        if (const ErrorCode e = setReadTimeout(std::chrono::milliseconds{0})) return e;
        wanted = static_cast<DWORD>(std::min(left, sizeof buffer));
        got = 0;
        if (!ReadFile(asHandle(handle_), buffer, wanted, &got, nullptr)) return GetLastError();
        out.append(buffer, got);
        left -= got;
    }
    return ERROR_SUCCESS;
}

// Clears the receiving side only; output still on its way is not touched.
WinSerialPort::ErrorCode WinSerialPort::purgeInput() {
    if (handle_ == nullptr) return ERROR_INVALID_HANDLE;
    if (!PurgeComm(asHandle(handle_), PURGE_RXCLEAR | PURGE_RXABORT)) return GetLastError();
    return ERROR_SUCCESS;
}

// The query itself is the test: it fails when the device no longer answers. Line errors that it
// reports, such as a framing error, are cleared and do not count as a failure.
WinSerialPort::ErrorCode WinSerialPort::checkDevice() {
    if (handle_ == nullptr) return ERROR_INVALID_HANDLE;
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(asHandle(handle_), &errors, &status)) return GetLastError();
    return ERROR_SUCCESS;
}

// Orders names as people count, COM9 before COM10, and ignores case until the very end.
bool WinSerialPort::naturalLess(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
        const bool db = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
        if (da && db) {
            size_t ei = i, ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
            // Compare the numbers without leading zeros: first by length, then digit by digit.
            size_t si = i, sj = j;
            while (si + 1 < ei && a[si] == '0') ++si;
            while (sj + 1 < ej && b[sj] == '0') ++sj;
            // Without leading zeros the longer number is the larger: 9 has one digit and 10 has
            // two, so COM9 comes first. COM010 and COM10 tie here and are parted by the last line.
            // A lone 0 keeps its digit.
            if (ei - si != ej - sj) return ei - si < ej - sj;
            const int c = a.compare(si, ei - si, b, sj, ej - sj);
            if (c != 0) return c < 0;
            // Both numbers are equal, so skip them whole; their lengths may differ by leading
            // zeros.
            i = ei;
            j = ej;
            continue;
        }
        const int ca = std::toupper(static_cast<unsigned char>(a[i]));
        const int cb = std::toupper(static_cast<unsigned char>(b[j]));
        if (ca != cb) return ca < cb;
        ++i;
        ++j;
    }
    // One name has ended: the one with less left goes first, as COM1 before COM1A.
    if ((a.size() - i) != (b.size() - j)) return a.size() - i < b.size() - j;
    return a < b;  // equal but for case or leading zeros: still a strict order
}

// Reads the registry key where Windows lists the serial ports present now. If the key cannot be
// opened, the list is empty.
std::vector<std::string> WinSerialPort::listPorts() {
    std::vector<std::string> ports;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE,
                      &key) != ERROR_SUCCESS)
        return ports;
    for (DWORD index = 0;; ++index) {
        wchar_t valueName[256];
        // Both lengths are set again in each round, because the call overwrites them with the
        // sizes it found.
        DWORD nameLength = 256;
        wchar_t data[256];
        DWORD dataBytes = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        const LONG result = RegEnumValueW(key, index, valueName, &nameLength, nullptr, &type,
                                          reinterpret_cast<BYTE*>(data), &dataBytes);
        if (result == ERROR_NO_MORE_ITEMS) break;
        if (result != ERROR_SUCCESS || type != REG_SZ) continue;
        // A registry string may or may not be stored with its closing zero, so the length comes
        // from the byte count and zeros at the end are trimmed.
        std::wstring port(data, dataBytes / sizeof(wchar_t));
        while (!port.empty() && (port.back() == L'\0' || std::iswspace(port.back())))
            port.pop_back();
        if (!port.empty()) ports.push_back(narrow(port));
    }
    RegCloseKey(key);
    std::sort(ports.begin(), ports.end(), naturalLess);
    // std::unique removes only neighbours, so it needs the sort. Names that differ in case are
    // both kept.
    ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
    return ports;
}

namespace {

// A text property of a device (SPDRP_...), or "".
std::string deviceText(HDEVINFO set, SP_DEVINFO_DATA& info, DWORD property) {
    // Zeroed, and offered to the call one character short, so the text is terminated whatever was
    // stored.
    wchar_t buffer[512] = {};
    DWORD type = 0;
    if (!SetupDiGetDeviceRegistryPropertyW(set, &info, property, &type,
                                           reinterpret_cast<BYTE*>(buffer),
                                           sizeof buffer - sizeof(wchar_t), nullptr) ||
        type != REG_SZ)
        return {};
    return narrow(std::wstring(buffer));
}

std::string upper(std::string text) {
    // std::toupper is undefined for negative values, which a plain char above 127 may have.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// Makes com3 and COM3 the same key, so a name in either spelling finds its details.
bool WinSerialPort::NameLess::operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::toupper(static_cast<unsigned char>(x)) <
               std::toupper(static_cast<unsigned char>(y));
    });
}

// Devices without a PortName string are skipped. If two devices give the same port name, the later
// one replaces the earlier.
std::map<std::string, WinSerialPort::Details, WinSerialPort::NameLess>
WinSerialPort::portDetails() {
    std::map<std::string, Details, NameLess> details;
    // DIGCF_PRESENT leaves out devices that Windows remembers but that are not plugged in.
    HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return details;
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof info;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(set, index, &info); ++index) {
        HKEY key = SetupDiOpenDevRegKey(set, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE) continue;
        wchar_t name[256] = {};
        DWORD bytes = sizeof name - sizeof(wchar_t);
        DWORD type = 0;
        const LONG found = RegQueryValueExW(key, L"PortName", nullptr, &type,
                                            reinterpret_cast<BYTE*>(name), &bytes);
        // FTDI's driver keeps the port's latency timer beside its name.
        DWORD latency = 0;
        DWORD latencyBytes = sizeof latency;
        DWORD latencyType = 0;
        // Used only if it is a DWORD of at most 255; otherwise latencyTimerMs keeps its default.
        const bool hasLatency =
            RegQueryValueExW(key, L"LatencyTimer", nullptr, &latencyType,
                             reinterpret_cast<BYTE*>(&latency), &latencyBytes) == ERROR_SUCCESS &&
            latencyType == REG_DWORD && latency <= 255;
        // Closed before the checks below, so that their `continue` does not leak the key.
        RegCloseKey(key);
        if (found != ERROR_SUCCESS || type != REG_SZ) continue;
        const std::string port = narrow(std::wstring(name));
        if (port.empty()) continue;
        Details d;
        d.description = withoutPortName(deviceText(set, info, SPDRP_FRIENDLYNAME), port);
        // A device without a friendly name still gets its general description.
        if (d.description.empty()) d.description = deviceText(set, info, SPDRP_DEVICEDESC);
        d.manufacturer = deviceText(set, info, SPDRP_MFG);
        wchar_t id[512] = {};
        // 511 of the 512 characters, so the last zero stays in place.
        if (SetupDiGetDeviceInstanceIdW(set, &info, id, 511, nullptr))
            d.serialNumber = serialFromInstanceId(narrow(std::wstring(id)));
        if (hasLatency) d.latencyTimerMs = int(latency);
        details[port] = std::move(d);
    }
    SetupDiDestroyDeviceInfoList(set);
    return details;
}

// USB\VID_1234&PID_5678\ABC123 gives ABC123. An instance part with an & was made up by Windows for
// a device without a serial number, so it gives an empty string, as do buses other than the two
// handled here.
std::string WinSerialPort::serialFromInstanceId(std::string_view id) {
    // BUS\HARDWARE-ID\INSTANCE
    const size_t first = id.find('\\');
    const size_t second = first == std::string_view::npos ? first : id.find('\\', first + 1);
    if (second == std::string_view::npos) return {};
    const std::string bus = upper(std::string(id.substr(0, first)));
    if (bus == "FTDIBUS") {
        // VID_0403+PID_6001+A12345A: the serial number, then the channel's letter.
        const std::string_view hardware = id.substr(first + 1, second - first - 1);
        const size_t vendor = hardware.find('+');
        const size_t plus =
            vendor == std::string_view::npos ? vendor : hardware.find('+', vendor + 1);
        if (plus == std::string_view::npos || hardware.size() - plus < 3) return {};
        // In the example above the second + is at 17 and the size is 25, so 25 - 17 - 2 = 6
        // characters are taken from 18 on: A12345. The check before it makes sure that at least
        // one is left.
        return std::string(hardware.substr(plus + 1, hardware.size() - plus - 2));
    }
    const std::string_view instance = id.substr(second + 1);
    if (bus != "USB" || instance.empty() || instance.find('&') != std::string_view::npos ||
        instance.find('\\') != std::string_view::npos)
        return {};
    return std::string(instance);
}

// "USB Serial Port (COM3)" with port COM3 gives "USB Serial Port"; case does not matter. A name
// that is nothing but the tail is kept, so the result is not emptied.
std::string WinSerialPort::withoutPortName(std::string_view friendlyName, std::string_view port) {
    const std::string tail = " (" + std::string(port) + ")";
    if (friendlyName.size() > tail.size() &&
        upper(std::string(friendlyName.substr(friendlyName.size() - tail.size()))) == upper(tail))
        friendlyName.remove_suffix(tail.size());
    return std::string(friendlyName);
}

std::string WinSerialPort::errorText(ErrorCode code) {
    wchar_t* buffer = nullptr;
    // The system allocates the buffer, which LocalFree must release. IGNORE_INSERTS is needed
    // because some messages hold %1 marks and no arguments are passed for them.
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(&buffer),
        0, nullptr);
    std::string text;
    if (n > 0 && buffer != nullptr) text = narrow(std::wstring(buffer, n));
    if (buffer != nullptr) LocalFree(buffer);
    // System messages end in a full stop and a line break, which would not fit inside a longer
    // sentence.
    while (!text.empty() &&
           (std::isspace(static_cast<unsigned char>(text.back())) != 0 || text.back() == '.'))
        text.pop_back();
    // A code without a system message is still named by its number, so the text is never empty.
    if (text.empty())
        text = say(QX84R_TEXT("qx84r::SerialLink", "system error %1"), {std::to_string(code)});
    return text;
}

}  // namespace qx84r
