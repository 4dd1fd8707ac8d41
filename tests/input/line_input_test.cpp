// Line input driven by keys: typing into each kind of variable, the editing keys, the
// statement's start and finish around the screen, the exit request, and the graphics
// input cursor.

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "runtime/screen/colours.h"
#include "runtime/screen/screen_lock.h"
#include "tests/input/line_input_fixture.h"

namespace {

// The type word carries the variable's width in bits in its low bits (the reliability helpers
// below mask it with 0x1FF), with flags such as input_type_float or input_type_unsigned ORed in;
// 16 with no flags is read back as an int16_t.
constexpr uint32_t int16_type = 16;
constexpr uint32_t string_type = input_type_string;
// Key codes wider than one byte, named for the keys they stand for. The editing test expects none
// of them to change the line, redraw it or end it.
constexpr char32_t arrow_left = 0x4B00, arrow_up = 0x4800, key_f1 = 0x3B00, key_delete = 0x5300;

// ---------------------------------------------------------------- typing

TEST_F(LineInputTest, TypingIntoA16BitInteger) {
    // One typing case: the keys typed, the line the statement keeps, which the fake screen must
    // also show, and the value the variable holds afterwards.
    struct Case {
        const char* typed;
        const char* kept;
        int16_t value;
    } cases[] = {
        {"32767", "32767", 32767},
        {"32768", "3276", 3276},
        {"-32768", "-32768", -32768},
        {"-", "-", 0},
        {"007", "0", 0},
        {"12a", "12", 12},
        {"&HFFFF", "&HFFFF", -1},
        {"&H10000", "&H1000", 4096},
        {"&h7f", "&h7f", 127},
        {"1 2", "12", 12},
        {"1,", "1", 1},
        {"1,2", "12", 12},   // the refused comma is gone: 2 follows 1
        {"\"12\"", "\"12\"", 12},
    };
    // Each refused key simply never joins the line. For example, "32768" keeps "3276" because
    // 32768 is past 32767. "&H10000" keeps "&H1000", which is 4096, because one more hex digit
    // would need 17 bits. "007" keeps "0" because a digit after a leading zero is refused. In
    // "1,2" the comma is refused with one variable, so the 2 follows the 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Starts from 99 so the check after line_input_start shows that the start clears the
        // variable to 0 before any key.
        int16_t value = 99;
        one_variable(int16_type, &value);
        fake_screen = FakeScreen{};
        ASSERT_TRUE(line_input_start(1));
        EXPECT_EQ(value, 0);
        // Keys go through key_down/key_up and are read back with inkey, the same path the
        // statement uses.
        type_keys(keys_of(c.typed));
        EXPECT_EQ(line(), c.kept);
        // Whether a refused key is echoed and then redrawn away or never echoed, the fake screen
        // must end up showing exactly the kept line.
        EXPECT_EQ(fake_screen.shown, c.kept);
        EXPECT_EQ(value, c.value);
        // Ends this call before the next case starts a new one on the same fixture.
        line_input_finish(0);
    }
}

TEST_F(LineInputTest, TypingIntoStrings) {
    struct Case {
        const char* typed;
        const char* kept;
        const char* value;
    } cases[] = {
        {" 3 ", " 3 ", " 3 "},
        {"a,", "a", "a"},
        {"a,b", "ab", "ab"},
        {"\"a,b\"", "\"a,b\"", "a,b"},
        {"\"a\"b", "\"a\"", "a"},
        {"\"a\",", "\"a\"", "a"},
        {"x\"y", "x\"y", "x\"y"},
    };
    // Commas separate fields, so with one variable an unquoted comma is refused. A field opened
    // with a quote keeps its commas, and once the quote closes, nothing more is accepted ("\"a\"b"
    // keeps "\"a\""). A quote inside an unquoted field is kept as a plain character.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        one_variable(string_type, text_);
        fake_screen = FakeScreen{};
        ASSERT_TRUE(line_input_start(1));
        type_keys(keys_of(c.typed));
        EXPECT_EQ(line(), c.kept);
        EXPECT_EQ(fake_screen.shown, c.kept);
        // The stored string drops only the enclosing quotes. Spaces in an unquoted field stay, so
        // " 3 " is stored with both spaces.
        EXPECT_EQ(text(), c.value);
        line_input_finish(0);
    }
}

