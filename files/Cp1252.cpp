/*
 * Converts between UTF-8 text and code page 1252 bytes. EncodeCp1252 walks the UTF-8 one character
 * at a time with a strict decoder, maps each code point through ToCp1252 and stops at the first
 * failure, recording its position. DecodeCp1252 maps each byte through FromCp1252 and writes it
 * back as UTF-8. Both directions share one 32-entry table for 0x80-0x9F; every other byte stands
 * for the code point of the same number.
 */
#include "files/Cp1252.h"

#include <array>

namespace klt {

namespace {

// 0x80-0x9F, where 1252 parts from Latin-1. The five unassigned bytes map to the control code
// of their own number.
constexpr std::array<char32_t, 32> kHighControlBlock = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98-9F
};

// The result of decoding one character; a zero length carries no code point and tells the caller
// to stop.
struct Utf8Step {
    char32_t codePoint = 0;
    std::size_t length = 0; // 0: broken sequence
};

// One character of strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
Utf8Step DecodeUtf8At(std::string_view text, std::size_t at) {
    // The caller must pass at below text.size(); continuation bytes are read only after the length
    // check below.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t length = 0;
    char32_t value = 0;
    char32_t smallest = 0;
    // The lead byte's high bits give the sequence length and its low bits the first bits of the
    // value; a continuation byte (10xxxxxx) or a byte from 0xF8 up as lead is broken.
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
        smallest = 0x10000;
    } else {
        return {};
    }
    // A sequence cut off by the end of the text is broken.
    if (text.size() - at < length) {
        return {};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return {};
        }
        value = (value << 6) | (byte(i) & 0x3F);
    }
    // The smallest value per length refuses overlong forms: C0 80 decodes to 0, below 0x80, and is
    // rejected.
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return {};
    }
    return {value, length};
}

// Writes one code point as one to three UTF-8 bytes.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // Every character of the code page lies below U+10000.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::optional<std::uint8_t> ToCp1252(char32_t codePoint) {
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
        return static_cast<std::uint8_t>(codePoint);
    }
    // Anything else, U+0080-U+009F included, is searched in the table; the index found is the
    // byte's offset from 0x80.
    for (std::size_t i = 0; i < kHighControlBlock.size(); ++i) {
        if (kHighControlBlock[i] == codePoint) {
            return static_cast<std::uint8_t>(0x80 + i);
        }
    }
    return std::nullopt;
}

char32_t FromCp1252(std::uint8_t byte) {
    if (byte >= 0x80 && byte < 0xA0) {
        return kHighControlBlock[byte - 0x80];
    }
    return byte;
}

Cp1252Text EncodeCp1252(std::string_view utf8) {
    Cp1252Text result;
    result.bytes.reserve(utf8.size());
    std::size_t characterIndex = 0;
    // characterIndex counts decoded characters and at counts bytes: in "€x" the € spans bytes 0-2,
    // so x sits at byte 3 but is character 1.
    for (std::size_t at = 0; at < utf8.size(); ++characterIndex) {
        const Utf8Step step = DecodeUtf8At(utf8, at);
        if (step.length == 0) {
            result.refusal =
                Cp1252Refusal{Cp1252Refusal::Reason::InvalidUtf8, at, characterIndex, 0xFFFD, std::string{}};
            // Partial output is dropped, so bytes is empty whenever refusal is set.
            result.bytes.clear();
            return result;
        }
        const std::optional<std::uint8_t> byte = ToCp1252(step.codePoint);
        if (!byte) {
            result.refusal = Cp1252Refusal{Cp1252Refusal::Reason::NotInCodePage, at, characterIndex,
                                           step.codePoint, std::string(utf8.substr(at, step.length))};
            result.bytes.clear();
            return result;
        }
        result.bytes += static_cast<char>(*byte);
        at += step.length;
    }
    return result;
}

std::string DecodeCp1252(std::string_view bytes) {
    std::string out;
    // A byte becomes at most three UTF-8 bytes; twice the size is only a first reservation and the
    // string grows past it when needed.
    out.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        AppendUtf8(out, FromCp1252(static_cast<std::uint8_t>(byte)));
    }
    return out;
}

} // namespace klt
