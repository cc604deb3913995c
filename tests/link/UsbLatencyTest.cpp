// A USB adapter's latency timer: read from a sysfs tree (here a fake one),
// shown by `ports` with how to set it when it slows reads down; asking a
// port that has no such setting (a pseudo-terminal) for low latency fails
// quietly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "SimHarness.h"
#include "TempDir.h"
#include "io/SerialLink.h"
#include "link/UsbLatency.h"
#include "report/JsonReport.h"

using namespace qx84r;
namespace fs = std::filesystem;

namespace {

// Creates the parent directories first, since an ofstream opens a file but makes no directory. An
// empty text still leaves an empty file behind, which the ttyUSB4 case needs.
void writeFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

}  // namespace

// The sysfs root is an argument of usbLatencyTimer, so the lookup runs against a tree built in a
// temporary directory and adapters plugged into the machine do not affect the result.
TEST(UsbLatency, TheTimerIsReadFromSysfsForTheDeviceANameLeadsTo) {
    qx84r::test::TempDir dir;
    const fs::path sys = fs::path(dir.path()) / "sys";
    const fs::path devices = sys / "bus/usb-serial/devices";
    writeFile(devices / "ttyUSB0/latency_timer", "16\n");
    writeFile(devices / "ttyUSB1/latency_timer", "1\n");
    writeFile(devices / "ttyUSB3/latency_timer", "fast\n");
    writeFile(devices / "ttyUSB4/latency_timer", "");
    fs::create_directories(devices / "ttyUSB5");  // a driver without the setting
    // A stand-in device and a by-id link to it.
    const fs::path dev = fs::path(dir.path()) / "dev";
    writeFile(dev / "ttyUSB0", "");
    fs::create_directories(dev / "serial/by-id");
    // The link's own name has no directory under devices, so 16 can be found for it only by
    // following the link to ttyUSB0.
    fs::create_symlink(dev / "ttyUSB0", dev / "serial/by-id/usb-FTDI_FT232R_A1-if00-port0");
    struct Case {
        const char* name;
        std::string device;
        std::optional<int> ms;
        std::string file;  // where it is set, when found
    };
    const Case cases[] = {
        {"the default 16 ms", "/dev/ttyUSB0", 16, "ttyUSB0"},
        {"already 1 ms", "/dev/ttyUSB1", 1, "ttyUSB1"},
        {"through a by-id link", (dev / "serial/by-id/usb-FTDI_FT232R_A1-if00-port0").string(), 16,
         "ttyUSB0"},
        {"not a USB serial adapter", "/dev/ttyS0", std::nullopt, ""},
        {"a value that is not a number", "/dev/ttyUSB3", std::nullopt, ""},
        {"an empty file", "/dev/ttyUSB4", std::nullopt, ""},
        {"a driver without the setting", "/dev/ttyUSB5", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<UsbLatencyTimer> timer = usbLatencyTimer(c.device, sys.string());
        // Must stop the case on a mismatch: below, both optionals are dereferenced, and the check
        // for an empty timer covers c.ms only when the two agree.
        ASSERT_EQ(timer.has_value(), c.ms.has_value());
        if (!timer) continue;
        EXPECT_EQ(timer->milliseconds, *c.ms);
        // The path must lie under the root that was passed in and name the resolved device: the
        // by-id case expects ttyUSB0/latency_timer, not the link's name.
        EXPECT_EQ(timer->file, (devices / c.file / "latency_timer").string());
    }
}

TEST(UsbLatency, PortsShowsTheTimerAndHowToSetItWhenItSlowsReads) {
    const std::string file = "/sys/bus/usb-serial/devices/ttyUSB0/latency_timer";
    // One port for each form of output: 16 ms with a file gets a shell command, 1 ms gets no
    // advice, 8 ms without a file gets the Device Manager steps, and a port with no timer given
    // shows its name alone.
    const std::vector<report::PortReport> ports = {
        {"/dev/ttyUSB0", "FT232R USB UART", "FTDI", "A1", "/dev/serial/by-id/usb-FTDI_A1", 16,
         file},
        {"/dev/ttyUSB1", "FT232R USB UART", "FTDI", "B2", "", 1, "/sys/x"},
        {"COM3", "USB Serial Port", "FTDI", "C3", "", 8, ""},
        {"/dev/ttyS0", "", "", "", ""},
    };
    // Compares the whole list, so a stray hint under ttyUSB1 or a blank detail line under ttyS0
    // fails too.
    EXPECT_EQ(report::portLines(ports),
              (std::vector<std::string>{
                  "/dev/ttyUSB0  FT232R USB UART, FTDI, serial number A1",
                  "  also /dev/serial/by-id/usb-FTDI_A1 (the same after a re-plug)",
                  "  latency timer 16 ms: the adapter may hold each reply up to 16 ms (a read "
                  "has 272)",
                  "  set it to 1 ms: echo 1 | sudo tee " + file +
                      " (until the adapter is plugged in again; a udev rule keeps it)",
                  "/dev/ttyUSB1  FT232R USB UART, FTDI, serial number B2",
                  "  latency timer 1 ms",
                  "COM3  USB Serial Port, FTDI, serial number C3",
                  "  latency timer 8 ms: the adapter may hold each reply up to 8 ms (a read has "
                  "272)",
                  "  set it to 1 ms in Device Manager: the port's Properties, Port Settings, "
                  "Advanced, Latency Timer",
                  "/dev/ttyS0",
              }));
    const nlohmann::json doc = nlohmann::json::parse(report::portsDocument(ports));
    EXPECT_EQ(doc["ports"][0]["latency_timer_ms"], 16);
    EXPECT_EQ(doc["ports"][1]["latency_timer_ms"], 1);
    EXPECT_EQ(doc["ports"][2]["latency_timer_ms"], 8);
    // The key has to be present with a null value: doc is const, so operator[] cannot add a
    // missing one.
    EXPECT_TRUE(doc["ports"][3]["latency_timer_ms"].is_null());
}

// A pseudo-terminal has no serial settings to ask for low latency: the
// request fails there, and the port opens and works all the same.
TEST(UsbLatency, LowLatencyFailsQuietlyOnAPseudoTerminal) {
    qx84r::test::SimHarness sim;
    // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal.
    const int fd = ::open(sim.port().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    serial_struct settings{};
    // Checks the premise of the test: if this request succeeded, opening the link below would no
    // longer show what happens when the settings are refused.
    EXPECT_NE(::ioctl(fd, TIOCGSERIAL, &settings), 0) << "a pty now has serial settings";
    ::close(fd);
    SerialLink link;
    link.open(sim.port());
    link.sendLine("S400");
    // Only the start of the reply matters here, as proof that the port works. An empty reply gives
    // an empty substr and fails the comparison without throwing.
    EXPECT_EQ(link.awaitReply("S400").substr(0, 1), "=");
}
