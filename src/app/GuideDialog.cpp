/*
 * Builds the guide and the About box, two dialogs that only show text. The guide turns its
 * translated paragraphs into HTML for a text browser; the About box makes one label for each line
 * it is given. The guide does not create the About box itself: its button runs the callback handed
 * to the constructor. aboutLines prepares text in the form the AboutDialog constructor takes. All
 * the wording goes through GuideDialog::tr, so both dialogs share one translation context.
 */
#include "app/GuideDialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <functional>

#include "Version.h"

namespace qx84r {

// The order counts: the constructor uses the first entry as title, accessible name and heading,
// and the rest as body, so the list must not be empty. Adjacent literals join into one source
// string, which is also the key of its translation; after a change to the English, the old
// translation is no longer found.
QStringList GuideDialog::paragraphs() {
    return {
        tr("The QX84R window"),
        tr("Data Read fetches every parameter from the controller; Cancel stops it between two "
           "commands. Data Write checks the whole table, then sends all 272 commands (about "
           "14 s); it reads nothing back. Data Clear empties the grid."),
        tr("What the window says the controller holds comes from reads alone. Cells that differ "
           "from the controller are pale blue with a dark blue border; cells whose value on the "
           "controller is not known have a dashed border. The side panel counts them."),
        tr("Write Changes (Alt+C) writes only the marked cells and reads them back. Verify "
           "(Alt+V) reads everything without touching the grid and marks what differs."),
        tr("Take the controller's value: a marked cell's context menu, or Ctrl+R in the cell, "
           "puts back what the controller was read to hold; Ctrl+Shift+R does it for every "
           "marked cell. Shift or Ctrl with a click (Shift with the arrow keys) picks several "
           "cells; the menu and Ctrl+R then take the value into every picked cell that has one. "
           "Each is one undo step."),
        tr("Compare (Alt+M) holds the file chosen in the file list against the grid without "
           "loading it; each cell where it differs gets an orange corner. Take the file's values "
           "copies them in; End Compare ends it. For a controller of the inventory that has a "
           "golden file, Compare with golden (Alt+G) does the same with that file, and after "
           "every read the line under the panels says how many cells differ from it."),
        tr("Save writes the grid to the file named in the box above the lists; Load reads the "
           "file chosen in the list. F5, or a click on the folder already chosen, reads the "
           "folders and files anew; a folder's path typed into the name box (Enter) opens it."),
        tr("Keys: Alt and the underlined letter press a button; Ctrl+Z undoes, Ctrl+Y redoes; "
           "Ctrl+C and Ctrl+V copy and paste cells, Ctrl+Shift+C the whole table; Ctrl+Tab "
           "jumps between the grid and the buttons; Ctrl+P prints the parameter sheet; F1 "
           "opens this guide."),
        tr("Traffic (Alt+T) shows every line on the wire. Every write is kept in the journal "
           "that qx84rctl journal shows."),
    };
}

GuideDialog::GuideDialog(QWidget* parent, std::function<void()> about) : QDialog(parent) {
    setObjectName(QStringLiteral("Guide"));
    const QStringList text = paragraphs();
    setWindowTitle(text.front());
    auto* body = new QTextBrowser(this);
    body->setObjectName(QStringLiteral("txtGuide"));
    body->setAccessibleName(text.front());
    // Keeps a click on a link from replacing the guide's text with another page.
    body->setOpenLinks(false);
    // The paragraphs are plain text, so they are escaped: a "<" or "&" in a translation is shown
    // as typed and not read as markup.
    QString html = QStringLiteral("<h3>%1</h3>").arg(text.front().toHtmlEscaped());
    for (qsizetype i = 1; i < text.size(); ++i)
        html += QStringLiteral("<p>%1</p>").arg(text[i].toHtmlEscaped());
    body->setHtml(html);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // A button with HelpRole neither accepts nor rejects the dialog, so the guide stays open when
    // it is pressed.
    QPushButton* aboutButton = buttons->addButton(tr("&About qx84r"), QDialogButtonBox::HelpRole);
    aboutButton->setObjectName(QStringLiteral("cmdAbout"));
    // The lambda keeps its own copy of the callback, since the parameter is gone once the
    // constructor returns. Calling an empty std::function would throw, hence the test.
    connect(aboutButton, &QPushButton::clicked, this, [about] {
        if (about) about();
    });
    // Close has the reject role, so the button box emits rejected; without this connection the
    // button would do nothing.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(body);
    layout->addWidget(buttons);
    resize(520, 460);
    // With the focus in the text, the arrow and page keys scroll it at once.
    body->setFocus();
}

// qVersion() names the Qt library loaded at run time, not the one compiled against. `journal` is
// ignored when journalOn is false.
QStringList aboutLines(const QString& settings, const QString& journal, bool journalOn) {
    return {
        GuideDialog::tr("qx84r %1").arg(QString::fromLatin1(kVersion)),
        GuideDialog::tr("Qt %1").arg(QString::fromLatin1(qVersion())),
        GuideDialog::tr("Settings: %1").arg(QDir::toNativeSeparators(settings)),
        journalOn ? GuideDialog::tr("Journal: %1").arg(QDir::toNativeSeparators(journal))
                  : GuideDialog::tr("Journal: off for this run (--no-journal)"),
    };
}

QString AboutDialog::title() {
    return GuideDialog::tr("About qx84r");
}

AboutDialog::AboutDialog(QWidget* parent, const QStringList& lines) : QDialog(parent) {
    setObjectName(QStringLiteral("About"));
    setWindowTitle(title());
    auto* layout = new QVBoxLayout(this);
    for (const QString& line : lines) {
        auto* label = new QLabel(line, this);
        // Without this, QLabel guesses the format, and a path that looks like markup could be
        // shown as rich text.
        label->setTextFormat(Qt::PlainText);
        // Selectable with the keyboard, so that a path can be copied.
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // Has to come after setTextInteractionFlags, which sets a focus policy of its own;
        // StrongFocus lets Tab reach the line.
        label->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(label);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    buttons->button(QDialogButtonBox::Close)->setFocus();
}

}  // namespace qx84r
