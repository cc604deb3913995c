// F1: a short guide to the main window, in the window's language (the
// README's account of the window, cut down), and the About box it leads to:
// the version, the Qt version and where the settings and the journal live.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

namespace qx84r {

class GuideDialog : public QDialog {
    Q_OBJECT
public:
    // `about` opens the About box (its button in the guide).
    GuideDialog(QWidget* parent, std::function<void()> about);

    // The guide's paragraphs, translated; the first is its heading.
    static QStringList paragraphs();
};

// What the About box says, one line each: the program and its version, the
// Qt version it runs on, the settings' place (`settings`) and the journal's
// (`journal`, or that it is off for this run).
QStringList aboutLines(const QString& settings, const QString& journal, bool journalOn);

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    AboutDialog(QWidget* parent, const QStringList& lines);
    // "About qx84r": its title, and the window's menu entry that opens it.
    static QString title();
};

}  // namespace qx84r
