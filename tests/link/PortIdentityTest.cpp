// Which port names lead to one device: serial ports by the device their
// names resolve to, device servers by the addresses their hosts resolve to
// and the port number, whatever the scheme.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "SimHarness.h"
#include "TempDir.h"
#include "io/PortIdentity.h"

using namespace qx84r;
using qx84r::test::SimHarness;

// Each row is checked twice through portNamedTwice: the pair alone, then, if it should match,
// swapped and mixed with two unrelated ports.
TEST(PortIdentity, NamesOfOneDeviceAreFoundAndDevicesOfTheirOwnAreNot) {
    SimHarness one, other;
    qx84r::test::TempDir dir;
    const std::string link = dir.path() + "/link";
    const std::string linkOfLink = dir.path() + "/link-of-link";
    // The second link points at the first, not at the terminal, so a match needs the whole chain
    // followed, not just one step.
    ASSERT_EQ(::symlink(one.port().c_str(), link.c_str()), 0);
    ASSERT_EQ(::symlink(link.c_str(), linkOfLink.c_str()), 0);
    struct Case {
        const char* name;
        std::string a, b;
        bool same;
    };
    // substr(5) cuts the five characters of "/dev/", so "/dev/pts/3" would give "pts/3"; these
    // rows need a terminal that lives under /dev. The rows that expect false keep all but one part
    // equal, such as the port number or the host, so that part alone must tell them apart. The
    // last row has no port number to compare, yet the same text twice still counts as one port.
    const Case cases[] = {
        {"a terminal and a link to it", one.port(), link, true},
        {"a link of a link", linkOfLink, one.port(), true},
        {"a bare name from /dev", one.port().substr(5), one.port(), true},
        {"a path through ..", "/dev/../dev/" + one.port().substr(5), one.port(), true},
        {"two terminals", one.port(), other.port(), false},
        {"a link and another terminal", link, other.port(), false},
        {"socket:// and rfc2217:// to one server", "socket://127.0.0.1:7001",
         "rfc2217://127.0.0.1:7001", true},
        {"localhost and 127.0.0.1", "socket://localhost:7001", "socket://127.0.0.1:7001", true},
        {"127.1 and 127.0.0.1", "rfc2217://127.1:7001", "socket://127.0.0.1:7001", true},
        {"a host in capitals", "socket://LocalHost:7001", "socket://localhost:7001", true},
        {"two spellings of ::1", "socket://[::1]:7001", "socket://[0:0:0:0:0:0:0:1]:7001", true},
        {"an IPv4-mapped address", "socket://[::ffff:127.0.0.1]:7001", "socket://127.0.0.1:7001",
         true},
        {"two port numbers", "socket://127.0.0.1:7001", "socket://127.0.0.1:7002", false},
        {"two loopback addresses", "socket://127.0.0.1:7001", "socket://127.0.0.2:7001", false},
        {"a name that is nowhere", "socket://no-such-host.invalid:7001", "socket://127.0.0.1:7001",
         false},
        {"one URL that cannot be read, twice", "socket://host", "socket://host", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto twice = portNamedTwice({c.a, c.b});
        EXPECT_EQ(twice.has_value(), c.same);
        if (c.same) {
            // Found in any order and among other ports, as the first pair.
            const auto among = portNamedTwice({"/dev/null", c.b, "socket://192.0.2.1:9", c.a});
            // Stops here on an empty result, since the lines below dereference it.
            ASSERT_TRUE(among.has_value());
            EXPECT_EQ(among->first, 1u);
            EXPECT_EQ(among->second, 3u);
        }
    }
}
