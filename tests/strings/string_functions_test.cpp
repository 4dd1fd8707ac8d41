// The string functions and statements: results, the consuming rule for every kind of
// argument, searches against a plain reading of their rules, and the statements that
// write into existing characters.
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "runtime/strings/string_functions.h"
#include "string_test_support.h"

namespace {

using StringFunctions = StringStoreTest;

// A consumable temporary holding text.
BasicString* temporary(const std::string& text) {
    // string_new with true gives a temporary that the tested functions may consume and rewrite in
    // place; its characters are filled by hand because no literal backs them.
    BasicString* t = string_new(static_cast<uint32_t>(text.size()), true);
    if (!text.empty()) std::memcpy(t->chars, text.data(), text.size());
    return t;
}

using StringFunction = std::function<BasicString*(BasicString*)>;

// One table row: the function under test wrapped to take a single string, its input text, and the
// text it must produce for every kind of argument.
struct Case {
    const char* name;
    StringFunction f;
    const char* input;
    const char* expected;
};

std::vector<Case> string_cases() {
    // Given false means the count was left out, so MID$ runs to the end. "mid 4" on HELLO gives
    // "LO", and "mid 6" starts past the end and gives "".
    auto mid = [](int32_t start, int32_t count, bool given) {
        return [=](BasicString* s) { return string_mid(s, start, count, given); };
    };
    auto left = [](int32_t n) { return [=](BasicString* s) { return string_left(s, n); }; };
    auto right = [](int32_t n) { return [=](BasicString* s) { return string_right(s, n); }; };
    // Starts below 1 clip the span rather than shift it. "mid -5,7" covers positions -5 through 1,
    // so only "H" survives. "mid -2147483647,2147483647" ends at position -1, so it is empty.
    return {
        {"mid 2,3", mid(2, 3, true), "HELLO", "ELL"},
        {"mid 0,3", mid(0, 3, true), "HELLO", "HE"},
        {"mid -5,7", mid(-5, 7, true), "HELLO", "H"},
        {"mid 4", mid(4, 0, false), "HELLO", "LO"},
        {"mid 6", mid(6, 0, false), "HELLO", ""},
        {"mid 0", mid(0, 0, false), "HELLO", "HELLO"},
        {"mid 1,5", mid(1, 5, true), "HELLO", "HELLO"},
        {"mid 1,99", mid(1, 99, true), "HELLO", "HELLO"},
        {"mid 3,0", mid(3, 0, true), "HELLO", ""},
        {"mid 5,2147483647", mid(5, 2147483647, true), "HELLO", "O"},
        {"mid -2147483647,2147483647", mid(-2147483647, 2147483647, true), "HELLO", ""},
        {"left -1", left(-1), "HELLO", ""},
        {"left 2", left(2), "HELLO", "HE"},
        {"left 99", left(99), "HELLO", "HELLO"},
        {"right 2", right(2), "HELLO", "LO"},
        {"right 0", right(0), "HELLO", ""},
        {"right 99", right(99), "HELLO", "HELLO"},
        {"ltrim spaces", string_ltrim, "   ", ""},
        {"ltrim", string_ltrim, "  A B ", "A B "},
        {"ltrim tab", string_ltrim, "\tA", "\tA"},
        {"rtrim", string_rtrim, "A  ", "A"},
        {"rtrim none", string_rtrim, " A", " A"},
        {"trim", string_trim, "  A B  ", "A B"},
        {"trim empty", string_trim, "", ""},
        {"upper", string_upper, "az{`AZ\xE1", "AZ{`AZ\xE1"},
        {"lower", string_lower, "AZ@[az\xC1", "az@[az\xC1"},
        {"upper empty", string_upper, "", ""},
    };
}

// Each row runs three times, once per argument kind: a consumable temporary, a variable and a
// literal. That is because the consuming rule differs between them.
TEST_F(StringFunctions, ResultsForEveryKindOfArgument) {
    for (const Case& c : string_cases()) {
        SCOPED_TRACE(c.name);
        // Some rows leave the text as it was, such as "mid 0" or "left 99". There the function may
        // hand back its argument itself instead of a copy.
        bool same_text = std::string(c.input) == c.expected;

        // A consumable temporary is reused: same descriptor, no new string.
        uint32_t mark = temporary_mark();
        BasicString* t = temporary(c.input);
        // The heap list count taken here must not move: working on a consumable temporary
        // allocates no second string.
        uint32_t strings = string_store.heap_list.count;
        BasicString* r = c.f(t);
        EXPECT_EQ(text_of(r), c.expected);
        EXPECT_EQ(r, t);
        EXPECT_EQ(string_store.heap_list.count, strings);
        // Each section releases back to the same mark, so the next one starts with no leftover
        // temporaries.
        release_temporaries(mark, 0);

        // A variable is never changed; a result with the same text may be the variable.
        BasicString* v = variable(c.input);
        r = c.f(v);
        EXPECT_EQ(text_of(r), c.expected);
        EXPECT_EQ(text_of(v), c.input);
        // A variable's result must be a fresh temporary. The only exception is a row whose text is
        // unchanged, where the variable itself may come back.
        EXPECT_TRUE(r->is_temporary || (same_text && r == v));
        release_temporaries(mark, 0);
        string_free(v);

        // A literal is copied, and the literal, a temporary, is freed by the function.
        BasicString* l = literal(c.input);
        // The literal's temporary slot is remembered. That shows whether the function freed the
        // literal or returned it.
        uint32_t slot = l->temp_index;
        r = c.f(l);
        EXPECT_EQ(text_of(r), c.expected);
        // When the literal comes back unchanged, it stays in its slot. Otherwise the function must
        // have freed it, leaving the slot empty, and returned a writable copy.
        if (same_text && r == l) {
            EXPECT_EQ(string_store.temporaries.slots[slot], l);
        } else {
            EXPECT_EQ(string_store.temporaries.slots[slot], nullptr);
            EXPECT_FALSE(r->is_read_only);
        }
        release_temporaries(mark, 0);
        // string_store_check returns an empty text while the store's invariants hold.
        EXPECT_EQ(string_store_check(), "");
    }
}

// Four functions chain on one temporary. The result is the same descriptor, and its start moved by
// 3: trim drops 2 leading spaces, then mid from 2 skips one more. The unchanged fill mark shows
// nothing new was allocated.
TEST_F(StringFunctions, SubstringsOfAConsumableTemporaryMoveNoCharacters) {
    uint32_t mark = temporary_mark();
    BasicString* t = temporary("  ABCDEFGH  ");
    uint8_t* chars = t->chars;
    uint32_t fill = string_store.heap.fill_mark;
    BasicString* r = string_mid(string_trim(string_upper(string_lower(t))), 2, 3, true);
    EXPECT_EQ(r, t);
    EXPECT_EQ(text_of(r), "BCD");
    EXPECT_EQ(r->chars, chars + 3);
    EXPECT_EQ(string_store.heap.fill_mark, fill);
    // The store still holds together: a new string and a compaction handle the moved start.
    BasicString* v = variable("after");
    string_free(v);
    release_temporaries(mark, 0);
}

TEST_F(StringFunctions, CreatingFunctions) {
    uint32_t mark = temporary_mark();
    EXPECT_EQ(text_of(string_chr(65)), "A");
    // Code 0 gives a one-character string, not an empty one.
    EXPECT_EQ(text_of(string_chr(0)), std::string(1, '\0'));
    EXPECT_EQ(text_of(string_chr(255)), "\xFF");
    EXPECT_EQ(take_error(), 0);
    // Codes outside 0 to 255 give an empty temporary and set error 5.
    for (int32_t bad : {256, -1}) {
        BasicString* s = string_chr(bad);
        EXPECT_EQ(text_of(s), "");
        EXPECT_TRUE(s->is_temporary);
        EXPECT_EQ(take_error(), 5);
    }
    EXPECT_EQ(text_of(string_space(3)), "   ");
    EXPECT_EQ(text_of(string_space(-4)), "");
    // Only the low byte of the code counts, so 65 + 256 repeats "A".
    EXPECT_EQ(text_of(string_repeat(3, 65 + 256)), "AAA");
    EXPECT_EQ(text_of(string_repeat(-1, 65)), "");
    // The first argument becomes one byte, followed by the 16-bit value low byte first.
    EXPECT_EQ(text_of(string_pack3(7, 0x1234)), "\x07\x34\x12");

    BasicString* v = variable("old text");
    // The variable becomes 4 spaces, shorter than its old 8 characters.
    string_set_spaces(v, 4);
    EXPECT_EQ(text_of(v), "    ");
    release_temporaries(mark, 0);
    // After the release, the temporary stack is back at the mark taken on entry.
    EXPECT_EQ(temporary_mark(), mark);
}

TEST_F(StringFunctions, CharacterCodesAndLength) {
    uint32_t mark = temporary_mark();
    EXPECT_EQ(string_asc(literal("\xC8z")), 200);
    // An empty argument gives 0 and sets error 5, which take_error reads back.
    EXPECT_EQ(string_asc(literal("")), 0);
    EXPECT_EQ(take_error(), 5);
    EXPECT_EQ(string_asc_at(literal("ABC"), 3), 67);
    // Positions are 1-based. Position 3 of "ABC" is 'C' (67), while 4, 0 and -1 are all out of
    // range.
    for (int32_t bad : {4, 0, -1}) {
        EXPECT_EQ(string_asc_at(literal("ABC"), bad), 0);
        EXPECT_EQ(take_error(), 5);
    }
    EXPECT_EQ(string_len(literal("ABC")), 3);
    release_temporaries(mark, 0);
}

TEST_F(StringFunctions, Searches) {
    uint32_t mark = temporary_mark();
    struct Search {
        bool reverse;
        int32_t start;
        bool given;
        const char* s;
        const char* find;
        int32_t expected;
    } cases[] = {
        {false, 4, true, "ABCABC", "C", 6},
        {false, 2, true, "ABCABC", "", 2},
        {false, 0, true, "ABCABC", "", 0},
        {false, 0, false, "ABCABC", "X", 0},
        {false, 0, false, "", "A", 0},
        {false, 0, false, "", "", 0},
        {false, -5, true, "ABCABC", "A", 1},
        {false, 7, true, "ABCABC", "", 0},
        {false, 5, true, "ABCABC", "BC", 5},
        {false, 6, true, "ABCABC", "BC", 0},
        {false, 0, false, "AAAB", "AAB", 2},
        {true, 0, false, "ABCABC", "C", 6},
        {true, 5, true, "ABCABC", "C", 3},
        {true, 3, true, "ABCABC", "", 2},
        {true, 0, false, "ABCABC", "", 6},
        {true, 0, false, "ABC", "ABC", 1},
        {true, 0, false, "AB", "ABC", 0},
        {true, -1, true, "ABCABC", "AB", 4},
        {true, 6, true, "ABCABC", "BC", 5},
        {true, 1, true, "ABCABC", "BC", 0},
        {true, 0, false, "AAAA", "AA", 3},
    };
    for (const Search& c : cases) {
        SCOPED_TRACE(std::string(c.reverse ? "rev " : "") + c.s + " / " + c.find + " from " + std::to_string(c.start));
        // Every search takes its start first and whether it was given last. Both texts are
        // literals, so the functions consume them.
        int32_t got = c.reverse ? string_instr_rev(c.start, literal(c.s), literal(c.find), c.given)
                                : string_instr(c.start, literal(c.s), literal(c.find), c.given);
        EXPECT_EQ(got, c.expected);
    }
    release_temporaries(mark, 0);
}

// Both searches against a direct reading of their rules (the reverse one as the repeated
// forward search it is described as), on short texts over a small alphabet.
TEST_F(StringFunctions, SearchesAgreeWithTheirRulesOnRandomTexts) {
    // A fixed seed keeps every failing case reproducible.
    std::mt19937 random(12);
    auto text = [&](int max) {
        // Texts are 0 to max characters over "abc", so short finds often match, overlap or repeat.
        std::string t(random() % (max + 1), 'a');
        for (char& c : t) c = static_cast<char>('a' + random() % 3);
        return t;
    };
    // A direct reading of the forward rules. An empty s gives 0. A start below 1 becomes 1, but an
    // empty find then gives 0. A start past the end gives 0. An empty find gives the start. For
    // example, start 2 with an empty find in "ABCABC" gives 2.
    auto forward = [](int32_t start, const std::string& s, const std::string& f) -> int32_t {
        int32_t n = static_cast<int32_t>(s.size());
        if (n == 0) return 0;
        if (start <= 0) {
            start = 1;
            if (f.empty()) return 0;
        }
        if (start > n) return 0;
        if (f.empty()) return start;
        size_t at = s.find(f, static_cast<size_t>(start - 1));
        return at == std::string::npos ? 0 : static_cast<int32_t>(at) + 1;
    };
    for (int i = 0; i < 20000; ++i) {
        std::string s = text(12);
        std::string f = text(3);
        // Starts run from -2 to 14, covering below 1, inside the texts, and past the longest text
        // of 12.
        int32_t start = static_cast<int32_t>(random() % 17) - 2;
        uint32_t mark = temporary_mark();
        ASSERT_EQ(string_instr(start, literal(s.c_str()), literal(f.c_str()), true), forward(start, s, f))
            << s << " / " << f << " from " << start;

        // The reverse search as described: repeated forward searches, the last hit at or
        // before the (adjusted) start.
        int32_t n = static_cast<int32_t>(s.size());
        int32_t m = static_cast<int32_t>(f.size());
        int32_t expected = 0;
        if (n > 0 && n >= m) {
            // last is the final position where a find of length m still fits. With s "ABCABC" and
            // f "BC" it is 5.
            int32_t last = n - m + 1;
            int32_t st = start;
            // A start outside 1..n searches from last. For an empty find, the answer is st - 1:
            // start 0 on "ABCABC" gives st 7 and so 6.
            if (st < 1 || st > n) st = last;
            if (m == 0) {
                expected = st - 1;
            } else {
                // A start too close to the end for f to fit is pulled back to last. Start 6 for
                // "BC" becomes 5, and the hits 2 and 5 leave 5.
                if (st + m - 1 > n) st = last;
                for (int32_t hit = forward(1, s, f); hit && hit <= st; hit = forward(hit + 1, s, f)) expected = hit;
            }
        }
        ASSERT_EQ(string_instr_rev(start, literal(s.c_str()), literal(f.c_str()), true), expected)
            << s << " / " << f << " from " << start;
        release_temporaries(mark, 0);
    }
}

TEST_F(StringFunctions, ThreeWayComparisons) {
    uint32_t mark = temporary_mark();
    struct Compare {
        const char* a;
        const char* b;
        int32_t exact;
        int32_t nocase;
    } cases[] = {
        {"", "", 0, 0},       {"", "A", -1, -1},     {"A", "", 1, 1},      {"AB", "ABC", -1, -1},
        {"B", "ABC", 1, 1},   {"\xC8", "d", 1, 1},   {"abc", "ABC", 1, 0}, {"ABD", "abc", -1, 1},
        {"[", "a", -1, -1},   {"[", "A", 1, -1},      {"\xE1", "\xC1", 1, 1},
    };
    for (const Compare& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(string_compare(literal(c.a), literal(c.b)), c.exact);
        EXPECT_EQ(string_compare_nocase(literal(c.a), literal(c.b)), c.nocase);
    }
    release_temporaries(mark, 0);
}

TEST_F(StringFunctions, MidStatement) {
    struct Store {
        int32_t start;
        int32_t count;
        bool given;
        const char* source;
        const char* expected;
    } cases[] = {
        {2, 0, false, "xy", "AxyDE"},
        {4, 0, false, "xyz", "ABCxy"},
        {0, 0, false, "xyz", "yzCDE"},
        {6, 0, false, "xyz", "ABCDE"},
        {2, 1, true, "xyz", "AxCDE"},
        {2, 9, true, "xy", "AxyDE"},
        {1, 0, true, "xyz", "ABCDE"},
        {-3, 0, false, "xyz", "ABCDE"},
        {-1, 5, true, "uvwxyz", "wxyDE"},
        {1, 0, false, "", "ABCDE"},
    };
    uint32_t mark = temporary_mark();
    for (const Store& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " " + c.source);
        BasicString* d = variable("ABCDE");
        string_mid_store(d, c.start, c.count, literal(c.source), c.given);
        EXPECT_EQ(text_of(d), c.expected);
        string_free(d);
    }
    // Onto itself, overlapping.
    BasicString* d = variable("ABCDE");
    // Source and destination overlap. The result "AABCD" shows the source is read as it was before
    // the write.
    string_mid_store(d, 2, 0, d, false);
    EXPECT_EQ(text_of(d), "AABCD");
    // Nothing is written into the shared empty string, or while an error is pending.
    strings_create_shared();
    // The shared empty string has no characters to write into and must stay at length 0.
    string_mid_store(shared_empty_string, 1, 1, literal("x"), true);
    EXPECT_EQ(shared_empty_string->length, 0);
    // With an error already pending, MID$ leaves d untouched, and the same error is still there to
    // take.
    runtime_flags.pending_error = 5;
    string_mid_store(d, 1, 1, literal("x"), true);
    EXPECT_EQ(take_error(), 5);
    EXPECT_EQ(text_of(d), "AABCD");
    release_temporaries(mark, 0);
}

