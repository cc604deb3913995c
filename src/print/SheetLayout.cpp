#include "print/SheetLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDateTime>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPdfWriter>
#include <QTextDocument>

namespace qx84r::print {

namespace {

QString text(const std::string& s) {
    // A sentence of two lines keeps its break.
    return QString::fromStdString(s).toHtmlEscaped().replace(QLatin1Char('\n'),
                                                             QLatin1String("<br>"));
}

}  // namespace

std::string sheetTime() {
    return QDateTime::currentDateTime()
        .toString(QStringLiteral("yyyy-MM-dd HH:mm t"))
        .toStdString();
}

QString sheetHtml(const report::Sheet& sheet) {
    QString h;
    h += QLatin1String(
        "<html><body style=\"font-size:9pt\">"
        "<style>td, th { padding: 2px 3px; } th { background-color: #e8e8e8; }</style>");
    h += QLatin1String("<h2>") + text(sheet.title) + QLatin1String("</h2>");
    h += QLatin1String("<table cellspacing=\"0\">");
    for (const auto& [label, value] : sheet.facts)
        h += QLatin1String("<tr><td><b>") + text(label) + QLatin1String(":</b></td><td>") +
             text(value) + QLatin1String("</td></tr>");
    h += QLatin1String("</table><p></p>");

    // Widths in percent of the page, each for its column's widest value (a
    // speed in PPS has six digits) or its header: the captions 6, the 24-bit
    // columns 11, the speeds 9, Rate 6, LMSW 7, Jog and ByteF 5, Backlash 11.
    h += QLatin1String(
        "<table border=\"1\" cellspacing=\"0\" width=\"100%\" style=\"font-size:8pt\"><tr><th "
        "width=\"6%\"></th>");
    for (std::size_t i = 0; i < sheet.columns.size(); ++i) {
        const auto field = kAllFields[i];
        const int width = isSigned24(field)                   ? 11
                          : isSpeed(field)                    ? 9
                          : field == ParameterField::Backlash ? 11
                          : field == ParameterField::Lmsw     ? 7
                          : field == ParameterField::Rate     ? 6
                                                              : 5;
        h += QStringLiteral("<th width=\"%1%\">").arg(width) + text(sheet.columns[i]) +
             QLatin1String("</th>");
    }
    h += QLatin1String("</tr>");
    for (std::size_t ch = 0; ch < sheet.rows.size(); ++ch) {
        h += QLatin1String("<tr><th>") + text(sheet.rows[ch]) + QLatin1String("</th>");
        for (const std::string& v : sheet.cells[ch])
            h += QLatin1String("<td align=\"right\"><tt>") + text(v) + QLatin1String("</tt></td>");
        h += QLatin1String("</tr>");
    }
    h += QLatin1String("</table>");

    for (const report::SheetComparison& c : sheet.comparisons) {
        h += QLatin1String("<h3>") + text(c.heading) + QLatin1String("</h3><p>") +
             text(c.statement) + QLatin1String("</p>");
        if (c.cells.empty()) continue;
        h += QLatin1String("<table border=\"1\" cellspacing=\"0\"><tr><th></th><th>") +
             text(c.sheetColumn) + QLatin1String("</th><th>") + text(c.otherColumn) +
             QLatin1String("</th></tr>");
        for (const report::SheetCell& cell : c.cells)
            h += QLatin1String("<tr><td>") + text(cell.cell) + QLatin1String("</td><td><tt>") +
                 text(cell.sheet) + QLatin1String("</tt></td><td><tt>") + text(cell.other) +
                 QLatin1String("</tt></td></tr>");
        h += QLatin1String("</table>");
    }

    // A line to write on for each: underscores, which every printer and PDF
    // reader shows alike.
    for (const std::string& line : sheet.signLines)
        h += QLatin1String("<p style=\"margin-top:18px\"><b>") + text(line) +
             QLatin1String(":</b> ") + QString(60, QLatin1Char('_')) + QLatin1String("</p>");
    h += QLatin1String("</body></html>");
    return h;
}

void paintSheet(const report::Sheet& sheet, QPagedPaintDevice* device) {
    // Laid out in the device's own pixels, one page of the document to each
    // page of the device: the fonts keep their point sizes whatever the
    // device's resolution.
    QTextDocument doc;
    doc.documentLayout()->setPaintDevice(device);
    // No ligatures: "fi" stays two letters for a reader that copies or
    // searches the text of a PDF.
    QFont font = doc.defaultFont();
    font.setStyleStrategy(QFont::PreferNoShaping);
    doc.setDefaultFont(font);
    doc.setHtml(sheetHtml(sheet));
    const QRect page = device->pageLayout().paintRectPixels(device->logicalDpiX());
    doc.setPageSize(page.size());
    doc.print(device);
}

QByteArray sheetPdf(const report::Sheet& sheet) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&buffer);
        pdf.setTitle(QString::fromStdString(sheet.title));
        pdf.setCreator(QStringLiteral("qx84r"));
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
        paintSheet(sheet, &pdf);
    }
    buffer.close();
    return bytes;
}

}  // namespace qx84r::print
