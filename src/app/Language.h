// The language of the window: English as written in the sources, or Japanese
// from the translation built into the program.
#pragma once

#include <QString>
#include <QStringList>

namespace qx84r::Language {

// The languages the window speaks ("en", "ja").
QStringList available();

// The language to use: `chosen` ("en" or "ja", from --lang) when given, else
// the first of the user's languages, most wanted first ("ja-JP", "en-US"),
// that is one of ours, else English.
QString choose(const QString& chosen, const QStringList& userLanguages);

// The user's languages as the system gives them: LANGUAGE, LC_ALL,
// LC_MESSAGES and LANG on Linux, the display language on Windows.
QStringList systemLanguages();

// Makes the window speak `language`: Qt's own texts (dialog buttons), the
// window's and the core's sentences. English installs nothing. Call it once,
// after QApplication exists and before the transfer thread starts. Returns an
// empty string, or what went wrong (then the window stays English).
QString install(const QString& language);

}  // namespace qx84r::Language
