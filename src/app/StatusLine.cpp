#include "app/StatusLine.h"

#include "app/TextFitting.h"

namespace qx84r {

StatusLine::StatusLine(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setFont(controlFont(kStatusPoints));
}

void StatusLine::setStatus(const QString& text) {
    full_ = text;
    QLabel::setText(text);
    setToolTip(text);
    setAccessibleDescription(text);
    fit();
}

void StatusLine::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fit();
}

void StatusLine::fit() {
    // The one size always; a text too long for the box is cut visibly
    // (the message list beside the grid has it whole, as does the tool tip).
    const QString shown = fitWrapped(full_, *this);
    if (text() != shown) QLabel::setText(shown);
}

}  // namespace qx84r
