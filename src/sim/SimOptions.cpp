/*
 * Turns the command line into an Options value, or throws UsageError. parseOptions walks the
 * arguments once, starting from the defaults in Options, and hands number texts to parseCount or
 * parseSeconds and the address of --listen to parseListen. These end in usageError when a text
 * will not do. Conflicts between options are looked for after the last argument.
 */
#include "sim/SimOptions.h"

#include <cerrno>
#include <cstdlib>

namespace qx84r::sim {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// A raw string, so quotes and the \xNN below are printed as written. Nothing ties the text to
// parseOptions: a new option has to be added in both places.
constexpr const char* kUsage =
    R"(usage: qx84r-sim [OPTIONS]

A simulated QX84R pulse motor controller on a pseudo-terminal. The terminal's
path (e.g. /dev/pts/7) is printed as the first line of stdout; open it at
9600 bit/s, 8N1. With --listen it serves a TCP port instead, one client at a
time, and the first line is the port's URL (socket://127.0.0.1:PORT), which
qx84r and qx84rctl take as a port name. The simulator runs until it receives
SIGTERM or SIGINT (Ctrl+C), until its stdin reaches end of file (when stdin
is a pipe), or until --exit-after-idle passes without input. A terminal on
stdin is never read, so that "qx84r-sim &" keeps running in the background of
an interactive shell.

Commands answered (each line ends with CR LF):
  S4ca               =hh       byte a of channel c as two hex digits
  SPH?c SPM?c SPL?c  =tttttt   a speed in pulses per second
  Bc?                ttttt     the backlash
Commands stored, never answered: S5cahh, SPHctttttt, SPMc..., SPLc..., Bcttttt.
S1R and unknown lines get no answer.

Options:
  --listen HOST:PORT     serve TCP on HOST (an address or a name; [::1] for
                         IPv6) and PORT (0: any free port) instead of a
                         pseudo-terminal; the only way on Windows
  --load FILE            start with the values of a COD or PPM parameter file
  --log FILE             append every received line to FILE as
                         "<seconds since start> <line>", bytes outside
                         0x20..0x7E written as \xNN
  --no-pacing            answer at once instead of at 9600 bit/s line speed
  --reply-delay MS       hold every reply back MS milliseconds more
  --exit-after-idle SEC  exit after SEC seconds without input
Faults, for tests:
  --split-bytes          send replies one byte per write, a little apart
  --split-crlf           send the CR and the LF of a reply in separate writes
  --cr-only              end each reply with CR alone, as a controller set to
                         another line terminator would
  --trailing TEXT        send TEXT right after the CR LF, in the same write
  --silent-after N       answer nothing after N replies
  --garble-after N       answer "?ZZ" after N replies
  --hangup-after N       close the terminal (or the port) after N received
                         lines, then exit
  --ignore-writes PREFIX take no line that begins with PREFIX (e.g. S55C: the
                         Rate of channel 5 keeps its value), as a controller
                         that refuses a value would
  --help                 show this text
)";

[[noreturn]] void usageError(const std::string& message) {
    throw UsageError(message);
}

long parseCount(const std::string& option, const std::string& text) {
    char* end = nullptr;
    // strtol reports overflow through errno but never clears it, so an older ERANGE would refuse a
    // good number.
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // An empty text needs its own test: strtol leaves end at the terminating zero, so *end alone
    // would accept it as 0. "12x" stops at the x and is refused.
    if (text.empty() || *end != '\0' || errno == ERANGE || value < 0)
        usageError(option + " needs a whole number of 0 or more, not \"" + text + "\"");
    return value;
}

double parseSeconds(const std::string& option, const std::string& text) {
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    // Written as !(value > 0) so that NaN, which strtod reads from "nan", fails too. The upper
    // bound refuses "inf" and keeps the later conversion in range: 1e6 seconds are 1e15
    // nanoseconds, well within 64 bits.
    if (text.empty() || *end != '\0' || errno == ERANGE || !(value > 0) || value > 1e6)
        usageError(option + " needs a number of seconds above 0, not \"" + text + "\"");
    return value;
}

