/*
 * Fills a Sheet with finished texts, so that whoever lays it out has nothing left to compute or
 * compare. makeSheet sets the facts and the grid from the source, then adds the comparisons: the
 * controller's first, then the golden file's or a note that there is none. againstController and
 * againstGolden each return a heading, the differing cells and a statement that holds even when no
 * cell is listed.
 */
#include "report/Sheet.h"

#include <algorithm>

#include "fleet/Check.h"
#include "table/CellOrder.h"
#include "table/Phrase.h"

namespace qx84r::report {

namespace {

// The singular phrase has no number to fill in; any other count, zero included, goes into %1 of
// the plural: 3 gives "3 cells differ".
std::string count(std::size_t n, const Phrase& one, const Phrase& many) {
    return n == 1 ? words(one) : say(many, {std::to_string(n)});
}

// The column of the sheet's own values in each comparison.
std::string sheetColumn() {
    return words(QX84R_TEXT("qx84r::Sheet", "On this sheet"));
}

std::string goldenHeading() {
    return words(QX84R_TEXT("qx84r::Sheet", "Against the golden file"));
}

SheetComparison againstController(const SheetSource& source) {
    SheetComparison c;
    c.heading = words(QX84R_TEXT("qx84r::Sheet", "Against the controller"));
    c.sheetColumn = sheetColumn();
    c.otherColumn = words(QX84R_TEXT("qx84r::Sheet", "Controller (as read)"));
    const ChannelTable& grid = source.table;
    // Tested before the baseline: a table just read from the controller is itself what the
    // controller holds, so no cells are listed.
    if (source.freshRead) {
        c.statement = words(QX84R_TEXT(
            "qx84r::Sheet", "The table is what a read of the whole controller brought in"));
        return c;
    }
    // The baseline must exist and know something in the table's own speed unit. The order of the
    // tests keeps an absent baseline from being dereferenced.
    if (!source.baseline || !source.baseline->any(grid.speedUnit())) {
        c.statement = words(QX84R_TEXT(
            "qx84r::Sheet", "Not compared: nothing was read from a controller for this sheet"));
        return c;
    }
    const Baseline& b = *source.baseline;
    for (const CellAt& cell : b.marked(grid)) {
        // A marked cell may have no known value on the controller; its other side is then left
        // empty.
        const auto held = b.holds(cell, grid.speedUnit());
        c.cells.push_back({cellLabel(cell.field, cell.channel), grid.cell(cell.field, cell.channel),
                           held.value_or(std::string())});
    }
    c.statement = b.summary(grid);
    return c;
}

// The golden file must be present, as it is dereferenced at once; makeSheet checks this before the
// call.
SheetComparison againstGolden(const SheetSource& source) {
    const SheetSource::Golden& g = *source.golden;
    SheetComparison c;
    c.heading = goldenHeading();
    c.sheetColumn = sheetColumn();
    c.otherColumn = words(QX84R_TEXT("qx84r::Sheet", "Golden file"));
    // The golden table goes first, so d.left is its value and d.right the sheet's. They are
    // swapped here because SheetCell takes the sheet's value before the other side's.
    for (const CellDifference& d : fleet::driftFrom(g.table, source.table, g.ignore))
        c.cells.push_back({cellLabel(d.field, d.channel), d.right, d.left});
    if (c.cells.empty())
        c.statement =
            say(QX84R_TEXT("qx84r::Sheet", "The table matches the golden file %1"), {g.path});
    else
        c.statement = say(QX84R_TEXT("qx84r::Sheet", "%1 from the golden file %2"),
                          {count(c.cells.size(), QX84R_TEXT("qx84r::Sheet", "1 cell differs"),
                                 QX84R_TEXT("qx84r::Sheet", "%1 cells differ")),
                           g.path});
    // Added on a line of its own, after the count, to explain why speeds differ when the units do.
    if (g.table.speedUnit() != source.table.speedUnit())
        c.statement +=
            "\n" + say(QX84R_TEXT("qx84r::Sheet",
                                  "The golden file gives its speeds in %1, the table in "
                                  "%2: every speed differs"),
                       {unitName(g.table.speedUnit()), unitName(source.table.speedUnit())});
    // Names the fields left out of the comparison, so that a match is not taken to cover them.
    if (!g.ignore.empty()) {
        std::string fields;
        for (ParameterField f : g.ignore) {
            if (!fields.empty()) fields += ", ";
            fields += fieldLabel(f);
        }
        c.statement +=
            "\n" +
            say(QX84R_TEXT("qx84r::Sheet", "Left out, as the check leaves them out: %1"), {fields});
    }
    return c;
}

}  // namespace

Sheet makeSheet(const SheetSource& source) {
    Sheet s;
    s.title = words(QX84R_TEXT("qx84r::Sheet", "QX84R parameter sheet"));
    const std::string none = words(QX84R_TEXT("qx84r::Sheet", "none"));
    // Adds a labelled line and writes "none" for an empty value, so no fact is left blank. The
    // calls below fix the order on paper.
    auto fact = [&s, &none](const Phrase& label, const std::string& value) {
        s.facts.emplace_back(words(label), value.empty() ? none : value);
    };
    fact(QX84R_TEXT("qx84r::Sheet", "Controller"), source.controller);
    fact(QX84R_TEXT("qx84r::Sheet", "Port"), source.port);
    fact(QX84R_TEXT("qx84r::Sheet", "Date and time"), source.when);
    fact(QX84R_TEXT("qx84r::Sheet", "Operator"), source.user);
    fact(QX84R_TEXT("qx84r::Sheet", "Unit"), std::string(unitName(source.table.speedUnit())));
    // After a fresh read an empty file name has a reason, which is given instead of the bare
    // "none".
    fact(QX84R_TEXT("qx84r::Sheet", "Source file"),
         source.file.empty() && source.freshRead
             ? words(QX84R_TEXT("qx84r::Sheet", "none: read from the controller"))
             : source.file);
    // Columns and cells are both placed by fieldIndex, not by loop position, so a header stays
    // over its own values whatever the order of kAllFields.
    for (ParameterField f : kAllFields)
        s.columns[static_cast<std::size_t>(fieldIndex(f))] = std::string(columnHeader(f));
    for (int ch = 0; ch < kChannelCount; ++ch) {
        s.rows[static_cast<std::size_t>(ch)] = rowCaption(ch);
        for (ParameterField f : kAllFields)
            s.cells[static_cast<std::size_t>(ch)][static_cast<std::size_t>(fieldIndex(f))] =
                source.table.cell(f, ch);
    }
    s.comparisons.push_back(againstController(source));
    // With a golden file the cells are compared. A fresh read of a named controller without one
    // says so on the sheet; in other cases the golden section is left out.
    if (source.golden) {
        s.comparisons.push_back(againstGolden(source));
    } else if (source.freshRead && !source.controller.empty()) {
        SheetComparison none;
        none.heading = goldenHeading();
        none.statement =
            say(QX84R_TEXT("qx84r::Sheet", "Not compared: the inventory gives %1 no golden file"),
                {source.controller});
        s.comparisons.push_back(none);
    }
    s.signLines = {words(QX84R_TEXT("qx84r::Sheet", "Signature")),
                   words(QX84R_TEXT("qx84r::Sheet", "Remark"))};
    return s;
}

}  // namespace qx84r::report