TEST_F(LineInputTest, SeveralVariablesAndWholeLineMode) {
    int16_t number = 5;
    BasicString* second = string_new(0, false);
    input_types[1] = int16_type;
    input_targets[1] = &number;
    input_types[2] = string_type;
    input_targets[2] = second;
    ASSERT_TRUE(line_input_start(2));
    type_keys(U"12,\"a,b\",c");
    // With two variables a third field cannot begin. The comma after the closing quote is refused,
    // and so is the c.
    EXPECT_EQ(line(), "12,\"a,b\"");
    EXPECT_EQ(number, 12);
    // Each field is stored as soon as its characters are accepted, before any Enter.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(second->chars), static_cast<size_t>(second->length)), "a,b");
    // Taking back the comma makes the first field the one being typed again.
    type_keys(std::u32string(6, U'\b'));
    EXPECT_EQ(line(), "12");
    type_keys(U"3");
    // Typing 3 after editing goes into the first field again, so 12 becomes 123.
    EXPECT_EQ(number, 123);
    line_input_finish(0);
    // This string was made by the test itself, not by the fixture, so the test frees it.
    string_free(second);

    // In whole-line mode the single field takes every character as typed, commas and quotes
    // included, with no quote stripping.
    one_variable(string_type | input_type_whole_line, text_);
    ASSERT_TRUE(line_input_start(1));
    type_keys(U"a,\"b\"c");
    EXPECT_EQ(text(), "a,\"b\"c");
    line_input_finish(0);
}

TEST_F(LineInputTest, FixedLengthStringsAndKeptVariables) {
    char buffer[3] = {'x', 'y', 'z'};
    BasicString* fixed = string_over_memory(reinterpret_cast<uint8_t*>(buffer), 3, false);
    int32_t kept = 77;
    input_types[1] = string_type;
    input_targets[1] = fixed;
    input_types[2] = 32 | input_type_keep;
    input_targets[2] = &kept;
    ASSERT_TRUE(line_input_start(2));
    // Starting the statement fills the fixed-length buffer with spaces. The variable flagged
    // input_type_keep keeps its 77.
    EXPECT_EQ(std::string(buffer, 3), "   ");
    EXPECT_EQ(kept, 77);
    type_keys(U"abcd");
    // The buffer holds 3 characters, so the d is refused and the line stops at "abc".
    EXPECT_EQ(line(), "abc");
    EXPECT_EQ(std::string(buffer, 3), "abc");
    line_input_finish(0);
    string_free(fixed);
}

// ---------------------------------------------------------------- editing keys

TEST_F(LineInputTest, BackspaceOnAnEmptyLineDoesNothing) {
    one_variable(string_type, text_);
    ASSERT_TRUE(line_input_start(1));
    type_keys(U"\b\b");
    EXPECT_EQ(line(), "");
    // There is nothing to take back, so the line is not redrawn.
    EXPECT_EQ(fake_screen.redraws, 0);
    type_keys(U"ab\b");
    EXPECT_EQ(line(), "a");
    // Taking back a character redraws the line. Both the screen and the stored string then hold
    // the shortened line.
    EXPECT_EQ(fake_screen.shown, "a");
    EXPECT_EQ(text(), "a");
    line_input_finish(0);
}

TEST_F(LineInputTest, TabOwesSpacesUpToTheNextMultipleOfEight) {
    one_variable(string_type, text_);
    ASSERT_TRUE(line_input_start(1));
    type_keys(U"abc\t");
    // Three characters, then a tab owes 8 - 3 = 5 spaces, giving an 8-character line.
    EXPECT_EQ(line(), "abc     ");
    EXPECT_EQ(fake_screen.shown, "abc     ");
    EXPECT_EQ(text(), "abc     ");
    type_keys(U"\t");
    // At column 8 a tab owes a full 8 spaces, reaching 16.
    EXPECT_EQ(line().size(), 16u);
    line_input_finish(0);

    // Each owed space is checked like a typed one: a number refuses all five.
    int16_t value = 0;
    one_variable(int16_type, &value);
    fake_screen = FakeScreen{};
    ASSERT_TRUE(line_input_start(1));
    type_keys(U"123\t");
    EXPECT_EQ(line(), "123");
    EXPECT_EQ(fake_screen.shown, "123");
    // Each of the five owed spaces is refused and costs one redraw, so the count is 5 while the
    // screen still shows "123".
    EXPECT_EQ(fake_screen.redraws, 5);
    EXPECT_EQ(value, 123);
    line_input_finish(0);
}

