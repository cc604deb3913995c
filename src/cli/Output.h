// Standard output of qx84rctl: what is printed there, and the check that it
// arrived (output that went nowhere fails the command).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "table/ChannelTable.h"

namespace qx84r::cli {

// Flushes standard output; throws a Failure (exit 1) when anything written to
// it so far did not arrive (a full disk, a closed pipe, a closed descriptor).
void finishStdout();

// `text` as it stands (no newline translation), then finishStdout().
void writeStdout(const std::string& text);

// Each line with a newline, then finishStdout().
void printLines(const std::vector<std::string>& lines);

// Prints `lines` while a transfer is under way, which output that nobody
// reads any more must not stop: returns why they did not reach standard
// output, or "" (also when an earlier print had already failed).
std::string printLinesDuringTransfer(const std::vector<std::string>& lines);

// "CH3 HSPD: 3C -> 40": one line for every cell that differs (table/TableDiff.h
// decides which do), left text first.
std::vector<std::string> differenceLines(const ChannelTable& a, const ChannelTable& b);

// "1 cell", "3 cells".
std::string countOf(std::size_t n, const char* one, const char* many);

}  // namespace qx84r::cli
