/*
 * Settles the window's language and installs its translations. choose picks a code, and install
 * loads the matching catalogues from the program's resources, then sends the core's phrases
 * through them as well. A missing Qt catalogue is tolerated; a missing one of the program's own is
 * reported.
 */
#include "app/Language.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

#include "io/QtText.h"
#include "table/Phrase.h"

namespace qx84r::Language {

namespace {
// The core's sentences through the same catalogue as the window's own.
std::string translatePhrase(const Phrase& phrase) {
    return toStdString(QCoreApplication::translate(phrase.context, phrase.text));
}
}  // namespace

QStringList available() {
    return {QStringLiteral("en"), QStringLiteral("ja")};
}

QString choose(const QString& chosen, const QStringList& userLanguages) {
    // Returned unchecked: a code without a catalogue surfaces later as install's message.
    if (!chosen.isEmpty()) return chosen;
    for (const QString& wanted : userLanguages) {
        // Region and case are dropped: "ja-JP" and "ja_JP" both give "ja", while "de-DE" gives
        // "de", which is not offered, so the next one is tried.
        const QString language =
            wanted.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0).toLower();
        if (available().contains(language)) return language;
    }
    return QStringLiteral("en");
}

QStringList systemLanguages() {
    return QLocale::system().uiLanguages();
}

QString install(const QString& language) {
    if (language == QLatin1String("en")) return {};
    auto* own = new QTranslator(QCoreApplication::instance());
    if (!own->load(QStringLiteral(":/i18n/qx84r_%1.qm").arg(language))) {
        delete own;
        return QStringLiteral("the %1 translation is missing from this build").arg(language);
    }
    // Qt's own texts (OK and Cancel in the message boxes, the file dialog).
    auto* qt = new QTranslator(QCoreApplication::instance());
    if (qt->load(QStringLiteral(":/i18n/qtbase_%1.qm").arg(language)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
    // Qt asks the translator installed last first, so the program's own texts win over Qt's.
    QCoreApplication::installTranslator(own);
    setPhraseTranslator(&translatePhrase);
    return {};
}

}  // namespace qx84r::Language