TEST_F(LineInputTest, ExtendedAndControlKeysAreIgnored) {
    one_variable(string_type, text_);
    ASSERT_TRUE(line_input_start(1));
    type_keys({U'a', arrow_left, arrow_up, key_f1, key_delete, U'b'});
    // None of these control codes is Enter, so line_input_act returns false for each, and none
    // changes the line.
    for (uint8_t control : {10, 11, 12, 28, 29, 30, 31}) EXPECT_FALSE(line_input_act(control));
    EXPECT_EQ(line(), "ab");
    EXPECT_EQ(fake_screen.shown, "ab");
    // Ignored keys, unlike refused ones, are never echoed, so no redraw is counted.
    EXPECT_EQ(fake_screen.redraws, 0);

    // The bell is printed (the print engine sounds it) but never becomes part of the line.
    EXPECT_FALSE(line_input_act(7));
    EXPECT_EQ(fake_screen.bells, 1);
    EXPECT_EQ(line(), "ab");
    EXPECT_TRUE(type_keys(U"\r"));
    // Finishing with 1 after Enter records exactly one line end.
    line_input_finish(1);
    EXPECT_EQ(fake_screen.line_ends, 1);
}

// ---------------------------------------------------------------- the whole statement

class LineInputStatementTest : public LineInputTest {
protected:
    // Puts keys into the PC keyboard buffer before the statement runs (15 at most wait).
    static void prefill(const std::u32string& keys) {
        for (char32_t k : keys) {
            key_down(static_cast<uint32_t>(k));
            key_up(static_cast<uint32_t>(k));
        }
    }
    // Counts image records in use from slot 2 upward, so a test can compare the count before and
    // after the statement and see whether images it took are given back.
    static int32_t used_slots() {
        int32_t used = 0;
        for (int32_t slot = 2; slot < image_table.slot_count; ++slot) used += image_table.records[slot].in_use;
        return used;
    }
};

TEST_F(LineInputStatementTest, EnterOnAnEmptyLineLeavesZero) {
    int16_t value = 99;
    one_variable(int16_type, &value);
    prefill(U"\r");
    // The second argument 1 gives one line end after Enter; the empty line leaves the variable at
    // 0 rather than the 99 it held.
    line_input(1, 1);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(fake_screen.line_ends, 1);
    EXPECT_EQ(runtime_flags.pending_error.load(), 0);
}

TEST_F(LineInputStatementTest, StartAndFinishPutTheScreenBack) {
    int16_t value = 0;
    one_variable(int16_type, &value);
    ImageRecord& dest = *image_table.dest_record;
    dest.cursor_visible = 0;
    int32_t image = image_new(8, 8, 13, true);
    // A separate source image and a hidden cursor, so the test can show that the statement puts
    // both back as it found them.
    source_set(image);
    int32_t slots = used_slots();
    uint32_t mark = temporary_mark();
    display_state.auto_display = 0;  // nobody composes: it goes straight back to 0

    prefill(U"&HFFFF\r");
    // With the second argument 0, Enter ends the statement without a line end.
    line_input(1, 0);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(fake_screen.line_ends, 0);
    // The cursor is hidden again, the source image is back, and no image records or temporaries
    // are left behind. Automatic display returns to 0.
    EXPECT_EQ(image_table.dest_record->cursor_visible, 0);
    EXPECT_EQ(source_get(), image);
    EXPECT_EQ(used_slots(), slots);
    EXPECT_EQ(temporary_mark(), mark);
    EXPECT_EQ(display_state.auto_display.load(), 0);
}

TEST_F(LineInputStatementTest, DuringInputTheCursorShowsAndTheSourceIsTheDestination) {
    one_variable(string_type, text_);
    image_table.dest_record->cursor_visible = 0;
    ASSERT_TRUE(line_input_start(1));
    EXPECT_EQ(image_table.dest_record->cursor_visible, 1);
    EXPECT_EQ(source_get(), dest_get());
    EXPECT_EQ(display_state.auto_display.load(), 1);
    // Both fields hold values below -1 while input runs.
    EXPECT_LT(line_input_state.copy_before, -1);
    EXPECT_LT(line_input_state.copy_scratch, -1);
    line_input_finish(0);
    // Finishing restores the cursor's earlier hidden state.
    EXPECT_EQ(image_table.dest_record->cursor_visible, 0);
}

