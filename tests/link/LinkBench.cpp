// Round trips through the real SerialLink to a paced qx84r-sim, against the
// time the same bytes take on a 9600 bit/s line. Not a test: run it through
// tools/bench-link.sh.
#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "SimHarness.h"
#include "io/SerialLink.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    qx84r::test::SimHarness sim(std::vector<std::string>{});  // paced like the real line
    qx84r::SerialLink link;
    link.open(sim.port());

    using Clock = std::chrono::steady_clock;
    constexpr double kByteMs = 10.0 / 9.6;  // ten bits at 9600 bit/s
    int outside = 0;
    std::printf("%-8s %6s %9s %9s %9s %9s %7s\n", "command", "bytes", "line ms", "min ms",
                "median ms", "max ms", "median/line");
    for (const std::string command : {"S400", "S4FF", "SPH?3", "SPL?F", "B7?"}) {
        std::vector<double> ms;
        std::size_t bytes = 0;
        for (int i = 0; i < rounds; ++i) {
            link.discardInput();
            const auto start = Clock::now();
            link.sendLine(command);
            const std::string reply = link.awaitReply(command);
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            bytes = command.size() + 2 + reply.size();
        }
        std::sort(ms.begin(), ms.end());
        const double line = static_cast<double>(bytes) * kByteMs;
        const double median = ms[ms.size() / 2];
        const double ratio = median / line;
        if (ratio < 0.9 || ratio > 1.5) ++outside;
        std::printf("%-8s %6zu %9.2f %9.2f %9.2f %9.2f %7.2f%s\n", command.c_str(), bytes, line,
                    ms.front(), median, ms.back(), ratio,
                    ratio < 0.9 || ratio > 1.5 ? "  outside 0.9..1.5" : "");
    }
    return outside == 0 ? 0 : 1;
}
