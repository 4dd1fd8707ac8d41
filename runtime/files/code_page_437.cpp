/*
 * Converts between code page 437 bytes and UTF-8 with two fixed tables: upper_half for bytes 0x80
 * to 0xFF and control_glyphs plus delete_glyph for the screen glyphs of bytes 1 to 31 and 127. The
 * forward direction indexes these tables directly, while the reverse direction searches a sorted
 * table built from them once, on first use. BasicString helpers wrap the conversions, cutting at
 * the first 0 byte on the way out and making temporary strings on the way in.
 */
#include "runtime/files/code_page_437.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <utility>

#include "runtime/strings/basic_string.h"

namespace {

// The characters of bytes 0x80 to 0xFF.
constexpr uint16_t upper_half[] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};
// The assert ties the table's length to the 128 bytes it is indexed by, so byte - 0x80 never runs
// past its end.
static_assert(std::size(upper_half) == 128, "bytes 0x80 to 0xFF");

// The glyphs of bytes 0x00 to 0x1F (byte 0 shows nothing).
constexpr uint16_t control_glyphs[] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
};
static_assert(std::size(control_glyphs) == 32, "bytes 0x00 to 0x1F");
constexpr uint16_t delete_glyph = 0x2302;

// Every non-ASCII character with a code page 437 form, sorted, with its byte.
using ReverseTable = std::array<std::pair<uint16_t, uint8_t>, 128 + 31 + 1>;

ReverseTable make_reverse_table() {
    ReverseTable table{};
    size_t n = 0;
    for (size_t i = 0; i < 128; ++i) table[n++] = {upper_half[i], static_cast<uint8_t>(0x80 + i)};
    // Entry 0 is skipped, as it is byte 0 itself and below 0x80, which byte_of answers without the
    // table; this leaves 128 + 31 + 1 entries, filling the array exactly.
    for (size_t i = 1; i < 32; ++i) table[n++] = {control_glyphs[i], static_cast<uint8_t>(i)};
    table[n++] = {delete_glyph, 0x7F};
    // Pairs sort by character first, so lower_bound can search by character alone.
    std::sort(table.begin(), table.end());
    return table;
}

// The byte of a character, or '?' when code page 437 has none.
uint8_t byte_of(uint32_t character) {
    if (character < 0x80) return static_cast<uint8_t>(character);
    // Built on the first non-ASCII lookup; the static's initialisation runs once even with several
    // threads.
    static const ReverseTable table = make_reverse_table();
    // The table holds only 16-bit characters, and this check keeps the cast below from folding a
    // larger one onto one of them.
    if (character > 0xFFFF) return '?';
    // Searching with byte 0 lands on the first entry of that character, if it is there at all.
    auto it = std::lower_bound(table.begin(), table.end(), std::make_pair(static_cast<uint16_t>(character), uint8_t{0}));
    return it != table.end() && it->first == character ? it->second : '?';
}

// Writes at most three bytes, so it handles characters below 0x10000 only; every value
// cp437_to_utf8 passes is 16-bit. For example, U+2302 gives E2 8C 82.
void append_utf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

// The order matters: control bytes and 0x7F take their glyphs before the plain ASCII case returns
// the byte unchanged.
uint32_t cp437_glyph(uint8_t byte) {
    if (byte < 0x20) return control_glyphs[byte];
    if (byte == 0x7F) return delete_glyph;
    if (byte < 0x80) return byte;
    return upper_half[byte - 0x80];
}

std::string cp437_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char b : bytes) {
        uint8_t byte = static_cast<uint8_t>(b);
        // Bytes below 0x80, the control bytes and 127 among them, stay themselves here, unlike in
        // cp437_glyph.
        append_utf8(out, byte < 0x80 ? byte : upper_half[byte - 0x80]);
    }
    return out;
}

std::string utf8_to_cp437(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        uint8_t lead = static_cast<uint8_t>(text[i]);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        // The sequence's length and the smallest character it may carry (no overlong forms).
        size_t length = 0;
        uint32_t c = 0;
        uint32_t smallest = 0;
        // Leads 0xC0 and 0xC1 could only start overlong forms, and leads past 0xF4 only characters
        // past U+10FFFF, so they keep length 0 and are malformed.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, c = lead & 0x1F, smallest = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, c = lead & 0x0F, smallest = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, c = lead & 0x07, smallest = 0x10000;
        }
        // The lead byte counts as taken; the loop adds continuation bytes until the sequence is
        // complete, a non-continuation byte comes, or the text ends.
        size_t taken = 1;
        while (length && taken < length && i + taken < text.size() &&
               (static_cast<uint8_t>(text[i + taken]) & 0xC0) == 0x80) {
            c = c << 6 | (static_cast<uint8_t>(text[i + taken]) & 0x3F);
            ++taken;
        }
        bool valid = length && taken == length && c >= smallest && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
        // A malformed sequence gives one "?" for its first byte and the continuation
        // bytes that followed it.
        out += static_cast<char>(valid ? byte_of(c) : '?');
        // Malformed input skips only the bytes taken: "\xE2\x82A" takes two bytes, writes one "?"
        // and then reads "A" as itself. A surrogate, ED A0 80, decodes to 0xD800 and gives "?" for
        // all three bytes.
        i += valid ? length : taken;
    }
    return out;
}

std::string host_text(const BasicString* s) {
    // A null string, an empty one, or one with no buffer gives "".
    if (!s || s->length <= 0 || !s->chars) return "";
    std::string_view bytes(reinterpret_cast<const char*>(s->chars), static_cast<size_t>(s->length));
    return cp437_to_utf8(bytes.substr(0, bytes.find('\0')));
}

std::string host_path(const BasicString* s) {
    std::string path = host_text(s);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

BasicString* string_from_bytes(std::string_view bytes) {
    BasicString* s = string_new(static_cast<uint32_t>(bytes.size()), true);
    // The copy is skipped for no bytes, as data() may then be null.
    if (!bytes.empty()) std::memcpy(s->chars, bytes.data(), bytes.size());
    return s;
}

BasicString* string_from_host(std::string_view text) { return string_from_bytes(utf8_to_cp437(text)); }

// Bytes of 0x80 and above are left alone, so code page 437 letters keep their case.
std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return out;
}
