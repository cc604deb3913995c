/*
 * Builds a parameter sheet from the controller's grid, asks where it goes and tells the controller
 * what became of it. The build decides the way: with print support the sheet is painted on a
 * QPrinter, otherwise it is turned into PDF bytes and saved under a chosen name. On both ways a
 * cancelled choice ends without a message, and a finished attempt gives one tellSheet() call, with
 * true for success and false for failure.
 */
#include "app/SheetPrinting.h"

#include <QFileInfo>

#include "app/AppController.h"
#include "print/SheetLayout.h"
#include "report/Sheet.h"

#ifdef QX84R_HAVE_PRINT_DIALOG
#include <QPrintDialog>
#include <QPrinter>
#else
#include <QFileDialog>

#include "io/OutputPath.h"
#include "io/QtText.h"
#endif

namespace qx84r::SheetPrinting {

void print(AppController* controller, QWidget* parent, const Chooser& choose) {
    const report::Sheet sheet = report::makeSheet(controller->sheetSource(print::sheetTime()));
#ifdef QX84R_HAVE_PRINT_DIALOG
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(toQString(sheet.title));
    const bool go = choose ? choose(&printer) : [&] {
        QPrintDialog dialog(&printer, parent);
        dialog.setWindowTitle(QObject::tr("Print the parameter sheet"));
        return dialog.exec() == QDialog::Accepted;
    }();
    if (!go) return;
    // From here on an empty `file` means a printer, a name means a PDF; the checks and the
    // messages below follow from it.
    const QString file =
        printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
    if (!file.isEmpty()) QFile::remove(file);  // what is there afterwards is this sheet
    print::paintSheet(sheet, &printer);
    if (!file.isEmpty()) {
        // Looked up only after painting. A file that exists with 0 bytes counts as a failure, just
        // like a missing one or a printer in its error state.
        const QFileInfo saved(file);
        if (printer.printerState() == QPrinter::Error || !saved.exists() || saved.size() == 0)
            controller->tellSheet(
                AppController::tr("The parameter sheet could not be saved as %1").arg(file), false);
        else
            controller->tellSheet(AppController::tr("Parameter sheet saved as %1").arg(file), true);
        return;
    }
    if (printer.printerState() == QPrinter::Error)
        controller->tellSheet(AppController::tr("The printer %1 did not take the parameter sheet")
                                  .arg(printer.printerName()),
                              false);
    else
        controller->tellSheet(AppController::tr("Parameter sheet handed to the printer %1")
                                  .arg(printer.printerName()),
                              true);
#else
    (void)choose;
    const QString file =
        QFileDialog::getSaveFileName(parent, QObject::tr("Save the parameter sheet as PDF"),
                                     QString(), QObject::tr("PDF files (*.pdf)"));
    if (file.isEmpty()) return;
    const QByteArray pdf = print::sheetPdf(sheet);
    // save() gives back the reason for a failure; an empty one means the file was saved.
    const std::string why = OutputPath::save(
        toStdString(file), std::string_view(pdf.constData(), static_cast<std::size_t>(pdf.size())));
    if (why.empty())
        controller->tellSheet(AppController::tr("Parameter sheet saved as %1").arg(file), true);
    else
        controller->tellSheet(AppController::tr("The parameter sheet could not be saved as %1: %2")
                                  .arg(file, toQString(why)),
                              false);
#endif
}

}  // namespace qx84r::SheetPrinting
