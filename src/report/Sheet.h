// A parameter sheet: the table on paper with what it came from and how it
// compares, to sign and file. Built here once, as plain texts, for the
// window's Print and for qx84rctl sheet alike; src/print lays it out.
//
// Every comparison says only what was seen: the cells that differ from what
// the controller was read to hold (with both values), the cells whose value
// on the controller is not known, and, from a fresh read of an inventory's
// controller, the cells that differ from its golden file. A sheet that was
// compared with nothing says so.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "table/Baseline.h"
#include "table/ChannelTable.h"
#include "table/TableDiff.h"

namespace qx84r::report {

// One cell of a comparison: the sheet's value and the other side's.
struct SheetCell {
    std::string cell;   // "CH3 Rate"
    std::string sheet;  // as the sheet's table holds it
    std::string other;  // as the controller or the golden file holds it
};

// One comparison: its heading, the name of the other side's column, the
// cells that differ and a sentence saying what was found (or why nothing
// could be compared).
struct SheetComparison {
    std::string heading;      // "Against the controller"
    std::string sheetColumn;  // "On this sheet"
    std::string otherColumn;  // "Controller (as read)", "Golden file"
    std::vector<SheetCell> cells;
    std::string statement;  // "3 cells differ from the controller"
};

struct Sheet {
    std::string title;
    // "Label: value" lines under the title, in order: controller, port,
    // date and time, operator, unit, source.
    std::vector<std::pair<std::string, std::string>> facts;
    std::array<std::string, kFieldCount> columns;  // the window's headers (ByteF's is empty)
    std::array<std::string, kChannelCount> rows;   // "CH0" .. "CHF"
    // cells[channel][field], as the table holds them.
    std::array<std::array<std::string, kFieldCount>, kChannelCount> cells;
    std::vector<SheetComparison> comparisons;
    std::vector<std::string> signLines;  // "Signature", "Remark": a line to write on each
};

// What a sheet is made from.
struct SheetSource {
    ChannelTable table;
    std::string controller;  // the inventory's name, or empty
    std::string port;        // the port in use, or empty when none is
    std::string when;        // "2027-01-02 03:44" (local time), the caller's clock
    std::string user;        // as the journal takes it
    std::string file;        // the file the table came from, or empty
    bool freshRead = false;  // the table is what a read of the controller just brought in
    // The window: what the controller was read to hold; nullopt when there
    // is no such knowledge (a sheet from a file).
    std::optional<Baseline> baseline;
    // An inventory's controller with a golden file: its path, its table and
    // the fields its check leaves out.
    struct Golden {
        std::string path;
        ChannelTable table;
        std::vector<ParameterField> ignore;
    };
    std::optional<Golden> golden;
};

Sheet makeSheet(const SheetSource& source);

}  // namespace qx84r::report