// s$ + "x" built in place shares the characters of s$; a statement that then writes into
// s$ must leave that result as it was.
TEST_F(StringFunctions, WritingStatementsSeparateAStringFromItsAppendedResult) {
    using Statement = std::function<void(BasicString*)>;
    struct Write {
        const char* name;
        Statement write;
        const char* expected;
    } cases[] = {
        {"mid$", [](BasicString* d) { string_mid_store(d, 1, 1, literal("x"), true); }, "xBC"},
        {"lset", [](BasicString* d) { string_lset(d, literal("x")); }, "x  "},
        {"rset", [](BasicString* d) { string_rset(d, literal("x")); }, "  x"},
    };
    for (const Write& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t mark = temporary_mark();
        BasicString* a = variable("ABC");
        BasicString* appended = string_concat(a, literal("DE"));
        // The appended result's characters begin where a's do, so without separation a later write
        // into a would show through it.
        ASSERT_EQ(appended->chars, a->chars);  // built in place behind a
        c.write(a);
        EXPECT_EQ(text_of(a), c.expected);
        EXPECT_EQ(text_of(appended), "ABCDE");
        release_temporaries(mark, 0);
        EXPECT_EQ(string_store_check(), "");
        string_free(a);
    }

    // MID$(a$, 2) = a$ + "x": the source is the appended result itself.
    uint32_t mark = temporary_mark();
    BasicString* a = variable("ABC");
    // The source "ABCx" is the appended result itself. Written from position 2 over the 2
    // positions left, it gives "AAB".
    string_mid_store(a, 2, 0, string_concat(a, literal("x")), false);
    EXPECT_EQ(text_of(a), "AAB");
    release_temporaries(mark, 0);
}

