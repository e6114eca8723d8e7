/*
 * Converts Windows-1252 text to UTF-8 one byte at a time. Bytes 0x80..0x9F are looked up in a
 * table, every other byte is its own code point, and appendUtf8 encodes the result.
 */
#include "updater/windows1252.h"

namespace {

// Code points of 0x80..0x9F, where the code page differs from Latin-1.
constexpr char32_t Replacement = 0xFFFD;
// Indexed by the byte minus 0x80.
constexpr char32_t highControlRange[32] = {
    0x20AC, Replacement, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, Replacement, 0x017D, Replacement, // 88..8F
    Replacement, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, Replacement, 0x017E, 0x0178, // 98..9F
};

void appendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

} // namespace

std::string utf8FromWindows1252(const char* text)
{
    std::string out;
    // Stops at the terminating NUL, so an empty text gives an empty string.
    for (const unsigned char* byte = reinterpret_cast<const unsigned char*>(text); *byte; ++byte) {
        if (*byte >= 0x80 && *byte < 0xA0)
            appendUtf8(out, highControlRange[*byte - 0x80]);
        else
            appendUtf8(out, *byte); // the rest is Latin-1
    }
    return out;
}
