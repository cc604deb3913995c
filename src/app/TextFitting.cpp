#include "app/TextFitting.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>
#include <algorithm>

namespace qx84r {

namespace {
const QString kControlFont = QStringLiteral("ＭＳ Ｐゴシック");

// The smallest size a fixed text is shrunk to before it is cut.
constexpr qreal kSmallestPoints = 7.0;

// A button's text as it shows: without the "&" that marks its shortcut key.
QString shownText(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

// The room a button gives its text.
int textRoom(const QAbstractButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const bool radio = qobject_cast<const QRadioButton*>(button) != nullptr;
    QRect room = button->style()->subElementRect(
        radio ? QStyle::SE_RadioButtonContents : QStyle::SE_PushButtonContents, &option, button);
    return room.width();
}

// How far `w` may grow to the right without covering anything in `taken`
// that was not under it already.
int widestFree(const QWidget* w, const std::vector<QRect>& taken) {
    const QRect g = w->geometry();
    int right = w->parentWidget()->width() - 1;
    for (const QRect& r : taken) {
        if (r == g || r.intersects(g)) continue;
        if (r.bottom() < g.top() || r.top() > g.bottom() || r.left() <= g.right()) continue;
        right = std::min(right, r.left() - 1);
    }
    return right - g.left() + 1;
}

// A label with a fixed text on one line: wider into the free space to the
// right, else a smaller font, else cut with the whole text in a tool tip.
void fitLabel(QLabel* label, const std::vector<QRect>& taken) {
    const QString text = label->text();
    auto needed = [&] {
        return label->fontMetrics().horizontalAdvance(text) +
               (label->width() - label->contentsRect().width()) + 1;
    };
    if (needed() <= label->width()) return;
    const int free = widestFree(label, taken);
    QFont font = label->font();
    while (needed() > free && font.pointSizeF() - 0.5 >= kSmallestPoints) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
        label->setFont(font);
    }
    label->resize(std::min(std::max(needed(), label->width()), std::max(free, label->width())),
                  label->height());
    if (needed() > label->width()) {
        label->setText(
            label->fontMetrics().elidedText(text, Qt::ElideRight, label->contentsRect().width()));
        label->setToolTip(text);
    }
}

// A button keeps its place and size: a smaller font, else cut with the whole
// text in a tool tip.
void fitButton(QAbstractButton* button) {
    const QString text = shownText(button->text());
    auto fits = [&] { return button->fontMetrics().horizontalAdvance(text) <= textRoom(button); };
    QFont font = button->font();
    while (!fits() && font.pointSizeF() - 0.5 >= kSmallestPoints) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
        button->setFont(font);
    }
    if (!fits()) {
        button->setToolTip(
            button->toolTip().isEmpty() ? text : text + QLatin1Char('\n') + button->toolTip());
        button->setText(
            button->fontMetrics().elidedText(button->text(), Qt::ElideRight, textRoom(button)));
    }
}
}  // namespace

QStringList windowFontFamilies() {
    QStringList wanted{kControlFont};
#ifdef _WIN32
    // A Windows without the Japanese font: its Japanese UI fonts, then the
    // system's own UI font, which every Windows since Vista has.
    wanted << QStringLiteral("Meiryo UI") << QStringLiteral("Yu Gothic UI")
           << QStringLiteral("Segoe UI")
           // Wine without fonts of its own offers the system's: those of Linux.
           << QStringLiteral("IPAPGothic") << QStringLiteral("DejaVu Sans");
#else
    wanted << QStringLiteral("IPAPGothic") << QStringLiteral("Sans Serif");
#endif
    // Only families the system has: asked for one it lacks, Windows' own
    // font engine may hand the line edits a font that draws no text at all
    // (empty cells after a read). The system's UI font closes the list.
    QStringList families;
    for (const QString& family : wanted) {
        // Listed is not enough: a family that the system only maps onto
        // another font (Wine does so for the Japanese names) does not match
        // exactly, or cannot draw a digit.
        const QFont font(family);
        if (QFontDatabase::hasFamily(family) && QFontInfo(font).exactMatch() &&
            QFontMetrics(font).inFont(QLatin1Char('0')))
            families << family;
    }
    const QString system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    if (!families.contains(system)) families << system;
    return families;
}

