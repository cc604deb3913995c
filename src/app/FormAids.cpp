// The main window's aids: F1's guide and the About box.
#include "app/AppController.h"
#include "app/Form1.h"
#include "app/GuideDialog.h"
#include "io/JournalFile.h"
#include "io/QtText.h"

namespace qx84r {

void Form1::showGuide() {
    if (openDialog_) return;
    GuideDialog guide(this, [this] { showAbout(); });
    openDialog_ = &guide;
    guide.exec();
    // The guide lives on the stack and exec() returns only when it closes, so the pointer is
    // cleared before the object dies.
    openDialog_ = nullptr;
}

void Form1::showAbout() {
    QDialog* under = openDialog_;
    if (under && under->objectName() == QLatin1String("About")) return;
    AboutDialog about(
        under ? under : static_cast<QWidget*>(this),
        aboutLines(settingsFile_.isEmpty() ? tr("not kept in this run") : settingsFile_,
                   toQString(JournalFile::path()), controller_->journal()));
    openDialog_ = &about;
    about.exec();
    // Goes back to the guide when About was opened from it, else to null, so that showGuide()
    // still sees an open guide.
    openDialog_ = under;
}

}  // namespace qx84r
