/*
 * Maps keyword spellings to the Keyword enum and back. An array indexed by enum value holds each
 * spelling, and a table of the same spellings sorted by text, built on first use, lets
 * find_keyword look a word up by binary search.
 */
#include "translator/keywords.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

// Entry 0 stands for Keyword::none, so that every later index equals its enum value.
constexpr const char* keyword_texts[] = {
    "",
#define VARNO_KEYWORD_TEXT(id, text) text,
    VARNO_KEYWORDS(VARNO_KEYWORD_TEXT)
#undef VARNO_KEYWORD_TEXT
};
static_assert(std::size(keyword_texts) == static_cast<size_t>(Keyword::count), "one text per keyword");

struct Entry {
    std::string_view text;
    Keyword keyword;
};

// The keywords sorted by text, made once, for a binary search.
const std::vector<Entry>& sorted_keywords() {
    static const std::vector<Entry> table = [] {
        std::vector<Entry> t;
        for (size_t i = 1; i < static_cast<size_t>(Keyword::count); ++i) {
            t.push_back({keyword_texts[i], static_cast<Keyword>(i)});
        }
        std::sort(t.begin(), t.end(), [](const Entry& a, const Entry& b) { return a.text < b.text; });
        return t;
    }();
    return table;
}

}  // namespace

Keyword find_keyword(std::string_view word) {
    // No listed spelling exceeds 16 characters, so a longer word is none, and this check keeps the
    // copy inside the buffer.
    if (word.size() > 16) return Keyword::none;
    char upper[16];
    for (size_t i = 0; i < word.size(); ++i) {
        char c = word[i];
        upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    }
    std::string_view key(upper, word.size());
    const auto& table = sorted_keywords();
    auto it = std::lower_bound(table.begin(), table.end(), key,
                               [](const Entry& e, std::string_view k) { return e.text < k; });
    return it != table.end() && it->text == key ? it->keyword : Keyword::none;
}

const char* keyword_text(Keyword k) { return keyword_texts[static_cast<size_t>(k)]; }
