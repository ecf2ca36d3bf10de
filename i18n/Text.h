#pragma once

#include <QString>

#include <cstdint>

namespace klt::i18n {

// One user-visible text in both languages, UTF-8. Texts that exist in English only carry the
// same words twice.
struct Text {
    const char* english;
    const char* german;
};

// The text for LanguageIndex 0 (English) or 1 (German); any other index gives English.
inline QString Tr(const Text& text, std::uint8_t language) {
    return QString::fromUtf8(language == 1 ? text.german : text.english);
}

} // namespace klt::i18n
