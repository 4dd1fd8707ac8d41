/*
 * Checks the runtime string store's rules through the StringStoreTest fixture: heap and
 * conventional-area strings, fixed-length views over caller memory, a stack of temporaries, and
 * assignment that copies, steals or pads. Most tests take temporary_mark(), build temporaries with
 * literal, variable or string_concat, and assign them. They then call release_temporaries back to
 * that mark and check text_of and an empty report from string_store_check(). die_with runs each
 * critical allocation failure in a death test. The InPlaceConcat fixture holds a pending
 * concatenation result over its variable's characters and checks that every other store operation
 * settles it first.
 */
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runtime/core/errors.h"
#include "string_test_support.h"

namespace {

using Store = StringStoreTest;

TEST_F(Store, StartsWithTheConventionalAreaAndSharedStrings) {
    StringStore& st = string_store;
    // The conventional area starts with its fill mark at 256 and its top mark at 65528, and the
    // heap starts at 0x100000 bytes.
    EXPECT_EQ(st.conventional.fill_mark, 256u);
    EXPECT_EQ(st.conventional.top_mark, 65528u);
    EXPECT_EQ(st.conventional.segment, conventional_memory + 0x500);
    EXPECT_EQ(st.heap.size, 0x100000u);
    // The first mark is 1, so slot 0 never holds a temporary and a temp_index of 0 means "not a
    // temporary"; release_temporaries(1, 0) therefore drops every temporary.
    EXPECT_EQ(temporary_mark(), 1u);

    strings_create_shared();
    EXPECT_EQ(text_of(shared_empty_string), "");
    EXPECT_EQ(text_of(shared_blank_string), " ");
    for (BasicString* s : {shared_empty_string, shared_blank_string}) {
        EXPECT_TRUE(s->in_conventional);
        EXPECT_FALSE(s->is_temporary);
        ASSERT_NE(s->conv_words, nullptr);
    }
    // Words grow down from the top: the blank's are just below the empty string's.
    EXPECT_EQ(shared_empty_string->conv_words_offset, 65524);
    // Each string's descriptor words take 4 bytes below the top mark: 65528 - 4 = 65524 for the
    // empty string, then 65524 - 4 = 65520 for the blank.
    EXPECT_EQ(shared_blank_string->conv_words_offset, 65520);
    const uint8_t* w = shared_blank_string->conv_words;
    // The first little-endian word is the blank's length 1. The second is 256, its character
    // offset: the initial fill mark, since the empty string used no bytes.
    EXPECT_EQ(w[0] | w[1] << 8, 1);
    EXPECT_EQ(w[2] | w[3] << 8, 256);
}

TEST_F(Store, ConcatWithAnEmptyOperandReturnsTheOtherOperand) {
    BasicString* a = variable("HELLO");
    BasicString* b = variable("");
    uint32_t mark = temporary_mark();
    // With an empty right operand, concat hands back the left operand itself and makes no new
    // temporary.
    BasicString* result = string_concat(a, literal(""));
    EXPECT_EQ(result, a);
    // a is not a temporary, so the assignment copies its bytes and b ends up with characters of
    // its own.
    EXPECT_EQ(string_assign(b, result), b);
    EXPECT_NE(b->chars, a->chars);
    EXPECT_EQ(text_of(b), "HELLO");
    EXPECT_EQ(text_of(a), "HELLO");
    BasicString* t = literal("X");
    EXPECT_EQ(string_concat(literal(""), t), t);
    // The empty literals were temporaries; releasing to the mark must bring the count back
    // exactly.
    release_temporaries(mark, 0);
    EXPECT_EQ(temporary_mark(), mark);
}

TEST_F(Store, ConcatCopiesAndConsumesTemporaryOperands) {
    BasicString* v = variable("AB");
    uint32_t mark = temporary_mark();
    // literal("CD") took slot mark and the result slot mark + 1; concat consumed the literal and
    // left its slot empty.
    BasicString* left = string_concat(v, literal("CD"));
    // The literal, older than the result, leaves a hole below it.
    EXPECT_EQ(string_store.temporaries.slots[mark], nullptr);
    EXPECT_EQ(left->temp_index, mark + 1);
    uint32_t pooled = string_store.pool.free_count;
    // left appears as both operands but is freed once, so the pool's free count ends where it
    // started.
    BasicString* both = string_concat(left, left);  // takes one descriptor, gives back one
    EXPECT_EQ(text_of(both), "ABCDABCD");
    // The consumed left operand's slot is now a hole and the result sits one slot higher.
    EXPECT_EQ(string_store.temporaries.slots[mark + 1], nullptr);
    EXPECT_EQ(both->temp_index, mark + 2);
    EXPECT_EQ(string_store.pool.free_count, pooled);
    EXPECT_EQ(string_store_check(), "");
    release_temporaries(mark, 0);
    EXPECT_EQ(text_of(v), "AB");
}

TEST_F(Store, AssigningANewestTemporaryStealsItsCharacters) {
    BasicString* v = variable("old");
    uint32_t mark = temporary_mark();
    BasicString* t = string_concat(literal("new "), literal("value"));
    uint8_t* chars = t->chars;
    // count is taken after the concat has consumed both literals, so t is the top slot.
    uint32_t count = temporary_mark();
    // t is the newest temporary, so v takes over its character buffer with no copy, and the stack
    // shrinks by exactly one.
    string_assign(v, t);
    EXPECT_EQ(v->chars, chars);
    EXPECT_EQ(text_of(v), "new value");
    EXPECT_EQ(temporary_mark(), count - 1);
    // A stolen buffer does not make v a temporary; it survives the release below.
    EXPECT_EQ(v->temp_index, 0u);
    release_temporaries(mark, 0);
    EXPECT_EQ(text_of(v), "new value");
}

TEST_F(Store, StealingAnOlderTemporaryLeavesAHoleThatReleaseSkips) {
    BasicString* v = variable("");
    uint32_t mark = temporary_mark();
    BasicString* older = string_concat(literal("a"), literal("b"));
    BasicString* newer = string_concat(literal("c"), literal("d"));
    uint32_t count = temporary_mark();
    // older is not the top slot, so stealing it only empties its slot, count - 2, and the mark
    // stays put.
    string_assign(v, older);
    EXPECT_EQ(temporary_mark(), count);  // not the last slot: a hole, no lowering
    EXPECT_EQ(string_store.temporaries.slots[count - 2], nullptr);
    EXPECT_EQ(text_of(newer), "cd");
    // release_temporaries returns its second argument unchanged and steps over the hole while
    // freeing newer.
    EXPECT_EQ(release_temporaries(mark, 7), 7);
    EXPECT_EQ(temporary_mark(), mark);
    EXPECT_EQ(text_of(v), "ab");
}

TEST_F(Store, FixedLengthAssignmentPadsOrTruncates) {
    struct Case {
        const char* source;
        const char* stored;
    };
    // Shorter sources are padded with spaces and longer ones cut to the field's 5 bytes: "ABCDEFG"
    // keeps "ABCDE" and "" gives five spaces.
    const Case cases[] = {
        {"AB",      "AB   "},
        {"ABCDEFG", "ABCDE"},
        {"",        "     "},
        {"VWXYZ",   "VWXYZ"},
    };
    uint8_t field[5];
    // The view wraps the local 5-byte buffer as a non-temporary fixed string, so assignments write
    // straight into field.
    BasicString* f = string_over_memory(field, 5, false);
    for (const Case& c : cases) {
        uint32_t mark = temporary_mark();
        string_assign(f, c.source[0] ? variable(c.source) : literal(""));
        EXPECT_EQ(text_of(f), c.stored) << c.source;
        // A fixed string's length never changes, whatever the source length.
        EXPECT_EQ(f->length, 5);
        release_temporaries(mark, 0);
    }
    // A temporary source is consumed by the fixed assignment too.
    uint32_t mark = temporary_mark();
    string_assign(f, string_concat(literal("12"), literal("3")));
    // The mark is back where it was without a release: concat consumed both literals and the fixed
    // assignment consumed the concat result.
    EXPECT_EQ(temporary_mark(), mark);
    EXPECT_EQ(text_of(f), "123  ");
}

TEST_F(Store, AStringFollowedByAnotherGrowsInPlaceIntoItsSpareBytes) {
    struct Case {
        int length;
        bool moves;
    };
    // a holds 3 bytes plus 32 spare bytes before b, so 35 bytes fit in place and 36 do not.
    const Case cases[] = {{4, false}, {35, false}, {36, true}};
    for (const Case& c : cases) {
        // Each case needs a fresh store so that a and b are adjacent and the fill mark is
        // predictable.
        string_store_reset();
        BasicString* a = string_new(3, false);
        std::memcpy(a->chars, "abc", 3);
        BasicString* b = string_new(4, false);
        std::memcpy(b->chars, "next", 4);
        uint8_t* place = a->chars;
        uint32_t fill = string_store.heap.fill_mark;
        std::string value(static_cast<size_t>(c.length), 'x');
        uint32_t mark = temporary_mark();
        string_assign(a, string_from_text(value.data(), c.length));
        release_temporaries(mark, 0);
        EXPECT_EQ(text_of(a), value);
        EXPECT_EQ(text_of(b), "next");
        if (c.moves) {
            // A string that cannot grow in place moves to the fill mark, and the mark rises by
            // exactly its length with no spare bytes added.
            EXPECT_EQ(a->chars, string_store.heap.base + fill) << c.length;
            EXPECT_EQ(string_store.heap.fill_mark, fill + c.length) << "no spare bytes after a moved string";
        } else {
            // Growing into spare bytes neither moves a nor touches the fill mark.
            EXPECT_EQ(a->chars, place) << c.length;
            EXPECT_EQ(string_store.heap.fill_mark, fill);
        }
        EXPECT_EQ(string_store_check(), "");
    }
}

TEST_F(Store, TheLastStringGrowsInPlaceToTheHeapEnd) {
    BasicString* a = variable("abc");
    // room is every byte from a's start to the heap end, so a value of that length fills the heap
    // exactly.
    uint32_t room = string_store.heap.size - static_cast<uint32_t>(a->chars - string_store.heap.base);
    std::string value(room, 'y');
    uint8_t* place = a->chars;
    uint32_t mark = temporary_mark();
    string_assign(a, string_from_text(value.data(), static_cast<int32_t>(room)));
    EXPECT_EQ(a->chars, place);
    // a was last, so it grew in place right up to the heap end.
    EXPECT_EQ(string_store.heap.fill_mark, string_store.heap.size);
    value += 'z';
    // One byte more than the heap can hold forces the heap to grow, which the growth counter
    // records.
    string_assign(a, string_from_text(value.data(), static_cast<int32_t>(room + 1)));
    release_temporaries(mark, 0);
    EXPECT_EQ(text_of(a), value);
    EXPECT_GE(string_store.growths, 1u);
}

TEST_F(Store, AGrowingStringFollowedOnlyByHolesEndsTheList) {
    variable("abc");
    uint32_t mark = temporary_mark();
    // The heap list now has the variable at slot 0, t at slot 1 and d at slot 2.
    BasicString* t = string_new(3, true);
    std::memcpy(t->chars, "xyz", 3);
    BasicString* d = string_new(0, false);
    // d was last: stealing the older temporary leaves a hole at the end of the list.
    string_assign(d, t);
    // d moved onto t's characters and its old slot 2 became a trailing hole that stays counted.
    EXPECT_EQ(string_store.heap_list.count, 3u);
    EXPECT_EQ(string_store.heap_list.slots[2], nullptr);
    uint8_t* place = d->chars;
    std::string value(50, 'v');
    // Only a hole follows d, so d counts as the last string and grows in place without moving.
    string_assign(d, string_from_text(value.data(), 50));
    EXPECT_EQ(d->chars, place);
    // Growing the last string drops the trailing hole, taking the count from 3 to 2.
    EXPECT_EQ(string_store.heap_list.count, 2u);
    EXPECT_EQ(string_store.heap.fill_mark, static_cast<uint32_t>(place - string_store.heap.base) + 50);
    release_temporaries(mark, 0);
    EXPECT_EQ(text_of(d), value);
}

TEST_F(Store, FreeingTheNewestStringSetsTheFillMarkBehindThePrevious) {
    BasicString* a = variable("twelve chars");
    BasicString* b = variable("more");
    // "twelve chars" is 12 bytes, so end_of_a is a's offset plus 12.
    uint32_t end_of_a = static_cast<uint32_t>(a->chars - string_store.heap.base) + 12;
    string_free(b);
    // Freeing the newest string moves the fill mark back to a's end plus the 32 spare bytes a
    // keeps as the last string.
    EXPECT_EQ(string_store.heap.fill_mark, end_of_a + 32);
    string_free(a);
    // With no strings left the fill mark returns to 0 and the list empties.
    EXPECT_EQ(string_store.heap.fill_mark, 0u);
    EXPECT_EQ(string_store.heap_list.count, 0u);
}

TEST_F(Store, ReleaseReturnsItsValueAndDropsToTheMark) {
    uint32_t mark = temporary_mark();
    for (int i = 0; i < 5; ++i) literal("t");
    string_new(10, true);
    // Five literal temporaries and one heap temporary all go; the heap list count of 0 shows the
    // heap temporary's bytes were freed too.
    EXPECT_EQ(release_temporaries(mark, 7), 7);
    EXPECT_EQ(temporary_mark(), mark);
    EXPECT_EQ(string_store.heap_list.count, 0u);
}

TEST_F(Store, ComparisonsFollowUnsignedByteOrderThenLength) {
    const uint8_t high[] = {200};
    const uint8_t low[] = {100};
    struct Case {
        std::string a, b;
        int order;  // -1 a < b, 0 equal, 1 a > b
    };
    // A differing byte decides before length does ("B" > "ABC"), a proper prefix is smaller ("AB"
    // < "ABC"), and bytes compare unsigned (200 > 100).
    const Case cases[] = {
        {"",   "",    0},
        {"",   "A",  -1},
        {"AB", "ABC", -1},
        {"B",  "ABC", 1},
        {std::string(reinterpret_cast<const char*>(high), 1), std::string(reinterpret_cast<const char*>(low), 1), 1},
        {"abc", "abc", 0},
        {"abd", "abc", 1},
    };
    for (const Case& c : cases) {
        BasicString* a = string_from_text(c.a.data(), static_cast<int32_t>(c.a.size()));
        BasicString* b = string_from_text(c.b.data(), static_cast<int32_t>(c.b.size()));
        // The comparison functions return -1 for true and 0 for false.
        auto truth = [](bool v) { return v ? -1 : 0; };
        EXPECT_EQ(string_equal(a, b), truth(c.order == 0)) << c.a << " " << c.b;
        EXPECT_EQ(string_not_equal(a, b), truth(c.order != 0)) << c.a << " " << c.b;
        EXPECT_EQ(string_less(a, b), truth(c.order < 0)) << c.a << " " << c.b;
        EXPECT_EQ(string_greater(a, b), truth(c.order > 0)) << c.a << " " << c.b;
        EXPECT_EQ(string_less_equal(a, b), truth(c.order <= 0)) << c.a << " " << c.b;
        EXPECT_EQ(string_greater_equal(a, b), truth(c.order >= 0)) << c.a << " " << c.b;
        // Comparisons never consume their operands.
        EXPECT_NE(a->temp_index, 0u);
        EXPECT_NE(b->temp_index, 0u);
    }
    release_temporaries(1, 0);
}

TEST_F(Store, FillingTheHeapBeyondOneMegabyteGrowsIt) {
    std::vector<BasicString*> vars;
    std::vector<std::string> values;
    // 300 values of about 10,000 bytes each, with 150 of them kept, is about 1.5 MB of live text,
    // more than the 0x100000-byte starting heap.
    for (int i = 0; i < 300; ++i) {
        std::string value(10000 + static_cast<size_t>(i), static_cast<char>('a' + i % 26));
        // The first byte is the index, so every value differs and a string that moved to the wrong
        // place would show as a mismatch.
        value[0] = static_cast<char>(i);
        values.push_back(value);
        vars.push_back(variable(value));
        // Every other value is freed so compaction has gaps to close.
        if (i % 2) {
            string_free(vars.back());
            vars.back() = nullptr;
        }
    }
    // Both growth and compaction must have happened, and every kept value must read back intact
    // afterwards.
    EXPECT_GT(string_store.heap.size, 0x100000u);
    EXPECT_GE(string_store.growths, 1u);
    EXPECT_GE(string_store.compactions, 1u);
    for (size_t i = 0; i < vars.size(); ++i) {
        if (vars[i]) {
            EXPECT_EQ(text_of(vars[i]), values[i]) << i;
        }
    }
}

TEST_F(Store, CompactionMovesOnlyStringsFarBehindTheirPredecessor) {
    BasicString* a = variable("a");
    BasicString* b = variable("b");  // 32 spare bytes behind a: close enough to stay
    BasicString* gap = variable(std::string(100, 'g'));
    BasicString* c = variable("c");
    uint8_t* b_place = b->chars;
    // Freeing gap leaves a 100-byte hole between b and c.
    string_free(gap);
    // A string too big for what is left forces a compaction, and no growth.
    BasicString* big = string_new(string_store.heap.size - string_store.heap.fill_mark, false);
    EXPECT_EQ(string_store.compactions, 1u);
    EXPECT_EQ(string_store.growths, 0u);
    // b lies within a's spare bytes and is not moved.
    EXPECT_EQ(b->chars, b_place);
    // c was far behind b, so compaction packs it right after b's single byte.
    EXPECT_EQ(c->chars, b->chars + 1);
    EXPECT_EQ(text_of(a) + text_of(b) + text_of(c), "abc");
    string_free(big);
}

TEST_F(Store, ANullTextGivesAnEmptyView) {
    // A null pointer yields a read-only temporary of length 0.
    BasicString* s = string_from_zstr(nullptr);
    EXPECT_EQ(s->length, 0);
    EXPECT_TRUE(s->is_read_only && s->is_temporary);
    EXPECT_EQ(text_of(string_from_zstr("abc")), "abc");
}

TEST_F(Store, SelfAssignmentKeepsTheString) {
    BasicString* v = variable("keep");
    // Assigning a string to itself returns it unchanged.
    EXPECT_EQ(string_assign(v, v), v);
    EXPECT_EQ(text_of(v), "keep");
    uint32_t mark = temporary_mark();
    BasicString* t = string_concat(literal("te"), literal("mp"));
    EXPECT_EQ(string_assign(t, t), t);
    EXPECT_EQ(text_of(t), "temp");
    // Self-assignment does not consume a temporary: t still occupies its slot.
    EXPECT_EQ(string_store.temporaries.slots[t->temp_index], t);
    EXPECT_EQ(string_store_check(), "");
    release_temporaries(mark, 0);
}

TEST_F(Store, MakingATemporaryTwiceTakesOneSlot) {
    BasicString* result = variable("function result");
    uint32_t mark = temporary_mark();
    // The second call finds result already a temporary and takes no further slot.
    string_make_temporary(result);
    string_make_temporary(result);
    EXPECT_EQ(temporary_mark(), mark + 1);
    release_temporaries(mark, 0);
    // Releasing a variable made temporary frees its heap characters, leaving the list empty.
    EXPECT_EQ(string_store.heap_list.count, 0u);
}

TEST_F(Store, FreedDescriptorsAreReusedClearedBeforeThePoolGrows) {
    BasicString* a = string_new(4, false);
    uint32_t used = string_store.pool.block_used;
    string_free(a);
    BasicString* b = string_from_text("x", 1);
    // The next descriptor request reuses the one just freed before taking anything new from the
    // pool block.
    EXPECT_EQ(b, a);
    EXPECT_EQ(string_store.pool.block_used, used);
    // The reused descriptor is cleared of a's old state and carries only what string_from_text
    // sets.
    EXPECT_EQ(b->list_index, 0u);
    EXPECT_TRUE(b->is_read_only);
    EXPECT_FALSE(b->is_fixed);
    release_temporaries(1, 0);
}

TEST_F(Store, AssignmentDoesNothingWhileAnErrorIsPending) {
    BasicString* v = variable("before");
    // With an error raised, assignment leaves its target as it was.
    raise_error(ErrorCode::illegal_function_call);
    uint32_t mark = temporary_mark();
    string_assign(v, literal("after"));
    EXPECT_EQ(text_of(v), "before");
    // Temporaries of the failed statement still go with its release.
    release_temporaries(mark, 0);
    EXPECT_EQ(temporary_mark(), mark);
}

TEST_F(Store, ConventionalStringsKeepTheirDescriptorWordsCurrent) {
    strings_create_shared();
    BasicString* a = string_new_conventional(0, false);
    BasicString* b = string_new_conventional(0, false);
    uint32_t mark = temporary_mark();
    string_assign(a, literal("first"));
    string_assign(b, literal("second"));
    EXPECT_EQ(string_store_check(), "");
    // a is not last: growing past b moves it to the fill mark, without spare bytes.
    uint32_t fill = string_store.conventional.fill_mark;
    // "first, longer" is 13 bytes; a cannot grow past b, so it moves to the conventional fill mark
    // with no spare bytes.
    string_assign(a, literal("first, longer"));
    EXPECT_EQ(a->chars, string_store.conventional.segment + fill);
    EXPECT_EQ(string_store.conventional.fill_mark, fill + 13);
    EXPECT_EQ(string_store_check(), "");
    // Now last, a grows in place.
    uint8_t* a_place = a->chars;
    // "first, longer still" is 19 bytes; a is now last, so it grows from 13 to 19 in place and the
    // fill mark rises by 6.
    string_assign(a, literal("first, longer still"));
    EXPECT_EQ(a->chars, a_place);
    EXPECT_EQ(string_store.conventional.fill_mark, fill + 19);
    // A conventional temporary is stolen; a heap temporary is copied.
    string_assign(b, string_concat(literal("x"), literal("y")));
    EXPECT_EQ(text_of(b), "xy");
    BasicString* t = string_new_conventional(3, true);
    std::memcpy(t->chars, "zzz", 3);
    uint8_t* t_place = t->chars;
    string_assign(b, t);
    // A conventional temporary's buffer passes to b with no copy.
    EXPECT_EQ(b->chars, t_place);
    EXPECT_EQ(text_of(b), "zzz");
    release_temporaries(mark, 0);
    EXPECT_EQ(string_store_check(), "");
    EXPECT_EQ(text_of(a), "first, longer still");
}

TEST_F(Store, ConventionalCompactionMovesStringsAndRewritesTheirWords) {
    BasicString* keep = string_new_conventional(0, false);
    uint32_t mark = temporary_mark();
    string_assign(keep, literal("kept"));
    // Temporaries of 10,000 bytes fill the area; released, their room comes back only
    // through compaction.
    for (int round = 0; round < 20; ++round) {
        BasicString* t = string_new_conventional(10000, true);
        std::memset(t->chars, 'a' + round, 10000);
        BasicString* v = string_new_conventional(0, false);
        string_assign(v, literal("var"));
        EXPECT_EQ(string_store_check(), "") << round;
        release_temporaries(mark, 0);
        string_free(v);
    }
    EXPECT_GE(string_store.conventional_compactions, 1u);
    EXPECT_EQ(text_of(keep), "kept");
    // After compaction keep sits at the first usable byte, offset 256.
    EXPECT_EQ(keep->chars, string_store.conventional.segment + 256);
}

TEST_F(Store, FixedViewsInsideTheSegmentGetDescriptorWords) {
    uint8_t* segment = string_store.conventional.segment;
    uint8_t outside[4];
    struct Case {
        uint8_t* address;
        bool temporary;
        bool words;
    };
    // Descriptor words are expected only for non-temporary views at offsets 1 to 65535 inside the
    // segment, never at offset 0, past the segment or outside it.
    const Case cases[] = {
        {segment + 16,    false, true},
        {segment + 65535, false, true},
        {segment,         false, false},  // the segment start itself does not count
        {segment + 65536, false, false},
        {outside,         false, false},
        {segment + 16,    true,  false},
    };
    for (const Case& c : cases) {
        BasicString* s = string_over_memory(c.address, 1, c.temporary);
        EXPECT_EQ(s->conv_words != nullptr, c.words) << (c.address - segment);
        if (c.words && c.address == segment + 16) {
            // The view's words must match its descriptor both when created and after an assignment
            // writes into it.
            EXPECT_EQ(string_store_check_words(s), "");
            uint32_t mark = temporary_mark();
            string_assign(s, literal("Q"));
            release_temporaries(mark, 0);
            EXPECT_EQ(string_store_check_words(s), "");
        }
    }
    release_temporaries(1, 0);
}

TEST_F(Store, AFullListSqueezesOutItsHolesBeforeGrowing) {
    std::vector<BasicString*> all, live;
    for (uint32_t i = 0; i < 65536; ++i) all.push_back(string_new(0, false));
    // Freeing three of every four, but not the last, leaves holes that stay in the list.
    for (uint32_t i = 0; i < 65536; ++i) {
        // One in four entries survives, 16,384 of them, plus the final one, 16,385 in all; keeping
        // the final entry stops the list from trimming holes at its end.
        if (i % 4 == 0 || i == 65535) {
            live.push_back(all[i]);
        } else {
            string_free(all[i]);
        }
    }
    // Freed entries in the middle leave holes, so the count stays at 65536.
    EXPECT_EQ(string_store.heap_list.count, 65536u);
    BasicString* more = string_new(0, false);
    EXPECT_EQ(string_store.heap_list.capacity, 65535u);
    // The squeeze keeps surviving entries in order and gives the new string the next index,
    // 16,385.
    EXPECT_EQ(string_store.heap_list.count, live.size() + 1);
    EXPECT_EQ(more->list_index, live.size());
    EXPECT_EQ(live[100]->list_index, 100u);
    // A list that stays half full after squeezing grows.
    for (uint32_t i = 0; i < 50000; ++i) string_new(0, false);
    EXPECT_EQ(string_store.heap_list.capacity, 131071u);
}

// ---------------------------------------------------------------- critical errors

void die_with(int32_t expected_code, void (*trigger)()) {
    // Each trigger runs in a death-test child with a reset store and the before_critical hook set.
    // The child must exit with code 0 and print "string store critical" followed by the expected
    // code.
    EXPECT_EXIT(
        {
            platform_use_headless(true);
            string_store_reset();
            string_store.before_critical = report_critical_code;
            trigger();
        },
        ::testing::ExitedWithCode(0), "string store critical " + std::to_string(expected_code));
}

TEST(StoreCritical, OutOfMemoryEndsTheProgram) {
    // The threadsafe style re-runs the test binary for each death test instead of forking the
    // current process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    die_with(508, [] {
        for (int i = 0; i < 65537; ++i) literal("x");
        // After 65537 literal temporaries, allocation is refused before the release runs.
        string_store.refuse_allocations = true;
        release_temporaries(1, 0);
    });
    die_with(509, [] {
        for (int i = 0; i < 65536; ++i) string_new_conventional(0, true);
        // Freeing one string leaves a descriptor on the free stack, so only the allocation after
        // that one hits the refusal.
        string_free(literal("x"));  // the next descriptor comes from the free stack
        string_store.refuse_allocations = true;
        string_new_conventional(0, true);
    });
    die_with(510, [] {
        for (int i = 0; i < 65535; ++i) string_new(0, false);
        // A 100,000-byte string is allocated and freed so the final string_new has heap room and
        // fails for another reason.
        string_free(string_new(100000, false));  // leaves heap room for the last one
        string_new(0, false);
        string_free(literal("x"));
        string_store.refuse_allocations = true;
        string_new(0, false);
    });
    die_with(511, [] {
        for (int i = 0; i < 65535; ++i) literal("x");
        string_store.refuse_allocations = true;
        literal("x");
    });
    die_with(512, [] {
        string_store.refuse_allocations = true;
        // 2,000,000 bytes exceeds the heap, and refused allocations stop it from growing.
        string_new(2000000, false);
    });
    // 70,000 bytes is more than the whole 65,536-byte segment.
    die_with(513, [] { string_new_conventional(70000, true); });
    // The length is computed from the initial fill mark 256 and top mark 65528.
    die_with(514, [] { string_new_conventional(65528 - 256 - 2, false); });
    die_with(515, [] {
        string_new_conventional(65528 - 256 - 2, true);
        // A non-temporary view inside the segment needs descriptor words, after nearly all of the
        // room has gone to the temporary above.
        string_over_memory(string_store.conventional.segment + 10, 4, false);
    });
}

}  // namespace

