// The parameter sheet laid out on pages with Qt: one QTextDocument, printed
// to whatever paged device takes it (the window's printer, a PDF writer).
#pragma once

#include <QByteArray>
#include <QString>
#include <string>

#include "report/Sheet.h"

class QPagedPaintDevice;

namespace qx84r::print {

// Now, as a sheet gives its date and time: local time with its zone,
// "2027-01-02 03:44 UTC".
std::string sheetTime();

// The sheet as the rich text the document is made of.
QString sheetHtml(const report::Sheet& sheet);

// Lays the sheet out on the device's pages and paints it there.
void paintSheet(const report::Sheet& sheet, QPagedPaintDevice* device);

// The sheet as a PDF on A4 pages, whole, in memory; the caller saves it.
QByteArray sheetPdf(const report::Sheet& sheet);

}  // namespace qx84r::print
