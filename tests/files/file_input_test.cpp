// INPUT #: numbers and strings read from the fields of files, their separators, line ends
// and Ctrl-Z, the errors, text written by PRINT # and WRITE # read back, a serial port's
// put-back character.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files_fixture.h"
#include "runtime/core/errors.h"
#include "runtime/files/file_input.h"
#include "runtime/strings/data_reader.h"
#include "runtime/strings/number_token.h"

namespace {

// Chooses the routine perform calls: the 64-bit signed or unsigned reader, input_file_number with
// a type code for the 16-bit, single and double targets, or the string reader.
enum class Read { int64, uint64, int16, single, double_value, string };

// One INPUT # item: what it reads into, what it gives and the error it raises.
struct Step {
    Read read;
    // Expected numeric result, compared exactly; it is not checked for string steps.
    long double value;
    // Expected text, compared only for Read::string.
    const char* text;
    // The error the read must leave pending. For a successful step, take_error must equal
    // error_number(ErrorCode::none).
    ErrorCode error;
};
Step integer(long double v) { return {Read::int64, v, "", ErrorCode::none}; }
Step number(long double v) { return {Read::double_value, v, "", ErrorCode::none}; }
Step word(const char* t) { return {Read::string, 0, t, ErrorCode::none}; }
// A failing step still checks its result: value 0 and text "". A failed number read must therefore
// return 0, and a failed string read must leave its destination empty.
Step fails(Read read, ErrorCode error) { return {read, 0, "", error}; }

// The bytes of one file and the items read from it in order through #1; what labels every failure.
struct ReadCase {
    const char* what;
    std::string content;
    std::vector<Step> steps;
};

class FileInput : public FilesTest {
protected:
    // Performs one step on #1, checking its value and error.
    void perform(const Step& step, const std::string& what, size_t k) {
        // got stays 0 for string steps, where only text is compared.
        long double got = 0;
        std::string text;
        switch (step.read) {
        case Read::int64: got = static_cast<long double>(input_file_int64(1)); break;
        case Read::uint64: got = static_cast<long double>(input_file_uint64(1)); break;
        // 16 is the type code for a 16-bit integer. The float codes join number_type_float with
        // the width, 32 for single and 64 for double.
        case Read::int16: got = input_file_number(1, 16); break;
        case Read::single: got = input_file_number(1, number_type_float | 32); break;
        case Read::double_value: got = input_file_number(1, number_type_float | 64); break;
        case Read::string: {
            // The destination starts as "old". A step expecting "" therefore proves the read
            // replaced the contents rather than leaving them.
            BasicString* s = variable("old");
            input_file_string(1, s);
            text = text_of(s);
            string_free(s);
            break;
        }
        }
        // The trace is set after the read, so it labels only the checks below; items are counted
        // from 1.
        SCOPED_TRACE(what + ", item " + std::to_string(k + 1));
        // take_error also clears the error. A left-over pending error would make the next read do
        // nothing, as FileChecksAndPendingErrors shows.
        EXPECT_EQ(take_error(), error_number(step.error));
        if (step.read == Read::string) {
            EXPECT_EQ(text, step.text);
        } else {
            // The comparison is exact, so for example 1.5E3 must come out as exactly 1500.
            EXPECT_EQ(got, step.value);
        }
    }
    // Number 1 is closed after each case so the next case can open it again; opening a number that
    // is already open raises file_already_open.
    void run(const ReadCase& c) {
        write_file("in", c.content);
        open("in", file_mode_input, 1);
        // Stops the test before any reads are made through a number that failed to open.
        ASSERT_EQ(take_error(), 0) << c.what;
        for (size_t k = 0; k < c.steps.size(); ++k) perform(c.steps[k], c.what, k);
        file_close(1, true);
    }
};

// Each number field ends at a comma or a line end. In "  42 , abc\r\n7", the blanks around 42 are
// skipped, "abc" is read as a string, and 7 is read before the end of the file.
TEST_F(FileInput, NumberFieldsAndTheirSeparators) {
    // Reading past the last field raises this error instead of returning a value.
    const ErrorCode past_end = ErrorCode::input_past_end_of_file;
    // In "5%,1.5.3,8", the % ends 5 and a second point ends 1.5; the rest up to the comma is
    // skipped. LF CR counts as a single line end, so "1\n\r2" gives no empty field, while
    // "\r\n\r\n" gives a 0. &HFF, &o17 and &B101 give 255, 15 and 5; a prefix with no digits gives
    // 0. Into a 64-bit integer, 2.5 and -2.5 round to 3 and -3. "\x1A" and "7" are separate
    // literals so the 7 is not taken into the hex escape. The 7 after Ctrl-Z is never read.
    const ReadCase cases[] = {
        {"number, string, number", "  42 , abc\r\n7",
         {integer(42), word("abc"), integer(7), fails(Read::int64, past_end)}},
        {"blanks separate numbers", "1 2\r\n", {integer(1), integer(2), fails(Read::int64, past_end)}},
        {"characters after a number are skipped", "12abc,5", {integer(12), integer(5)}},
        {"a suffix and a second point end the number", "5%,1.5.3,8", {number(5), number(1.5), integer(8)}},
        {"blanks then a line end", "3   \r\n4", {integer(3), integer(4)}},
        {"blanks then a comma", "3   ,4", {integer(3), integer(4)}},
        {"LF CR is one line end", "1\n\r2\r3\n4", {integer(1), integer(2), integer(3), integer(4)}},
        {"an empty line reads as zero", "5\r\n\r\n7", {integer(5), integer(0), integer(7)}},
        {"an empty field reads as zero", "1,,2", {integer(1), integer(0), integer(2)}},
        {"prefixed numbers", "&HFF,&o17,&B101,&x,&h", {integer(255), integer(15), integer(5), integer(0), integer(0)}},
        {"exponents and fractions", "1.5E3\n-2.5d1\r\n.25,-0.0", {number(1500), number(-25), number(0.25), number(0)}},
        {"a fraction rounds away from zero into integers", "2.5,-2.5,0.4", {integer(3), integer(-3), integer(0)}},
        {"Ctrl-Z ends the file", "5\x1A" "7", {integer(5), fails(Read::int64, past_end), fails(Read::string, past_end)}},
        {"a file that starts with Ctrl-Z", "\x1A" "5", {fails(Read::double_value, past_end)}},
        {"only blanks", "   ", {fails(Read::int64, past_end)}},
        {"an empty file", "", {fails(Read::double_value, past_end)}},
    };
    // Each case gets its own file and a fresh open of #1.
    for (const ReadCase& c : cases) run(c);
}

TEST_F(FileInput, TargetsAndOverflow) {
    const ErrorCode overflow = ErrorCode::overflow;
    // This is 301 digits. Its value, 10^300, lies within double range, so the overflow expected
    // below comes from the length of the field and not from its size.
    const std::string too_many = "1" + std::string(300, '0');
    // The largest int64 reads and one more overflows. For uint64, -1 overflows but -0.4 rounds to
    // 0 and is accepted. A 16-bit read takes &HFFFF as the bit pattern -1, while decimal 65535
    // overflows. Unlike the 64-bit read, 2.5 and 3.5 become 2 and 4 here, and 32767.5 overflows.
    // 1E39 is beyond single range, and 1E-400 reads as 0 with no error.
    const ReadCase cases[] = {
        {"the largest and most negative 64-bit integers", "9223372036854775807,-9223372036854775808,9223372036854775808",
         {integer(9223372036854775807.0L), integer(-9223372036854775808.0L), fails(Read::int64, overflow)}},
        {"unsigned", "18446744073709551615,-1,-0.4,18446744073709551616",
         {{Read::uint64, 18446744073709551615.0L, "", ErrorCode::none}, fails(Read::uint64, overflow),
          {Read::uint64, 0, "", ErrorCode::none}, fails(Read::uint64, overflow)}},
        {"16-bit integers", "&HFFFF,65535,2.5,3.5,-32768,32767.5",
         {{Read::int16, -1, "", ErrorCode::none}, fails(Read::int16, overflow), {Read::int16, 2, "", ErrorCode::none},
          {Read::int16, 4, "", ErrorCode::none}, {Read::int16, -32768, "", ErrorCode::none},
          fails(Read::int16, overflow)}},
        {"single precision", "3.4E38,1E39", {{Read::single, 3.4E38f, "", ErrorCode::none}, fails(Read::single, overflow)}},
        {"double precision", "1.7976931348623157E308,1.7976931348623158E308,1E-400",
         {number(1.7976931348623157E308), fails(Read::double_value, overflow), number(0)}},
        // The field is read to its end all the same, so the next one is the next field.
        {"too many digits", too_many + ",7", {fails(Read::double_value, overflow), integer(7)}},
        {"too many exponent digits", "1E0000001234567890123456789 8", {fails(Read::double_value, overflow), integer(8)}},
    };
    // Each case gets its own file.
    for (const ReadCase& c : cases) run(c);
}

// A quoted field keeps commas and line ends, and anything after its closing quote up to the
// separator is dropped. Blanks and tabs around an unquoted field are removed. An unquoted field
// keeps a quote as a plain character. In "a,,b\n\rc", the empty field gives "" but LF CR gives no
// extra field before c.
TEST_F(FileInput, StringFields) {
    const ReadCase cases[] = {
        {"quoted fields keep commas, junk after the quote is dropped", "\"a, b\"  junk,next\r\n",
         {word("a, b"), word("next")}},
        {"blanks and tabs around an unquoted field", " \t padded  \t,x", {word("padded"), word("x")}},
        {"a quoted field holds line ends", "\"multi\r\nline\"\r\nz", {word("multi\r\nline"), word("z")}},
        {"an unclosed quote runs to the end", "\"unclosed", {word("unclosed"), fails(Read::string, ErrorCode::input_past_end_of_file)}},
        {"empty fields", "a,,b\n\rc", {word("a"), word(""), word("b"), word("c")}},
        {"a quote inside a field is a character", "say \"hi\",x", {word("say \"hi\""), word("x")}},
        {"strings and numbers mixed", "\"Smith, J.\",42,-3.5\r\n", {word("Smith, J."), integer(42), number(-3.5)}},
    };
    // Each case gets its own file.
    for (const ReadCase& c : cases) run(c);

    // At the end of the file the destination is emptied.
    write_file("empty", "");
    open("empty", file_mode_input, 1);
    BasicString* s = variable("old");
    // Reading past the end empties the destination, unlike the mode errors in
    // FileChecksAndPendingErrors, which leave it as it was.
    input_file_string(1, s);
    EXPECT_EQ(take_error(), error_number(ErrorCode::input_past_end_of_file));
    EXPECT_EQ(text_of(s), "");
    string_free(s);
}

// WRITE # quotes a string item when its third argument is true and ends the line when its fourth
// is; the file holds "\"Smith, J.\",42,-3.5\r\n".
TEST_F(FileInput, WhatPrintAndWriteWroteReadsBack) {
    open("data", file_mode_output, 1);
    file_write_item(1, text("Smith, J."), true, false);
    file_write_item(1, text("42"), false, false);
    file_write_item(1, text("-3.5"), false, true);
    // PRINT # of numbers: their text with the sign's blank and a blank after.
    file_print(1, text(" 7 "), 0, 1, 0);
    // The blanks PRINT # wrote around 7 and -8 separate the two numbers for INPUT #.
    file_print(1, text("-8 "), 0, 0, 1);
    file_print(1, text("last line"), 0, 0, 1);
    file_close(1, true);
    ASSERT_EQ(take_error(), 0);

    open("data", file_mode_input, 1);
    BasicString* s = variable();
    input_file_string(1, s);
    EXPECT_EQ(text_of(s), "Smith, J.");
    EXPECT_EQ(input_file_int64(1), 42);
    EXPECT_EQ(input_file_number(1, number_type_float | 64), -3.5L);
    EXPECT_EQ(input_file_int64(1), 7);
    EXPECT_EQ(input_file_int64(1), -8);
    input_file_string(1, s);
    EXPECT_EQ(text_of(s), "last line");
    // EOF is already -1 after the last field, even though "last line" ends the file with no line
    // end of its own.
    EXPECT_EQ(file_eof(1), -1);
    // None of the reads above left an error pending.
    EXPECT_EQ(take_error(), 0);
    string_free(s);
}

TEST_F(FileInput, FileChecksAndPendingErrors) {
    write_file("f", "1");
    BasicString* s = variable("kept");
    // One way #1 can be unusable for input, and the error every input routine must raise for it.
    struct Check {
        const char* what;
        int32_t mode;
        int32_t access;
        ErrorCode error;
    };
    const Check checks[] = {
        {"not open", 0, 0, ErrorCode::bad_file_name_or_number},
        {"output", file_mode_output, file_access_none, ErrorCode::bad_file_mode},
        {"random", file_mode_random, file_access_none, ErrorCode::bad_file_mode},
        {"binary", file_mode_binary, file_access_none, ErrorCode::bad_file_mode},
        {"input without read access", file_mode_input, file_access_write, ErrorCode::path_file_access_error},
    };
    for (const Check& c : checks) {
        // Mode 0 opens nothing, so the routines are tried on a number that is not open.
        if (c.mode) open("f", c.mode, 1, 0, false, c.access);
        ASSERT_EQ(take_error(), 0) << c.what;
        // The scanner reports scan_malformed and raises the same error as the readers.
        EXPECT_EQ(scan_file_number(1), scan_malformed) << c.what;
        EXPECT_EQ(take_error(), error_number(c.error)) << c.what;
        EXPECT_EQ(input_file_int64(1), 0) << c.what;
        EXPECT_EQ(take_error(), error_number(c.error)) << c.what;
        input_file_string(1, s);
        EXPECT_EQ(take_error(), error_number(c.error)) << c.what;
        // The string keeps "kept" because a mode error, unlike reading past the end, does not
        // empty the destination.
        EXPECT_EQ(text_of(s), "kept") << c.what;
        // Closing a number that is not open raises nothing, which the next pass's ASSERT confirms.
        file_close(1, true);
    }

    // A pending error leaves the file where it was.
    write_file("f", "5,6");
    open("f", file_mode_input, 1);
    // With an error already pending, the reads below return 0 or leave "kept" as it was, and they
    // consume no bytes.
    raise_error(ErrorCode::overflow);
    EXPECT_EQ(input_file_int64(1), 0);
    input_file_string(1, s);
    EXPECT_EQ(text_of(s), "kept");
    take_error();
    // Once the error is cleared, the first field, 5, is still there to be read.
    EXPECT_EQ(input_file_int64(1), 5);
    string_free(s);
}

TEST_F(FileInput, FieldsAcrossTheReadAheadWindow) {
    // A window of 3 bytes: every field and separator crosses its edges.
    files_state.buffer_size = 3;
    write_file("w", "12345 , \"quoted, long\"   x\r\n-6.25e2\n\r 99");
    open("w", file_mode_input, 1);
    BasicString* s = variable();
    EXPECT_EQ(input_file_int64(1), 12345);
    input_file_string(1, s);
    EXPECT_EQ(text_of(s), "quoted, long");
    // "-6.25e2" has a lower-case exponent letter: -6.25 times 100 is -625.
    EXPECT_EQ(input_file_number(1, number_type_float | 64), -625.0L);
    EXPECT_EQ(input_file_int64(1), 99);
    EXPECT_EQ(file_eof(1), -1);
    EXPECT_EQ(take_error(), 0);
    string_free(s);
}

}  // namespace