namespace {

// ---------------------------------------------------------------- + in place

class InPlaceConcat : public StringStoreTest {
protected:
    // s$ = "base" with s$ the last heap string, then a pending s$ + "+tail".
    void SetUp() override {
        // gap separates earlier from s, and freeing it leaves a hole that a later compaction can
        // close by moving s down.
        StringStoreTest::SetUp();
        earlier = variable("earlier");
        BasicString* gap = variable(std::string(100, 'g'));
        s = variable("base");
        string_free(gap);  // compaction will move s down
        mark = temporary_mark();
        // s is the last heap string, so the concat result is a pending view whose characters start
        // at s's own, with "+tail" written behind them.
        view = string_concat(s, literal("+tail"));
        ASSERT_EQ(view, string_store.pending_view);
        ASSERT_EQ(view->chars, s->chars);
        ASSERT_EQ(string_store_check(), "");
    }
    void TearDown() override {
        release_temporaries(mark, 0);
        StringStoreTest::TearDown();
    }
    // Filled by SetUp; TearDown releases to mark, so each test may also release or replace view
    // itself.
    BasicString* earlier = nullptr;
    BasicString* s = nullptr;
    BasicString* view = nullptr;
    uint32_t mark = 0;
};

TEST_F(InPlaceConcat, AppendingToTheLastStringNeverCopiesIt) {
    // Assigning the pending view back to its own variable settles it by letting s keep the joined
    // text.
    string_assign(s, view);
    uint8_t* place = s->chars;
    std::string expected = "base+tail";
    for (int i = 0; i < 1000; ++i) {
        // s stays last, so each append lands behind s and the assignment keeps it in place.
        string_assign(s, string_concat(s, literal("x")));
        release_temporaries(mark, 0);
        expected += 'x';
    }
    EXPECT_EQ(text_of(s), expected);
    EXPECT_EQ(s->chars, place);
    // After 1000 rounds s has never moved, and the fill mark sits right after its 1009 bytes.
    EXPECT_EQ(string_store.heap.fill_mark, static_cast<uint32_t>(place - string_store.heap.base) + expected.size());
    EXPECT_EQ(string_store.pending_view, nullptr);
}

TEST_F(InPlaceConcat, AnyOtherStoreWorkGivesTheResultItsOwnCharacters) {
    // A string too big for the heap: compaction and growth run while the result waits.
    BasicString* big = string_new(3 * string_store.heap.size, true);
    EXPECT_EQ(string_store.pending_view, nullptr);
    EXPECT_GE(string_store.growths, 1u);
    // The settled view has writable characters of its own, separate from s.
    EXPECT_FALSE(view->is_read_only);
    EXPECT_NE(view->chars, s->chars);
    EXPECT_EQ(text_of(view), "base+tail");
    EXPECT_EQ(text_of(s), "base");
    EXPECT_EQ(string_store_check(), "");
    string_free(big);
}

TEST_F(InPlaceConcat, ARoomlessResultMovesWithItsVariableThroughCompaction) {
    // The fixture's view is released first so that s can be made last and grown.
    release_temporaries(mark, 0);
    // s$ grows in place to ten bytes before the heap end; its + result then fills the
    // heap, and giving the result its own characters needs a compaction that moves s$.
    uint32_t length = string_store.heap.size - static_cast<uint32_t>(s->chars - string_store.heap.base) - 10;
    std::string value(length, 's');
    string_assign(s, string_from_text(value.data(), static_cast<int32_t>(length)));
    view = string_concat(s, literal("+tail"));
    ASSERT_EQ(view, string_store.pending_view);
    uint8_t* place = s->chars;
    // Any allocation settles the view, and finding room for its copy needs a compaction that moves
    // s into the hole left by gap.
    string_new(0, true);
    EXPECT_NE(s->chars, place);
    EXPECT_EQ(text_of(view), value + "+tail");
    EXPECT_EQ(text_of(s), value);
}

TEST_F(InPlaceConcat, TheResultKeepsItsValueWhenItsVariableChanges) {
    // An allocation settles the pending view first, so a later change to s cannot reach it.
    BasicString* other = string_new(0, false);  // settles the result first
    string_assign(s, literal("xy"));
    EXPECT_EQ(text_of(view), "base+tail");
    string_assign(other, view);
    EXPECT_EQ(text_of(other), "base+tail");
    EXPECT_EQ(text_of(s), "xy");
}

TEST_F(InPlaceConcat, AssigningTheResultElsewhereLeavesTheVariable) {
    // Assigning the view to another variable copies it; s keeps "base" and nothing stays pending.
    string_assign(earlier, view);
    EXPECT_EQ(text_of(earlier), "base+tail");
    EXPECT_EQ(text_of(s), "base");
    EXPECT_EQ(string_store.pending_view, nullptr);
}

TEST_F(InPlaceConcat, WritersOfTheVariableSettleTheResultFirst) {
    // string_before_write must be called before writing into a string's bytes directly, so that no
    // pending view still shares them.
    string_before_write(s);
    EXPECT_EQ(string_store.pending_view, nullptr);
    s->chars[0] = 'B';  // as the MID$ statement writes
    EXPECT_EQ(text_of(view), "base+tail");
    EXPECT_EQ(text_of(s), "Base");
}

TEST_F(InPlaceConcat, AResultReleasedUnusedLeavesTheVariable) {
    // Releasing the view unused throws away the tail written behind s, and s still reads "base".
    release_temporaries(mark, 0);
    EXPECT_EQ(string_store.pending_view, nullptr);
    EXPECT_EQ(text_of(s), "base");
    // A new variable takes the bytes behind s, and s is unaffected.
    BasicString* next = variable("next");
    EXPECT_EQ(text_of(next), "next");
    EXPECT_EQ(text_of(s), "base");
    // Freeing the variable while a result over it waits gives the result its own copy.
    BasicString* again = string_concat(s, literal("?"));
    // Freeing the variable under a pending result copies the result's text out first.
    string_free(s);
    EXPECT_EQ(text_of(again), "base?");
}

// ---------------------------------------------------------------- the append statement and constant literals

// s$ = s$ + x in every shape a program writes it, each against the same statement done
// as concatenation and assignment.
TEST_F(Store, TheAppendStatementGivesWhatConcatenationAndAssignmentGive) {
    struct Case {
        const char* name;
        std::function<void(BasicString*& d, BasicString*& right)> make;
    };
    const std::vector<Case> cases = {
        {"last heap string, constant text", [](BasicString*& d, BasicString*& r) {
             d = variable("abc");
             r = &constant_string_of<"xyz">;
         }},
        {"another string after it", [](BasicString*& d, BasicString*& r) {
             d = variable("abc");
             variable("after");
             r = &constant_string_of<"xyz">;
         }},
        {"itself", [](BasicString*& d, BasicString*& r) {
             d = variable("abc");
             r = d;
         }},
        {"a heap temporary", [](BasicString*& d, BasicString*& r) {
             d = variable("abc");
             r = string_concat(variable("x"), literal("yz"));
         }},
        {"fixed length", [](BasicString*& d, BasicString*& r) {
             // The buffer is static so it outlives the lambda. Each run reads d's current text
             // before appending, so text left by the previous run is harmless.
             static uint8_t field[6] = {'a', 'b', ' ', ' ', ' ', ' '};
             d = string_over_memory(field, 6, false);
             r = &constant_string_of<"xyz">;
         }},
        {"empty text", [](BasicString*& d, BasicString*& r) {
             d = variable("abc");
             r = &constant_string_of<"">;
         }},
        {"conventional", [](BasicString*& d, BasicString*& r) {
             d = string_new_conventional(0, false);
             string_assign(d, literal("abc"));
             r = &constant_string_of<"xyz">;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs twice on a fresh store: once through string_append and once as
        // concatenation plus assignment.
        for (bool fused : {false, true}) {
            string_store_reset();
            strings_create_shared();
            uint32_t mark = temporary_mark();
            BasicString* d = nullptr;
            BasicString* right = nullptr;
            c.make(d, right);
            std::string expected = text_of(d) + text_of(right);
            // A fixed target keeps only its first length bytes, here 6.
            if (d->is_fixed) expected = expected.substr(0, static_cast<size_t>(d->length));
            if (fused) {
                string_append(d, right);
            } else {
                string_assign(d, string_concat(d, right));
            }
            release_temporaries(mark, 0);
            EXPECT_EQ(text_of(d), expected) << (fused ? "append" : "concatenation");
            // Both paths must leave no temporaries behind and a store that passes its consistency
            // check.
            EXPECT_EQ(temporary_mark(), mark);
            EXPECT_EQ(string_store_check(), "");
        }
    }
}

TEST_F(Store, TheAppendStatementWritesBehindTheVariableWithoutTouchingAWaitingResult) {
    BasicString* s = variable("base");
    uint32_t mark = temporary_mark();
    BasicString* waiting = string_concat(s, literal("+tail"));  // over s$'s characters
    // The append makes waiting take characters of its own before writing behind s, so waiting
    // keeps "base+tail".
    string_append(s, &constant_string_of<"!">);
    EXPECT_EQ(text_of(waiting), "base+tail");
    EXPECT_EQ(text_of(s), "base!");
    // The waiting result took characters of its own behind s$, so s$ moved once; from
    // there on it grows where it is.
    uint8_t* place = s->chars;
    // After moving once, s is last and each append grows it in place, which the unchanged chars
    // pointer confirms.
    for (int i = 0; i < 100; ++i) string_append(s, &constant_string_of<"x">);
    EXPECT_EQ(text_of(s), "base!" + std::string(100, 'x'));
    EXPECT_EQ(s->chars, place);
    release_temporaries(mark, 0);
    EXPECT_EQ(string_store_check(), "");
}

TEST_F(Store, AConstantLiteralIsNeverFreedOrConsumed) {
    BasicString* hello = &constant_string_of<"hello">;
    // Each distinct text maps to one constant descriptor, so two uses give the same address.
    EXPECT_EQ(hello, &constant_string_of<"hello">);
    uint32_t mark = temporary_mark();
    BasicString* both = string_concat(hello, hello);
    BasicString* v = variable("");
    string_assign(v, hello);
    // string_free leaves a constant untouched, and the assignment above copied rather than stole
    // it.
    string_free(hello);
    BasicString* view = string_make_temporary(hello);
    // Making a constant temporary returns a separate view, so the release below cannot free the
    // constant.
    EXPECT_NE(view, hello);
    EXPECT_EQ(text_of(both), "hellohello");
    release_temporaries(mark, 0);
    EXPECT_EQ(text_of(hello), "hello");
    EXPECT_EQ(text_of(v), "hello");
    EXPECT_FALSE(hello->is_temporary);
    // The constant never entered the temporary stack: it is not flagged and has no slot.
    EXPECT_EQ(hello->temp_index, 0u);
    EXPECT_EQ(string_store_check(), "");
}

}  // namespace
