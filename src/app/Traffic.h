// The window's record of the wire: every line the link sends or receives, as
// the trace shows it (protocol/Trace.h), kept in a bounded list that the
// Traffic window shows live. The lines are recorded whether or not that
// window is open.
//
// The link reports on the transfer thread; its sink only appends the line to
// a locked pending list and, for the first line of a batch, posts one call to
// the window's thread. There a single-shot timer takes the pending lines in
// one batch into the model, so that a read's 600 lines a minute cost the
// window a few model updates a second, and an idle window no timer at all.
#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <memory>
#include <vector>

#include "protocol/Trace.h"

namespace qx84r {

// The lines as a list model: row 0 the oldest, at most kLinesKept of them.
class TrafficModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int kLinesKept = 10000;

    explicit TrafficModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Adds `lines` at the end, in their order, dropping the oldest beyond kLinesKept.
    void append(const std::vector<TraceLine>& lines);
    void clear();

    // One row in the trace format ("12.345 > S400").
    const QString& lineText(int row) const;
    // `rows` (all when empty) in the trace format, in the order of the
    // list, each followed by a newline: what a trace file holds.
    QString text(const std::vector<int>& rows = {}) const;

private:
    struct Row {
        QString text;
        TraceLine::Direction direction;
        TraceLine::Note note;
    };
    std::deque<Row> rows_;
};

class TrafficLog : public QObject {
    Q_OBJECT
public:
    // How long the lines of a batch may wait for the window's thread.
    static constexpr int kBatchMs = 50;

    explicit TrafficLog(QObject* parent = nullptr);
    ~TrafficLog() override;  // the sink takes nothing more from here on

    TrafficModel* model() { return &model_; }
    // The sink to hand to the link; safe to call record() on from any thread.
    std::shared_ptr<TraceSink> sink() const;

    // Takes what is pending into the model now (the timer does it otherwise).
    void takePending();

private:
    class Sink;
    void schedule();

    TrafficModel model_;
    QTimer batch_;
    std::shared_ptr<Sink> sink_;
};

}  // namespace qx84r
