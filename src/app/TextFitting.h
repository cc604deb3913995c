// The window's fonts and how its texts are fitted into their fixed boxes:
// the font families, a label's wrapped text cut with an ellipsis, a header
// widened to its words, the fixed labels and buttons made to show their
// whole text.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <utility>
#include <vector>

class QLabel;
class QWidget;

namespace qx84r {

inline constexpr qreal kControlPoints = 9.0;
inline constexpr qreal kStatusPoints = 10.8;

// The window's font families, first found first: those of the design's
// "ＭＳ Ｐゴシック", then Meiryo UI, Yu Gothic UI and Segoe UI on Windows,
// IPAPGothic and the sans serif font elsewhere, that the system has, and the
// system's UI font last.
QStringList windowFontFamilies();
// The same list as substitutes of the design's font.
void installFontSubstitutes();
// The window's font at `points`.
QFont controlFont(qreal points = kControlPoints, bool bold = false);

// `full` as a word-wrapped `label` can show it whole, else cut with an
// ellipsis where its box ends.
QString fitWrapped(const QString& full, const QLabel& label);

// Where a label's text shows, left to right (its widest line, as it is
// aligned), in its parent's coordinates.
std::pair<int, int> labelTextSpan(const QLabel* label);

// A word-wrapped header whose word is wider than its box ("Backward" in a
// substitute font) is widened instead of cut, around its centre or to the
// right as `alignment` says; a second line the box is too low for grows it
// down, no lower than `lowest` (the top of what is below it).
void widenToWords(QLabel* label, Qt::Alignment alignment, int lowest);
// Headers in a row, left to right: one that reaches the next ("Rate" into
// "LMSW" in a wider font) moves left into the free room before it, as far as
// that room goes.
void spreadApart(const std::vector<QLabel*>& headers);

// Makes every fixed label (one line, not word-wrapped) and button on
// `canvas` show its whole text in the font in use: a label grows to the
// right into free room (not over another control nor over `rules`), else
// takes a smaller font, else is cut with the whole text in its tool tip; a
// button keeps its place and size and takes a smaller font, else is cut.
void fitFixedTexts(QWidget* canvas, const std::vector<QRect>& rules);

}  // namespace qx84r