TEST_F(StringFunctions, LsetAndRsetJustifyInTheFieldsLength) {
    // The '!' after the 5-character field shows that neither justification writes past its length.
    uint8_t memory[6] = {'#', '#', '#', '#', '#', '!'};
    BasicString* field = string_over_memory(memory, 5, false);
    uint32_t mark = temporary_mark();
    // RSET pads on the left and LSET on the right. A longer source is cut to the field's 5
    // characters from the left in both cases.
    string_rset(field, literal("AB"));
    EXPECT_EQ(std::string(memory, memory + 6), "   AB!");
    string_lset(field, literal("AB"));
    EXPECT_EQ(std::string(memory, memory + 6), "AB   !");
    string_lset(field, literal("ABCDEFG"));
    EXPECT_EQ(std::string(memory, memory + 6), "ABCDE!");
    string_rset(field, literal("1234567"));
    EXPECT_EQ(std::string(memory, memory + 6), "12345!");

    // A field bound to a file record writes through.
    static BasicString* written = nullptr;
    string_field_hooks.written = [](BasicString* s) { written = s; };
    // A non-null binding marks the field as bound to a record. The test only expects the written
    // hook to receive the field itself.
    field->field_binding = reinterpret_cast<FieldBinding*>(memory);
    string_lset(field, literal("Z"));
    EXPECT_EQ(written, field);
    field->field_binding = nullptr;
    string_field_hooks.written = nullptr;
    release_temporaries(mark, 0);
    string_free(field);
}

TEST_F(StringFunctions, DoNothingWhileAnErrorIsPending) {
    uint32_t mark = temporary_mark();
    BasicString* t = temporary("  abc  ");
    runtime_flags.pending_error = 5;
    // While an error is pending, each function returns its argument as it was, without trimming or
    // changing case.
    EXPECT_EQ(string_trim(string_upper(string_mid(t, 2, 2, true))), t);
    EXPECT_EQ(text_of(t), "  abc  ");
    // CHR$ then gives an empty string, INSTR gives 0, and ASC of an empty string adds no new
    // error: only the first error, 5, is read back.
    EXPECT_EQ(text_of(string_chr(65)), "");
    EXPECT_EQ(string_instr(1, t, literal("a"), true), 0);
    EXPECT_EQ(string_asc(literal("")), 0);
    EXPECT_EQ(take_error(), 5);
    release_temporaries(mark, 0);
}

}  // namespace
