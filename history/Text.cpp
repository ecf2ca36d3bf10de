/*
 * Turns whatever bytes a path, file name or comment holds into text a record can store.
 * Well-formed UTF-8 is copied unchanged; every other byte, and NUL, is written out as a
 * four-character escape. A list of names becomes one line whose separators cannot occur inside any
 * name.
 */
#include "history/Text.h"

#include <cstdio>

namespace klt::history {

namespace {

// The length of the well-formed UTF-8 sequence at i, or 0 when none starts there: no overlong
// forms, no surrogates, nothing beyond U+10FFFF.
std::size_t SequenceAt(std::string_view text, std::size_t i) {
    const auto byte = [&text](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    // The second byte's range is narrowed where a lead would allow bad forms: E0 needs A0 to BF
    // and F0 needs 90 to BF (shorter forms exist), ED needs 80 to 9F (otherwise surrogates), F4
    // needs 80 to 8F (otherwise beyond U+10FFFF).
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        // 80 to C1 and F5 to FF never start a sequence: C0 and C1 could only start overlong forms.
        return 0;
    }
    // A sequence cut off at the end of the text is not well-formed; i is below size here, so the
    // subtraction cannot wrap.
    if (text.size() - i < length)
        return 0;
    if (byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
            return 0;
    return length;
}

} // namespace

// A path that ends in a separator gives an empty name, and a path with none gives itself: "dir/"
// gives "", "a.bin" gives "a.bin".
std::string FileNameOf(const std::string& path) {
#ifdef _WIN32
    const std::size_t separator = path.find_last_of("/\\");
#else
    const std::size_t separator = path.find_last_of('/');
#endif
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string StorableText(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size();) {
        // NUL is well-formed UTF-8 but is tested first so that it is escaped as well. For the
        // bytes 61 FF 41 the result is a, then \xff, then A.
        const std::size_t length = raw[i] == '\0' ? 0 : SequenceAt(raw, i);
        if (length == 0) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(raw[i]));
            out += escaped;
            // Only the one byte is given up, so the byte after it is tried again as the start of a
            // sequence.
            ++i;
        } else {
            out.append(raw.substr(i, length));
            i += length;
        }
    }
    return out;
}

std::string NamesInOneLine(const std::vector<std::string>& names) {
    std::string line;
    for (const std::string& name : names) {
        if (!line.empty())
            line += "; ";
        for (char c : name)
            line += c == '\n' || c == '\r' ? ' ' : c == ';' ? ',' : c;
    }
    return line;
}

} // namespace klt::history
