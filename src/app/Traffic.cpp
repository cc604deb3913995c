/*
 * Carries trace lines from the transfer thread to a bounded list model in the window. The sink
 * collects lines under a mutex and posts one queued call, which starts a single-shot timer on the
 * log's thread; when it fires, the whole batch is taken and appended at once. This keeps model
 * changes on one thread and spares the view an update per line.
 */
#include "app/Traffic.h"

#include <QBrush>
#include <QColor>
#include <algorithm>
#include <mutex>

#include "io/QtText.h"

namespace qx84r {

// --- TrafficModel ---

TrafficModel::TrafficModel(QObject* parent) : QAbstractListModel(parent) {}

int TrafficModel::rowCount(const QModelIndex& parent) const {
    // A flat list: rows have no children, so a valid parent gives 0.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant TrafficModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const Row& row = rows_[static_cast<size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return row.text;
        case Qt::ForegroundRole:
            // Replies in dark blue; what arrived unasked or cut short in dark red.
            if (row.note != TraceLine::Note::None) return QBrush(QColor(160, 0, 0));
            if (row.direction == TraceLine::Direction::Received) return QBrush(QColor(0, 40, 150));
            return {};
        default:
            return {};
    }
}

void TrafficModel::append(const std::vector<TraceLine>& lines) {
    if (lines.empty()) return;
    // Of a batch larger than the list, only its end would stay.
    const size_t taken = std::min(lines.size(), static_cast<size_t>(kLinesKept));
    // Were kLinesKept 1000, 990 rows and 30 new lines would give an overflow of 20, removing rows
    // 0 to 19. As `taken` is at most kLinesKept, the overflow never exceeds the rows present.
    const size_t overflow = rows_.size() + taken > static_cast<size_t>(kLinesKept)
                                ? rows_.size() + taken - static_cast<size_t>(kLinesKept)
                                : 0;
    if (overflow > 0) {
        beginRemoveRows({}, 0, static_cast<int>(overflow) - 1);
        rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(overflow));
        endRemoveRows();
    }
    // Read after the removal, so the inserted range starts at the shortened list's end.
    const int first = static_cast<int>(rows_.size());
    beginInsertRows({}, first, first + static_cast<int>(taken) - 1);
    for (auto it = lines.end() - static_cast<std::ptrdiff_t>(taken); it != lines.end(); ++it)
        rows_.push_back({toQString(formatTraceLine(*it)), it->direction, it->note});
    endInsertRows();
}

void TrafficModel::clear() {
    if (rows_.empty()) return;
    beginResetModel();
    rows_.clear();
    endResetModel();
}

const QString& TrafficModel::lineText(int row) const {
    // at() throws for a row out of range; a negative one becomes a huge index and throws too.
    return rows_.at(static_cast<size_t>(row)).text;
}

QString TrafficModel::text(const std::vector<int>& rows) const {
    QString out;
    auto add = [&out](const QString& line) {
        out += line;
        out += QLatin1Char('\n');
    };
    if (rows.empty()) {
        for (const Row& row : rows_) add(row.text);
        return out;
    }
    // Sorting and removing duplicates gives list order whatever the order of selection: {3, 1, 3}
    // yields row 1, then row 3. An empty selection means all rows.
    std::vector<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (int row : sorted)
        if (row >= 0 && row < rowCount()) add(lineText(row));
    return out;
}

// --- TrafficLog ---

// The transfer thread's side. `log` is cleared, under the lock, when the log
// goes away, so that nothing is posted to it afterwards.
class TrafficLog::Sink : public TraceSink {
public:
    explicit Sink(TrafficLog* log) : log_(log) {}

    void record(const TraceLine& line) override {
        std::lock_guard lock(mutex_);
        if (!log_) return;
        pending_.push_back(line);
        // A window's thread that does not keep up loses the oldest lines, as
        // the list would.
        if (pending_.size() >= 2 * static_cast<size_t>(TrafficModel::kLinesKept))
            pending_.erase(pending_.begin(), pending_.begin() + TrafficModel::kLinesKept);
        // One call covers all lines until take() resets the flag. Posting happens under the lock,
        // so detach() cannot let the log go in the middle of it.
        if (posted_) return;
        posted_ = true;
        QMetaObject::invokeMethod(
            log_, [log = log_] { log->schedule(); }, Qt::QueuedConnection);
    }

    std::vector<TraceLine> take() {
        std::lock_guard lock(mutex_);
        // Reset under the same lock that empties the batch, so a line recorded next posts a new
        // call and is not left waiting.
        posted_ = false;
        return std::exchange(pending_, {});
    }

    void detach() {
        std::lock_guard lock(mutex_);
        log_ = nullptr;
        pending_.clear();
    }

private:
    std::mutex mutex_;
    TrafficLog* log_;
    std::vector<TraceLine> pending_;
    bool posted_ = false;  // a call to schedule() is on its way, or the timer runs
};

TrafficLog::TrafficLog(QObject* parent)
    : QObject(parent), model_(this), batch_(this), sink_(std::make_shared<Sink>(this)) {
    batch_.setSingleShot(true);
    batch_.setInterval(kBatchMs);
    connect(&batch_, &QTimer::timeout, this, &TrafficLog::takePending);
}

TrafficLog::~TrafficLog() {
    // Holders of the shared sink may outlive the log; from here on their lines are dropped.
    sink_->detach();
}

std::shared_ptr<TraceSink> TrafficLog::sink() const {
    return sink_;
}

void TrafficLog::schedule() {
    // A running timer is not restarted, so steady traffic cannot keep putting the batch off.
    if (!batch_.isActive()) batch_.start();
}

void TrafficLog::takePending() {
    // Stops a timer still running when this is called ahead of it; a late one would only bring an
    // empty batch, which append() ignores.
    batch_.stop();
    model_.append(sink_->take());
}

}  // namespace qx84r