void installFontSubstitutes() {
    // For a font asked for by the design's name alone.
    QStringList others = windowFontFamilies();
    others.removeAll(kControlFont);
    QFont::insertSubstitutions(kControlFont, others);
}

QFont controlFont(qreal points, bool bold) {
    QFont font;
    font.setFamilies(windowFontFamilies());
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QString fitWrapped(const QString& full, const QLabel& label) {
    const QRect box = label.contentsRect();
    const QFontMetrics metrics(label.font());
    auto fits = [&](const QString& text) {
        const QRect needed = metrics.boundingRect(QRect(0, 0, box.width(), 100000),
                                                  Qt::TextWordWrap | Qt::AlignLeft, text);
        return needed.height() <= box.height() && needed.width() <= box.width();
    };
    if (fits(full)) return full;
    const QString ellipsis(QChar(0x2026));
    qsizetype low = 0, high = full.size();
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (fits(full.left(mid).trimmed() + ellipsis))
            low = mid;
        else
            high = mid - 1;
    }
    return full.left(low).trimmed() + ellipsis;
}

std::pair<int, int> labelTextSpan(const QLabel* label) {
    const QRect room = label->contentsRect();
    const int width =
        label->fontMetrics()
            .boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap, label->text())
            .width();
    const int left = label->alignment() & Qt::AlignHCenter
                         ? label->x() + room.left() + (room.width() - width) / 2
                         : label->x() + room.left();
    return {left, left + width};
}

void widenToWords(QLabel* label, Qt::Alignment alignment, int lowest) {
    const QRect place = label->geometry();
    const QRect wrapped = label->fontMetrics().boundingRect(QRect(0, 0, place.width(), 1000),
                                                            Qt::TextWordWrap, label->text());
    const int needed = wrapped.width() + 2;
    if (needed > place.width()) {
        const int extra = needed - place.width();
        const int left = alignment & Qt::AlignHCenter ? extra / 2 : 0;
        label->setGeometry(place.adjusted(-left, 0, extra - left, 0));
    }
    const int lines =
        label->fontMetrics()
            .boundingRect(QRect(0, 0, label->width(), 1000), Qt::TextWordWrap, label->text())
            .height();
    if (lines > label->height())
        label->resize(label->width(), std::min(lines, lowest - label->y()));
}

void spreadApart(const std::vector<QLabel*>& headers) {
    constexpr int kGap = 3;
    for (size_t i = 0; i + 1 < headers.size(); ++i) {
        const int overlap =
            labelTextSpan(headers[i]).second + kGap - labelTextSpan(headers[i + 1]).first;
        if (overlap <= 0) continue;
        const int room = i == 0 ? overlap
                                : labelTextSpan(headers[i]).first -
                                      (labelTextSpan(headers[i - 1]).second + kGap);
        headers[i]->move(headers[i]->x() - std::clamp(room, 0, overlap), headers[i]->y());
    }
}

void fitFixedTexts(QWidget* canvas, const std::vector<QRect>& rules) {
    // Everything a text may not grow into: the other controls and the rules.
    std::vector<QRect> taken = rules;
    for (const QWidget* w : canvas->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        taken.push_back(w->geometry());
    // Word-wrapped labels (the status line, the link's state, what differs)
    // fit their changing texts themselves.
    for (QLabel* label : canvas->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (!label->wordWrap() && !label->text().isEmpty()) fitLabel(label, taken);
    for (QAbstractButton* button : canvas->findChildren<QAbstractButton*>()) fitButton(button);
}

}  // namespace qx84r
