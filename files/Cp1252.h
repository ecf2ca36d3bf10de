#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Parameter files hold their text one byte per character in the Windows code page 1252, on
// every platform, so a file saved on Linux opens on Windows with the same comment and back.
// Latin-1 would be wrong: 1252 puts "€", the typographic quotes and dashes, "Š", "Œ" and a few
// more at 0x80-0x9F, where Latin-1 has invisible control codes.
//
// Five positions have no character in 1252 (0x81, 0x8D, 0x8F, 0x90, 0x9D). They decode to the
// control codes of the same number (U+0081 ...), as Windows itself does, and those five control
// codes encode back to their bytes: every byte of a file's text survives a decode and an encode
// unchanged. The other control codes U+0080-U+009F are refused, because their bytes stand for
// other characters here.
namespace klt {

// The code-page byte of a character, or nothing when the code page cannot hold it.
std::optional<std::uint8_t> ToCp1252(char32_t codePoint);
// The character a code-page byte stands for; every byte has one.
char32_t FromCp1252(std::uint8_t byte);

// Why a text cannot be stored, and where: enough for the comment dialog to name the character
// and put the cursor on it.
struct Cp1252Refusal {
    enum class Reason { NotInCodePage, InvalidUtf8 };
    Reason reason = Reason::NotInCodePage;
    std::size_t byteOffset = 0;     // where the refused character starts in the UTF-8 text
    std::size_t characterIndex = 0; // number of characters before it
    char32_t codePoint = 0;         // the refused character; U+FFFD for a broken UTF-8 sequence
    std::string character;          // its UTF-8 spelling for a message; empty for broken UTF-8
};

struct Cp1252Text {
    std::string bytes;                    // one byte per character; empty when refused
    std::optional<Cp1252Refusal> refusal; // the first character that could not be stored
    bool ok() const { return !refusal; }
};

// UTF-8 to code-page bytes. Stops at the first character the code page cannot hold (or at
// broken UTF-8) and reports it; nothing is ever replaced by a look-alike or a question mark.
Cp1252Text EncodeCp1252(std::string_view utf8);

// Code-page bytes to UTF-8. Never fails.
std::string DecodeCp1252(std::string_view bytes);

} // namespace klt
