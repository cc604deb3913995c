// Not a test: appends N journal entries of a full write to a file, for the
// test of writers at the same time. usage: journal_writer PATH N TAG
#include <cstdio>
#include <cstdlib>
#include <string>

#include "SampleTable.h"
#include "io/JournalFile.h"
#include "transfer/Journal.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: journal_writer PATH N TAG\n");
        return 2;
    }
    using namespace qx84r;
    const ChannelTable table = test::sampleTable(SpeedUnit::Code, 2);
    const int n = std::atoi(argv[2]);
    for (int i = 0; i < n; ++i) {
        JournalEntry e;
        e.port = std::string(argv[3]) + ":" + std::to_string(i);
        e.sent = 272;
        e.total = 272;
        e.cells = journalCells(table, fullWriteCells(), 272);
        const std::string error = JournalFile::append(argv[1], journalLine(e));
        if (!error.empty()) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
