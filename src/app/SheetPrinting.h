// The window's Print: the grid as a parameter sheet (report/Sheet.h laid out
// by print/SheetLayout.h) through Qt's print dialog, whose "Print to PDF"
// gives a file. Where Qt has no print support (the Windows kit), the sheet is
// saved as a PDF where the operator says.
#pragma once

#include <QString>
#include <functional>

class QPrinter;
class QWidget;

namespace qx84r {

class AppController;

namespace SheetPrinting {

// Asks where the sheet goes: sets up `printer` (a printer, or a PDF file
// through its output file name) and returns false for Cancel. By default
// Qt's print dialog.
using Chooser = std::function<bool(QPrinter* printer)>;

// Prints the grid of `controller` as a sheet, asking `choose` (null: the
// print dialog, parented to `parent`) where it goes. What became of it is
// said after the act, from what was seen: a PDF file that is there and not
// empty, a printer that took the pages without an error.
void print(AppController* controller, QWidget* parent, const Chooser& choose);

}  // namespace SheetPrinting
}  // namespace qx84r
