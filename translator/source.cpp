/*
 * Turns raw file bytes into a SourceFile, converts UTF-8 text to code page 437 bytes, and renders
 * diagnostics with their source line and a caret. decode_utf8 is the one decoder under both
 * valid_utf8 and utf8_to_cp437, and cp437_byte maps each decoded character back to a byte by
 * searching the two tables. make_source sets the utf8 flag and line table that source_line and
 * format_diagnostic later read. format_diagnostics orders the errors and passes each one, without
 * repeats, to format_diagnostic.
 */
#include "translator/source.h"

#include <algorithm>
#include <array>

namespace {

// The characters of code page 437 from byte 128 on.
constexpr char32_t high_half[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// The screen's glyphs of bytes 1-31, and of 127.
constexpr char32_t low_glyphs[32] = {
    0,      0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
constexpr char32_t house_glyph = 0x2302;

// A character below 128 is its own byte. Anything else is searched for in the high half, then
// among the glyphs of bytes 1-31, then as the glyph of 127; -1 means code page 437 has no form for
// it.
int cp437_byte(char32_t c) {
    if (c < 128) return static_cast<int>(c);
    for (int i = 0; i < 128; ++i) {
        if (high_half[i] == c) return 128 + i;
    }
    // The search starts at 1 because slot 0 of low_glyphs holds 0, which the first test has
    // already returned as byte 0.
    for (int i = 1; i < 32; ++i) {
        if (low_glyphs[i] == c) return i;
    }
    if (c == house_glyph) return 127;
    return -1;
}

// Decodes one UTF-8 character at `i`; its length, or 0 when the bytes are not UTF-8.
int decode_utf8(std::string_view s, size_t i, char32_t& c) {
    auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    uint8_t b = byte(i);
    if (b < 0x80) {
        c = b;
        return 1;
    }
    int length = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
    // A lead byte that starts no sequence, or a sequence running past the end of the text, fails
    // at once.
    if (length == 0 || i + length > s.size()) return 0;
    // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four. For C3 A9, 0xC3 & 0x1F is 3, and 3 << 6 | 0x29 is 0xE9.
    c = b & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        uint8_t next = byte(i + k);
        if ((next & 0xC0) != 0x80) return 0;
        c = c << 6 | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past the last character are not UTF-8.
    static constexpr char32_t smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    // smallest is indexed by length, so a two-byte form of a value below 0x80 is rejected as
    // overlong.
    if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

bool valid_utf8(std::string_view bytes) {
    char32_t c;
    for (size_t i = 0; i < bytes.size();) {
        int n = decode_utf8(bytes, i, c);
        if (n == 0) return false;
        i += static_cast<size_t>(n);
    }
    return true;
}

std::string utf8_to_cp437(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    char32_t c;
    for (size_t i = 0; i < text.size();) {
        int n = decode_utf8(text, i, c);
        // An undecodable byte becomes one '?' and only that byte is skipped, so decoding picks up
        // again at the next byte.
        if (n == 0) {
            out.push_back('?');
            ++i;
            continue;
        }
        int b = cp437_byte(c);
        out.push_back(b < 0 ? '?' : static_cast<char>(b));
        i += static_cast<size_t>(n);
    }
    return out;
}

SourceFile make_source(std::string name, std::string text) {
    SourceFile file;
    file.name = std::move(name);
    file.text = std::move(text);
    file.utf8 = valid_utf8(file.text);
    file.line_starts.push_back(0);
    for (size_t i = 0; i < file.text.size(); ++i) {
        if (file.text[i] == '\n') file.line_starts.push_back(static_cast<int32_t>(i + 1));
    }
    return file;
}

std::string_view source_line(const SourceFile& file, int32_t line) {
    if (line < 1 || line > static_cast<int32_t>(file.line_starts.size())) return {};
    size_t start = static_cast<size_t>(file.line_starts[static_cast<size_t>(line - 1)]);
    size_t end = file.text.find('\n', start);
    if (end == std::string::npos) end = file.text.size();
    // Drops the '\r' of a CRLF line end so it is not printed before the caret.
    if (end > start && file.text[end - 1] == '\r') --end;
    return std::string_view(file.text).substr(start, end - start);
}

std::string format_diagnostic(const SourceFile& file, const Diagnostic& d) {
    std::string out = file.name + ":" + std::to_string(d.at.line) + ":" + std::to_string(d.at.column) +
                      ": error: " + d.message + "\n";
    std::string_view line = source_line(file, d.at.line);
    out.append(line);
    out.push_back('\n');
    // The caret stands under the character: tabs are kept so that it lines up, and a
    // character of several bytes takes one place.
    int32_t column = 1;
    // One place is written for each character before the error's column; for column 3, two places
    // and then the caret.
    for (size_t i = 0; i < line.size() && column < d.at.column; ++i) {
        uint8_t b = static_cast<uint8_t>(line[i]);
        // Continuation bytes take no place only in a UTF-8 file; in code page 437 every byte is
        // one character.
        if (file.utf8 && (b & 0xC0) == 0x80) continue;
        out.push_back(b == '\t' ? '\t' : ' ');
        ++column;
    }
    out += "^\n";
    return out;
}

std::string format_diagnostics(const SourceFile& file, const Diagnostics& diagnostics) {
    std::vector<Diagnostic> sorted = diagnostics.errors;
    // The sort is stable, so errors at one position keep the order in which they were reported.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Diagnostic& a, const Diagnostic& b) {
        return a.at.line != b.at.line ? a.at.line < b.at.line : a.at.column < b.at.column;
    });
    std::string out;
    for (size_t i = 0; i < sorted.size(); ++i) {
        // A message is skipped only when the one just before it has the same line, column and
        // text.
        if (i > 0 && sorted[i].at.line == sorted[i - 1].at.line && sorted[i].at.column == sorted[i - 1].at.column &&
            sorted[i].message == sorted[i - 1].message) {
            continue;
        }
        out += format_diagnostic(file, sorted[i]);
    }
    return out;
}