TEST_F(LineInputStatementTest, BadCallsRaiseIllegalFunctionCall) {
    int16_t value = 0;
    one_variable(int16_type, &value);
    // Every malformed call here raises error 5: a variable count of 0, a 24-bit width, a float of
    // width 16, and a null target. exchange(0) reads the error and clears it for the next call.
    line_input(0, 0);
    EXPECT_EQ(runtime_flags.pending_error.exchange(0), 5);
    one_variable(24, &value);  // no 24-bit integers
    line_input(1, 0);
    EXPECT_EQ(runtime_flags.pending_error.exchange(0), 5);
    one_variable(input_type_float | 16, &value);
    line_input(1, 0);
    EXPECT_EQ(runtime_flags.pending_error.exchange(0), 5);
    one_variable(int16_type, nullptr);
    line_input(1, 0);
    EXPECT_EQ(runtime_flags.pending_error.exchange(0), 5);
    // A pending error: nothing at all happens.
    one_variable(int16_type, &value);
    value = 3;
    // With an error already pending the statement returns at once, and the variable keeps its 3.
    // TearDown resets the flags afterwards.
    runtime_flags.pending_error = 9;
    line_input(1, 0);
    EXPECT_EQ(value, 3);
}

TEST_F(LineInputStatementTest, ExtendedVariablesAreClearedOnlyInTheirOwnBytes) {
    struct {
        long double variable;
        uint8_t after[16];
    } storage;
    // Filling everything with 0x5A means any byte written past the long double shows up in after.
    std::memset(&storage, 0x5A, sizeof storage);
    // The float flag with width 256 is read back as a long double by stored_value.
    one_variable(input_type_float | 256, &storage.variable);
    prefill(U"1.5\r");
    line_input(1, 0);
    EXPECT_EQ(storage.variable, 1.5L);
    for (uint8_t b : storage.after) EXPECT_EQ(b, 0x5A);
}

// Keys typed by another thread while the statement waits for them.
TEST_F(LineInputStatementTest, KeysFromAnotherThread) {
    int32_t value = 0;
    one_variable(32, &value);
    // The statement blocks waiting for keys while this thread types them 15 ms apart. The x is
    // refused, so the backspace removes the 2 and the 7 follows the 4, giving 47.
    std::thread typist([] {
        for (uint32_t k : {'4', '2', 'x', '\b', '7', '\r'}) {
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
            key_down(k);
            key_up(k);
        }
    });
    line_input(1, 1);
    typist.join();
    EXPECT_EQ(value, 47);
    EXPECT_EQ(fake_screen.shown, "47");
}

TEST_F(LineInputStatementTest, AnExitRequestEndsTheStatementAtOnce) {
    int16_t value = 0;
    one_variable(int16_type, &value);
    int32_t slots = used_slots();
    std::thread closer([] {
        key_down('5');
        key_up('5');
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // As the exit sequence does: the request, then the waiting statement woken.
        runtime_flags.exit_requested = 1;
        wake_key_waiters();
    });
    auto begun = std::chrono::steady_clock::now();
    // The 5 is typed first, so the statement is already under way when the exit request and the
    // wake arrive.
    line_input(1, 1);
    auto took = std::chrono::steady_clock::now() - begun;
    closer.join();
    // The bound only checks that the statement did not keep waiting after the request.
    EXPECT_LT(took, std::chrono::seconds(1));
    // The 5 was stored as it was accepted, before the request arrived; with no finish, no line end
    // is written and the image records come back.
    EXPECT_EQ(value, 5);
    EXPECT_EQ(fake_screen.line_ends, 0);  // the screen is left as it is
    EXPECT_EQ(used_slots(), slots);
}

