// The window's controller, its files: where the grid came from, Save and
// Load, the parameter sheet's source, and the controller's golden file.
#include <QDir>
#include <QFileInfo>

#include "app/AppController.h"
#include "app/FileActions.h"
#include "app/TransferReports.h"
#include "io/JournalFile.h"
#include "io/QtText.h"
#include "table/GridText.h"

namespace qx84r {

// Setting the same kind and place again stays silent. `where` is a path for Loaded and Saved but a
// port for Read, so readers must look at `kind` before using it.
void AppController::setSource(GridSource::Kind kind, const QString& where) {
    if (source_.kind == kind && source_.where == where) return;
    source_ = {kind, where};
    emit gridOriginChanged();
}

QString AppController::sourceFile() const {
    // A grid read from a port also fills `where`, and without this test the port's name would be
    // handed out as a file path.
    const bool file =
        source_.kind == GridSource::Kind::Loaded || source_.kind == GridSource::Kind::Saved;
    return file ? source_.where : QString();
}

QString AppController::gridOrigin() const {
    const QString name = QFileInfo(source_.where).fileName();
    QString origin;
    switch (source_.kind) {
        case GridSource::Kind::Loaded:
            origin = tr("From %1").arg(name);
            break;
        case GridSource::Kind::Saved:
            origin = tr("Saved as %1").arg(name);
            break;
        case GridSource::Kind::Read:
            // The port is shown whole: `name` would cut "/dev/ttyUSB0" down to "ttyUSB0".
            origin = tr("Read from %1").arg(source_.where);
            break;
        case GridSource::Kind::None:
            break;
    }
    const QString edits = unsavedEdits();
    if (edits.isEmpty()) return origin;
    const QString line = tr("%1, not written or saved").arg(edits);
    return origin.isEmpty() ? line : origin + QLatin1Char('\n') + line;
}

// Compares the grid with `clean_` cell by cell, so putting a cell's earlier text back lowers the
// count again. A change of unit is named only when no cell differs: three changed cells and a new
// unit give just the three cells.
QString AppController::unsavedEdits() const {
    int cells = 0;
    for (ParameterField f : kAllFields)
        for (int ch = 0; ch < kChannelCount; ++ch)
            if (table_.cell(f, ch) != clean_.cell(f, ch)) ++cells;
    if (cells > 0) return tr("%1 changed").arg(cellsWord(cells));
    if (table_.speedUnit() != clean_.speedUnit()) return unitChange(table_.speedUnit());
    return {};
}

void AppController::save(const QString& directory, const QString& fileName) {
    setStatus({});
    const FileActions::Result r = FileActions::save(
        directory, fileName, table_, [this](const QString& question) { return confirm(question); });
    if (!r.refused.empty()) flagCells(r.refused);
    if (!r.status.isEmpty()) setStatus(r.status);
    if (!r.logged.isEmpty()) logMessage(r.logged);
    // Success is read from the result: no status text, but a line for the message list. In every
    // other case `clean_` and the source stay as they were, so the edits still count as unsaved.
    if (r.status.isEmpty() && !r.logged.isEmpty()) {
        markClean();
        setSource(GridSource::Kind::Saved, QDir(directory).filePath(fileName.trimmed()));
    }
}

void AppController::load(const QString& directory, const QString& selectedName) {
    // Only a write blocks a Load; a running read does not.
    if (writing_) return;
    setStatus({});
    const FileActions::Result r = FileActions::load(directory, selectedName);
    if (!r.loaded) {
        setStatus(r.status);  // the table and the unit stay as they were
        return;
    }
    // Comes after the check above, so that a file that fails to load leaves a running comparison
    // in place.
    endCompare();
    // Copied before the unit and the cells change, so that one undo step brings both back.
    const ChannelTable before = table_;
    changeSpeedUnit(r.loaded->speedUnit());
    for (ParameterField f : kAllFields)
        for (int ch = 0; ch < kChannelCount; ++ch) setCellText(f, ch, r.loaded->cell(f, ch));
    recordEdit(tr("the Load of %1").arg(selectedName).toStdString(), before);
    // Must follow the loop, because it copies the grid as it stands now.
    markClean();
    setSource(GridSource::Kind::Loaded, QDir(directory).filePath(selectedName));
    logMessage(r.logged);
}

void AppController::keepStatusPastStart() {
    if (status_.isEmpty()) return;
    const QString kept = status_;
    // The slot needs its own connection in order to end it, but that exists only once connect()
    // has returned. The lambda therefore captures a shared holder that is filled in afterwards.
    auto once = std::make_shared<QMetaObject::Connection>();
    // Queued: after the news of the port has had its say.
    *once = connect(
        this, &AppController::linkStateChanged, this,
        [this, kept, once] {
            // The state is looked up when the queued call runs. While the port is still opening,
            // the connection stays for the next change.
            if (link_.state() == LinkState::Opening || link_.state() == LinkState::NotStarted)
                return;
            disconnect(*once);
            // Set directly instead of through setStatus(), so the text does not enter the message
            // list a second time.
            status_ = kept;
            emit statusChanged(status_);
        },
        Qt::QueuedConnection);
}

void AppController::tellSheet(const QString& text, bool done) {
    if (done) {
        setStatus({});
        logMessage(text);
    } else {
        // setStatus() logs the text as well, so a logMessage() here would list the failure twice.
        setStatus(text);
    }
}

report::SheetSource AppController::sheetSource(const std::string& when) const {
    report::SheetSource s;
    s.table = table_;
    s.baseline = baseline_;
    s.when = when;
    s.user = JournalFile::currentUser();
    s.file = toStdString(sourceFile());
    if (link_.state() == LinkState::Open) {
        s.port = toStdString(link_.port());
        // Entries without a controller name are passed over. If several controllers share the
        // port, the last one listed gives the name.
        for (const PortChoice& c : ports_.all())
            if (c.name == link_.port() && !c.controller.isEmpty())
                s.controller = toStdString(c.controller);
    }
    return s;
}

void AppController::setGoldenFiles(std::vector<GoldenFile> files) {
    goldenFiles_ = std::move(files);
    checkGolden();
}

// The first entry with the port in use wins. The pointer leads into `goldenFiles_`, so it must not
// be kept across setGoldenFiles(). With no port in use the result is null, even if an entry has an
// empty port.
const GoldenFile* AppController::goldenFile() const {
    const auto found = std::ranges::find_if(
        goldenFiles_, [this](const GoldenFile& g) { return g.port == link_.port(); });
    return link_.port().isEmpty() || found == goldenFiles_.end() ? nullptr : &*found;
}

void AppController::compareWithGolden() {
    const GoldenFile* golden = goldenFile();
    if (!golden) return;
    const QFileInfo file(golden->path);
    compare(file.absolutePath(), file.fileName());
}

// Runs again whenever the golden files, the port, the baseline or the unit may have changed; the
// signal goes out only when the resulting text differs.
void AppController::checkGolden() {
    const GoldenFile* golden = goldenFile();
    const QString statement =
        golden ? GoldenCheck::statement(*golden, baseline_, table_.speedUnit()) : QString();
    if (statement == goldenStatement_) return;
    goldenStatement_ = statement;
    emit goldenChanged();
}

}  // namespace qx84r
