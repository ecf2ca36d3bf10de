#pragma once

#include <QString>

#include <cstdint>

namespace klt::i18n {

// One user-visible text in both languages, UTF-8. Texts that exist in English only carry the
// same words twice where the code picks by language anyway; a text that nothing picks by
// language (a name, a marker, a message the product has in English only) is a plain UTF-8
// constant beside them.
struct Text {
    const char* english;
    const char* german;
};

// The text for LanguageIndex 0 (English) or 1 (German); any other index gives English.
inline QString Tr(const Text& text, std::uint8_t language) {
    return QString::fromUtf8(language == 1 ? text.german : text.english);
}

// The title of the error boxes of the pages and the main window.
inline constexpr Text kErrorTitle{"Error", "Fehler"};

} // namespace klt::i18n