// Automatic display off before the statement: it goes back off only after one more
// composition has shown the finished line.
TEST_F(LineInputStatementTest, AutomaticDisplayIsRestoredThroughAComposition) {
    display_state.auto_display = 0;
    // Automatic display is off and a display thread counts as started, so the statement depends on
    // compositions to restore the off state.
    runtime_flags.display_thread_started = 1;
    std::atomic<bool> stop{false};
    std::atomic<int> compositions_seen_on{0};
    std::atomic<int> switched_off{0};
    // A stand-in composer: counts passes with display on, and completes a switch-off.
    std::thread composer([&] {
        // State 1 is counted as a composition with display on. State -1 is taken as a pending
        // switch-off, which this loop completes by storing 0.
        while (!stop) {
            int32_t state = display_state.auto_display.load();
            if (state == 1) ++compositions_seen_on;
            if (state == -1) {
                ++switched_off;
                display_state.auto_display = 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    one_variable(string_type, text_);
    std::thread typist([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        key_down('\r');
        key_up('\r');
    });
    line_input(1, 0);
    EXPECT_EQ(display_state.auto_display.load(), 0);
    // Exactly one switch-off passed through -1, and the statement returned only once it had been
    // completed back to 0.
    EXPECT_EQ(switched_off.load(), 1);
    EXPECT_GT(compositions_seen_on.load(), 0);
    stop = true;
    composer.join();
    typist.join();
}

// While the window is hidden compositions return without looking at automatic display:
// the statement must not wait for one.
TEST_F(LineInputStatementTest, AHiddenWindowDoesNotHoldTheStatement) {
    display_state.auto_display = 0;
    // With the window hidden, the statement must not depend on any composition, and no composer
    // thread runs here.
    display_state.window_hidden = 1;
    runtime_flags.display_thread_started = 1;
    one_variable(string_type, text_);
    prefill(U"\r");
    std::atomic<bool> done{false};
    std::thread program([&] {
        line_input(1, 0);
        done = true;
    });
    auto begun = std::chrono::steady_clock::now();
    // Polls for up to one second instead of joining, so a statement that never returns cannot hang
    // the test.
    while (!done && std::chrono::steady_clock::now() - begun < std::chrono::seconds(1)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    bool finished_in_time = done;
    // Sets the exit request so that a statement still waiting would end and the join would return.
    runtime_flags.exit_requested = 1;  // frees a statement that would wait for ever
    program.join();
    EXPECT_TRUE(finished_in_time);
    EXPECT_EQ(display_state.auto_display.load(), 0);
    // The fixture does not reset window_hidden, so the test clears it itself.
    display_state.window_hidden = 0;
}

// ---------------------------------------------------------------- graphics input cursor

TEST_F(LineInputTest, TheInputCursorBlinksOnlyWhereItShould) {
    struct Case {
        uint16_t mode;
        uint32_t font;
        int64_t ms;
        bool visible;
    } cases[] = {
        {13, 8, 0, true},   {13, 8, 512, true},   {12, 16, 1536, true},
        {32, 16, 0, true},  {32, 16, 511, true},  {32, 16, 512, false}, {32, 16, 1024, true},
        {256, 16, 512, false}, {13, 32, 512, false}, {13, 32, 100, true},
    };
    // In this table, mode 13 with font 8 and mode 12 with font 16 are lit at every time tried.
    // Mode 32 with font 16 is lit through 511 ms, dark at 512 and lit again at 1024. Mode 256, and
    // font 32 in mode 13, are dark at 512.
    for (const Case& c : cases) {
        ImageRecord image{};
        image.compat_mode = c.mode;
        image.font = c.font;
        EXPECT_EQ(input_cursor_visible_at(image, c.ms), c.visible) << c.mode << " " << c.font << " " << c.ms;
    }
}

TEST_F(LineInputTest, TheInputCursorIsAnXorOfTheForegroundColour) {
    // An indexed image: the whole 8 x 8 cell at column 2, row 3.
    int32_t indexed = image_new(64, 64, 13, true);
    dest_set(indexed);
    ImageRecord* d = image_table.dest_record;
    std::memset(d->pixels, 0x03, 64 * 64);
    d->fore_colour = 0x0F;
    d->cursor_column = 2;
    d->cursor_row = 3;
    // Column 2, row 3 with 8 x 8 cells starts at x = (2-1)*8 = 8 and y = (3-1)*8 = 16. Each pixel
    // there becomes 0x03 ^ 0x0F = 0x0C.
    input_cursor_draw();
    // A second draw while the cursor is already drawn must not XOR the cell again, which would
    // turn it back to 0x03.
    input_cursor_draw();  // drawn once only
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            bool inside = x >= 8 && x < 16 && y >= 16 && y < 24;
            ASSERT_EQ(d->pixels[y * 64 + x], inside ? 0x0C : 0x03) << x << "," << y;
        }
    }
    // Removing the cursor XORs the cell once more, which puts every pixel back to 0x03.
    input_cursor_remove();
    for (int i = 0; i < 64 * 64; ++i) ASSERT_EQ(d->pixels[i], 0x03);

    // A 32-bit image: one column wide, the font's height, drawn without blending; a
    // cursor partly outside the image is clipped.
    int32_t direct = image_new(20, 20, 32, true);
    dest_set(direct);
    d = image_table.dest_record;
    uint32_t* pixels = reinterpret_cast<uint32_t*>(d->pixels);
    for (int i = 0; i < 400; ++i) pixels[i] = 0x80102030;
    d->fore_colour = 0xFF00FF00;
    d->cursor_column = 3;  // x = 16 with the 8 x 16 font
    d->cursor_row = 2;     // y = 16: rows 16..19 are inside
    // Expected pixels are 0x80102030 ^ 0xFF00FF00 = 0x7F10DF30, alpha byte included, with no
    // blending. Only rows 16 to 19 of the 16-row cursor fall inside the 20-row image.
    input_cursor_draw();
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            bool inside = x == 16 && y >= 16;
            ASSERT_EQ(pixels[y * 20 + x], inside ? 0x7F10DF30u : 0x80102030u) << x << "," << y;
        }
    }
    input_cursor_remove();
    for (int i = 0; i < 400; ++i) ASSERT_EQ(pixels[i], 0x80102030u);

    // Text images show the display cursor instead.
    dest_set(0);
    input_cursor_draw();
    // With a text destination no graphics cursor is drawn, so cursor_slot stays 0.
    EXPECT_EQ(line_input_state.cursor_slot, 0);
}

// ---------------------------------------------------------------- reliability

// The value a variable of the type must hold for an accepted line of one field.
long double reference_value(std::string field, uint32_t type) {
    // An empty field or a lone minus sign holds 0.
    if (field.empty() || field == "-") return 0;
    if (field[0] == '&') {
        // A prefix with no digits after it, such as "&H", holds 0.
        if (field.size() < 3) return 0;
        // ORing with 0x20 lowercases the letter. h gives base 16, o gives base 8, and any other
        // letter gives base 2.
        int base = (field[1] | 0x20) == 'h' ? 16 : (field[1] | 0x20) == 'o' ? 8 : 2;
        uint64_t v = std::strtoull(field.c_str() + 2, nullptr, base);
        // For float types, the prefixed bits are read as a signed 64-bit integer and converted.
        if (type & input_type_float) return static_cast<long double>(static_cast<int64_t>(v));
        uint32_t bits = type & 0x1FF;
        if (bits < 64) v &= (uint64_t{1} << bits) - 1;
        // The value is masked to the width and sign-extended when the top bit is set. For 16 bits,
        // &HFFFF is 65535; bit 15 is set, so it becomes 65535 - 65536 = -1.
        if (!(type & input_type_unsigned) && bits < 64 && (v >> (bits - 1)) & 1) {
            return static_cast<long double>(static_cast<int64_t>(v) - (int64_t{1} << bits));
        }
        return (type & input_type_unsigned) ? static_cast<long double>(v)
                                            : static_cast<long double>(static_cast<int64_t>(v));
    }
    if (type & input_type_float) {
        for (char& c : field) {
            // A D exponent is rewritten as e so that strtof and strtod accept it.
            if (c == 'd' || c == 'D') c = 'e';
        }
        // strtof rounds to float precision, so the comparison with a stored float can be exact.
        if ((type & 0x1FF) == 32) return std::strtof(field.c_str(), nullptr);
        return std::strtod(field.c_str(), nullptr);
    }
    if (type & input_type_unsigned) return static_cast<long double>(std::strtoull(field.c_str(), nullptr, 10));
    return static_cast<long double>(std::strtoll(field.c_str(), nullptr, 10));
}

long double stored_value(const void* target, uint32_t type) {
    // Reads the variable back at its own width. Floats are read as float, double or long double;
    // integers use 8, 16, 32 or 64 bits, and 64 is the default.
    uint32_t bits = type & 0x1FF;
    if (type & input_type_float) {
        if (bits == 32) return *static_cast<const float*>(target);
        if (bits == 64) return *static_cast<const double*>(target);
        return *static_cast<const long double*>(target);
    }
    bool u = type & input_type_unsigned;
    switch (bits) {
    case 8: return u ? *static_cast<const uint8_t*>(target) : *static_cast<const int8_t*>(target);
    case 16: return u ? *static_cast<const uint16_t*>(target) : *static_cast<const int16_t*>(target);
    case 32:
        return u ? static_cast<long double>(*static_cast<const uint32_t*>(target))
                 : static_cast<long double>(*static_cast<const int32_t*>(target));
    default:
        return u ? static_cast<long double>(*static_cast<const uint64_t*>(target))
                 : static_cast<long double>(*static_cast<const int64_t*>(target));
    }
}

// Random key events of every kind into key_down/key_up while the statement's key actions
// read into each numeric type in turn. After every key the variable holds the value of
// the accepted line and the screen shows exactly that line.
TEST_F(LineInputTest, RandomKeysNeverBreakTheLine) {
    constexpr uint32_t u = input_type_unsigned, f = input_type_float;
    const uint32_t types[] = {8, 8 | u, 16, 16 | u, 32, 32 | u, 64, 64 | u, f | 32, f | 64, f | 256};
    // Keys that mostly build valid numeric fields: digits, signs, exponent letters, base prefixes,
    // hex digits, plus comma, quote, space, backspace and tab.
    const std::string likely = "0123456789-+.eEdD&hHoObBaAfF,\" \b\t";
    const uint32_t others[] = {0x4800, 0x4B00, 0x5300, 0x3B00, 0x3E00, 27, 7, 10, 1, 100303, 100304, 100305,
                               100306, 100307, 100308, 100300, 100301, 100302, 200012, 200000, 100261};

    // A fixed seed makes every run send the same sequence of events.
    uint64_t seed = 0x9E3779B97F4A7C15ULL;
    // An xorshift64 step with shifts 13, 7 and 17; the result is reduced modulo n.
    auto next = [&seed](uint32_t n) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return static_cast<uint32_t>(seed % n);
    };
    // Sixteen aligned bytes are enough for the widest type, the long double.
    alignas(16) uint8_t variable[16];
    size_t type_index = 0;
    auto begin_call = [&] {
        one_variable(types[type_index], variable);
        fake_screen = FakeScreen{};
        ASSERT_TRUE(line_input_start(1));
    };
    begin_call();
    auto started = std::chrono::steady_clock::now();
    std::vector<uint32_t> held;
    for (int event = 0; event < 100000; ++event) {
        uint32_t code;
        // Out of 100 picks: 70 choose a likely key, 15 a printable character from 32 to 126, 3 a
        // byte from 128 to 255, and 12 one of the other codes.
        uint32_t pick = next(100);
        if (pick < 70) code = static_cast<uint8_t>(likely[next(static_cast<uint32_t>(likely.size()))]);
        else if (pick < 85) code = 32 + next(95);
        else if (pick < 88) code = 128 + next(128);
        else code = others[next(static_cast<uint32_t>(std::size(others)))];
        // Modifiers and locks stay down for a while; everything else is a press and a release.
        if (code >= 100000 && next(2) == 0) {
            // A code of 100000 or more is held down half the time and released later, in reverse
            // order.
            key_down(code);
            held.push_back(code);
        } else if (!held.empty() && next(4) == 0) {
            key_up(held.back());
            held.pop_back();
        } else {
            key_down(code);
            key_up(code);
        }
        // Both flags are cleared after every event, so key handling always starts with neither
        // flag set, whatever the last keys did.
        runtime_flags.suspended = 0;
        runtime_flags.stop_requested = 0;
        bool enter = act_on_waiting_keys();
        ASSERT_EQ(runtime_flags.pending_error.load(), 0);
        // After every event the fake screen must match the kept line exactly.
        ASSERT_EQ(fake_screen.shown, line()) << "event " << event;
        int32_t index = 0;
        std::string field;
        // Takes the field being typed from the accepted line; with one variable, this is the field
        // the value must match.
        ASSERT_TRUE(split_last_field(line(), false, 1, index, field));
        long double expected = reference_value(field, types[type_index]);
        long double got = stored_value(variable, types[type_index]);
        // NaN never equals itself, so two NaNs are counted as a match.
        ASSERT_TRUE(got == expected || (std::isnan(static_cast<double>(got)) && std::isnan(static_cast<double>(expected))))
            << "type " << types[type_index] << " line '" << line() << "' got " << static_cast<double>(got)
            << " expected " << static_cast<double>(expected);
        // Enter, or enough keys, moves on to the next type.
        if (enter || event % 2000 == 1999) {
            line_input_finish(0);
            type_index = (type_index + 1) % std::size(types);
            begin_call();
        }
    }
    line_input_finish(0);
    // Releases any keys still held down.
    for (uint32_t code : held) key_up(code);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

}  // namespace
