// Text between a program and the system it runs on, as Unicode everywhere:
// the command line, and a Windows console that standard output or error
// writes to. (Linux takes both as the locale's bytes, UTF-8 today.)
#pragma once

#include <QStringList>

namespace qx84r {

// The program's arguments, argv[0] first. On Windows they come from the
// wide command line, whatever the code page: "--trace C:\テスト\t.txt" stays
// whole. Elsewhere they are argv in the locale's encoding.
QStringList programArguments(int argc, char** argv);

// While it lives, a Windows console that standard output or standard error
// writes to shows the program's UTF-8 text as UTF-8 ("CH0–CH5", "Müller"),
// not in the console's own code page (437 or 932); the console's code page
// is put back at the end. Nothing elsewhere, nor when both streams go to
// files or pipes, whose bytes are UTF-8 as written.
class Utf8Console {
public:
    Utf8Console();
    ~Utf8Console();
    Utf8Console(const Utf8Console&) = delete;
    Utf8Console& operator=(const Utf8Console&) = delete;

private:
    unsigned before_ = 0;  // the console's code page to put back; 0: none
};

}  // namespace qx84r
