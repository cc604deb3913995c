/*
 * Words a phrase in the user's language and fills in its values. The installed translator is
 * consulted on each call, and listing() builds its separators through say() as well, so they can
 * be translated too.
 */
#include "table/Phrase.h"

#include <atomic>
#include <vector>

namespace qx84r {

namespace {
std::atomic<PhraseTranslator> translator{nullptr};
}

void setPhraseTranslator(PhraseTranslator t) {
    translator.store(t, std::memory_order_release);
}

std::string say(const Phrase& phrase, std::initializer_list<std::string_view> args) {
    std::string text;
    if (const PhraseTranslator t = translator.load(std::memory_order_acquire)) text = t(phrase);
    // Covers both no translator and a translator without an entry.
    if (text.empty()) text = phrase.text;
    const std::vector<std::string_view> values(args);
    std::string out;
    out.reserve(text.size() + 16 * values.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            const auto n = static_cast<std::size_t>(text[i + 1] - '1');
            // Values go straight to the output and are not scanned again. With one value, "%2"
            // fails this test and is copied as written.
            if (n < values.size()) {
                out += values[n];
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

std::string listing(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // For a, b, c the text grows from "a" to "a, b" to "a, b and c".
        if (i == 0)
            out = items[i];
        else if (i + 1 < items.size())
            out = say(QX84R_TEXT("qx84r::Phrase", "%1, %2"), {out, items[i]});
        else
            out = say(QX84R_TEXT("qx84r::Phrase", "%1 and %2"), {out, items[i]});
    }
    return out;
}

}  // namespace qx84r
