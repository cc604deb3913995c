// The sentences the program says to its user, with places for their values.
//
// A sentence is written once, in English, where it is said:
//
//   say(QX84R_TEXT("Cell", "%1 is not a whole number"), {quoted(text)})
//
// The English text is also the key of its translation. A program that speaks
// another language (the window) installs a translator before it starts any
// thread; a program whose output scripts read (qx84rctl) installs none and
// stays in English, word for word. Qt's lupdate finds each QX84R_TEXT as it
// finds QT_TRANSLATE_NOOP (tools/translations.sh tells it so).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace qx84r {

// One sentence: the context it belongs to and its English text. %1 .. %9
// stand for values given when it is said.
struct Phrase {
    const char* context;
    const char* text;
};

#define QX84R_TEXT(context, text) (::qx84r::Phrase{context, text})

// The text of a phrase in the user's language, %N places still in it; null
// or an empty result leaves the English text.
using PhraseTranslator = std::string (*)(const Phrase& phrase);

// Installs the translator for the whole program (null: English). Set it
// before the threads that say anything start.
void setPhraseTranslator(PhraseTranslator translator);

// The phrase in the user's language with %1 .. %9 replaced by args (in one
// pass: a value that holds "%2" stays as it is). A place without a value
// and a lone % stay as written.
std::string say(const Phrase& phrase, std::initializer_list<std::string_view> args = {});

// Only the text in the user's language (a name, a header): say() without values.
inline std::string words(const Phrase& phrase) {
    return say(phrase);
}

// "a, b and c": the items in their order, the last one after "and"; one
// item alone, none empty.
std::string listing(const std::vector<std::string>& items);

}  // namespace qx84r
