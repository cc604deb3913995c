// The main window's aids: F1's guide and the About box, and the line and
// the button of the golden file.
#include <QDir>
#include <QLabel>
#include <QPushButton>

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
    openDialog_ = under;
}

void Form1::updateGolden() {
    const GoldenFile* golden = controller_->goldenFile();
    goldenStatement_->setVisible(golden != nullptr);
    compareGoldenButton_->setVisible(golden != nullptr);
    const QString& text = controller_->goldenStatement();
    goldenStatement_->setText(fitWrapped(text, *goldenStatement_));
    const QString whole =
        golden ? text + QLatin1Char('\n') + QDir::toNativeSeparators(golden->path) : QString();
    goldenStatement_->setToolTip(whole);
    if (goldenStatement_->accessibleDescription() != text)
        goldenStatement_->setAccessibleDescription(text);
    compareGoldenButton_->setAccessibleDescription(golden ? QDir::toNativeSeparators(golden->path)
                                                          : QString());
}

}  // namespace qx84r
