// Not a test: the data tools/windows/run-tests.sh checks the Windows programs
// against, from the same sources as the Linux tests (SampleTable.h,
// ExpectedTraffic.h), so that no list is written out twice.
//   win_test_data sample code|pps FILE  the sample table as a parameter file
//   win_test_data reads code|pps        the 304 lines of a full read
//   win_test_data writes FILE           the 272 lines of a full write of FILE
// Lines go to standard output, one per line.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "ExpectedTraffic.h"
#include "SampleTable.h"
#include "files/ParameterFile.h"

using namespace qx84r;

namespace {

SpeedUnit unitArg(const std::string& text) {
    if (text == "code") return SpeedUnit::Code;
    if (text == "pps") return SpeedUnit::Pps;
    throw std::runtime_error("unit must be code or pps, not " + text);
}

void print(const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        std::fwrite((line + "\n").data(), 1, line.size() + 1, stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 3 && args[0] == "sample") {
            std::ofstream out(args[2], std::ios::binary);
            out << ParameterFile::encode(test::sampleTable(unitArg(args[1])));
            if (!out.flush()) throw std::runtime_error("could not write " + args[2]);
            return 0;
        }
        if (args.size() == 2 && args[0] == "reads") {
            print(test::expectedReadLines(unitArg(args[1])));
            return 0;
        }
        if (args.size() == 2 && args[0] == "writes") {
            std::ifstream in(args[1], std::ios::binary);
            if (!in) throw std::runtime_error("could not read " + args[1]);
            const std::string text{std::istreambuf_iterator<char>(in), {}};
            print(test::expectedWriteLines(ParameterFile::decode(text)));
            return 0;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "win_test_data: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr,
                 "usage: win_test_data sample code|pps FILE | reads code|pps | writes FILE\n");
    return 2;
}