// HOST:PORT of --listen.
void parseListen(const std::string& text, Options& o) {
    // The last colon splits, since an IPv6 host has colons of its own: "[::1]:5000" splits at
    // index 5 into "[::1]" and "5000", and the host then loses its brackets.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        usageError("--listen needs HOST:PORT (e.g. 127.0.0.1:0), not \"" + text + "\"");
    std::string host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    const std::string port = text.substr(colon + 1);
    // An empty port becomes -1 and so gets the HOST:PORT message below; "80x" already fails inside
    // parseCount.
    const long number = port.empty() ? -1 : parseCount("--listen", port);
    if (host.empty() || number < 0 || number > 65535)
        usageError("--listen needs HOST:PORT with a port of 0 to 65535, not \"" + text + "\"");
    o.listenHost = host;
    o.listenPort = static_cast<int>(number);
}

}  // namespace

Options parseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::optional<std::string> inlineValue;
        if (arg.rfind("--", 0) == 0) {
            // The first equals sign splits, so "--trailing=a=b" gives the value "a=b". The value
            // is copied before resize cuts arg down to the bare name compared below.
            if (auto eq = arg.find('='); eq != std::string::npos) {
                inlineValue = arg.substr(eq + 1);
                arg.resize(eq);
            }
        }
        // Takes the inline value if there is one, otherwise the next argument, whatever it looks
        // like; ++i makes the loop skip it. Call it once per option, or a second argument is used
        // up.
        const auto value = [&]() -> std::string {
            if (inlineValue) return *inlineValue;
            if (i + 1 >= argc) usageError(arg + " needs a value");
            return argv[++i];
        };
        // Keeps "--no-pacing=0" from being taken as plain --no-pacing.
        const auto flag = [&] {
            if (inlineValue) usageError(arg + " takes no value");
        };
        if (arg == "--help" || arg == "-h") {
            o.help = true;
            // Returns before the remaining arguments are looked at, so "--help --bogus" shows the
            // help, while "--bogus --help" fails first.
            return o;
        } else if (arg == "--listen") {
            parseListen(value(), o);
        } else if (arg == "--load") {
            o.loadFile = value();
        } else if (arg == "--log") {
            o.logFile = value();
        } else if (arg == "--no-pacing") {
            flag();
            o.pacing = false;
        } else if (arg == "--split-bytes") {
            flag();
            o.splitBytes = true;
        } else if (arg == "--split-crlf") {
            flag();
            o.splitCrLf = true;
        } else if (arg == "--cr-only") {
            flag();
            o.crOnly = true;
        } else if (arg == "--trailing") {
            o.trailing = value();
        } else if (arg == "--silent-after") {
            o.silentAfter = parseCount(arg, value());
        } else if (arg == "--garble-after") {
            o.garbleAfter = parseCount(arg, value());
        } else if (arg == "--hangup-after") {
            o.hangupAfter = parseCount(arg, value());
        } else if (arg == "--ignore-writes") {
            o.ignoreWrites = value();
            // Empty already stands for the option not being given, so an explicit empty prefix
            // could not be told apart from that.
            if (o.ignoreWrites.empty()) usageError("--ignore-writes needs a command prefix");
        } else if (arg == "--reply-delay") {
            o.replyDelay = milliseconds(parseCount(arg, value()));
        } else if (arg == "--exit-after-idle") {
            // duration<double> keeps the fraction: 0.5 becomes 500000000 nanoseconds.
            o.exitAfterIdle = std::chrono::duration_cast<nanoseconds>(
                std::chrono::duration<double>(parseSeconds(arg, value())));
        } else {
            usageError("unknown option \"" + arg + "\"");
        }
    }
    // Tested after the loop so that the order of the two options does not matter. With CR alone
    // there is no LF to send separately.
    if (o.crOnly && o.splitCrLf) usageError("--cr-only and --split-crlf exclude each other");
    if (o.splitBytes && o.splitCrLf)
        usageError("--split-bytes and --split-crlf exclude each other");
    return o;
}

const char* usageText() {
    return kUsage;
}

}  // namespace qx84r::sim
