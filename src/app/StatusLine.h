// The status line under the grid: 10.8 point text, always; a message too
// long for its box is cut with an ellipsis, and the whole text is its tool
// tip and its accessible description (the message list has it whole as well).
#pragma once

#include <QLabel>
#include <QString>

namespace qx84r {

class StatusLine : public QLabel {
public:
    explicit StatusLine(QWidget* parent);
    void setStatus(const QString& text);
    // The whole text, also when the line shows it shortened.
    const QString& status() const { return full_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();
    QString full_;
};

}  // namespace qx84r
