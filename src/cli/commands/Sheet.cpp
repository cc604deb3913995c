// qx84rctl sheet: the parameter sheet as a PDF, from a parameter file or a
// fresh read of an inventory's controller (then held against its golden
// file), made without a display.
#include "cli/Failure.h"
#include "cli/commands/Commands.h"

#ifdef QX84R_HAVE_SHEET
#include "cli/BackupEngine.h"
#include "cli/Fleet.h"
#include "cli/Interrupt.h"
#include "cli/TableFiles.h"
#include "io/JournalFile.h"
#include "io/OutputPath.h"
#include "print/SheetLayout.h"
#include "report/Sheet.h"
#endif

namespace qx84r::cli {

#ifdef QX84R_HAVE_SHEET

namespace {

// The inventory's controller, read whole in its own unit and with its own
// timeout; throws a Failure (exit 1) when the read did not complete.
ChannelTable readController(const fleet::InventoryEntry& entry, const Request& request) {
    CancelToken cancel;
    InterruptToCancel interrupt(cancel);
    BackupSettings settings;
    settings.replyTimeout = request.timeout;
    settings.keepTables = true;
    const std::vector<BackupOutcome> outcomes = backupAll(
        {targetOf(entry)}, settings, cancel, [&interrupt] { return interrupt.interrupted(); },
        [](const BackupOutcome&) {});
    const BackupOutcome& outcome = outcomes.at(0);
    if (interrupt.interrupted() || outcome.interrupted)
        throwFailure(kDeviceFailure,
                     "sheet interrupted: " + entry.name + " was not read whole; no sheet was made");
    if (!outcome.ok || !outcome.table)
        throwFailure(kDeviceFailure, "sheet: could not read " + entry.name + ": " + outcome.reason +
                                         "; no sheet was made");
    return *outcome.table;
}

}  // namespace

int runSheet(const Request& request, const RunContext& /*context*/) {
    report::SheetSource source;
    source.when = print::sheetTime();
    source.user = JournalFile::currentUser();
    if (request.useInventory) {
        const fleet::Inventory inventory = loadRunInventory(request.inventory);
        const fleet::InventoryEntry entry = chooseControllers(inventory, request.names).at(0);
        checkSavable(request.output);
        source.table = readController(entry, request);
        source.controller = entry.name;
        source.port = entry.port;
        source.freshRead = true;
        if (entry.goldenTable)
            source.golden =
                report::SheetSource::Golden{entry.golden, *entry.goldenTable, entry.ignore};
    } else {
        source.table = loadTable(request.files.at(0));
        source.file = request.files.at(0);
        checkSavable(request.output);
    }
    const QByteArray pdf = print::sheetPdf(report::makeSheet(source));
    if (const std::string why = OutputPath::save(
            request.output,
            std::string_view(pdf.constData(), static_cast<std::size_t>(pdf.size())));
        !why.empty())
        throwFailure(kDeviceFailure, "could not save to " + request.output + ": " + why);
    return kSuccess;
}

#else

int runSheet(const Request& /*request*/, const RunContext& /*context*/) {
    throwFailure(kBadInput, "sheet needs qx84rctl built with Qt Gui (QX84R_WITH_GUI)");
}

#endif

}  // namespace qx84r::cli
