// Numbered files: OPEN and CLOSE with their errors, GET and PUT, variable-length records,
// FIELD, sequential text, INPUT$, SEEK, LOC, LOF, EOF, locks and sharing between two
// numbers, the screen device, a full disk, deleting files.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "files_fixture.h"
#include "runtime/core/errors.h"
#include "runtime/screen/print_tabs.h"
#include "runtime/strings/string_functions.h"

namespace {

// LSET and RSET of the string statements, which write a bound string through.
void lset(BasicString* s, const std::string& value) {
    // string_lset receives a temporary built from the host text.
    string_lset(s, string_from_text(value.data(), static_cast<int32_t>(value.size())));
}
void rset(BasicString* s, const std::string& value) {
    string_rset(s, string_from_text(value.data(), static_cast<int32_t>(value.size())));
}

// A new destination is made for each line and freed after its text is copied.
std::string line_input(int32_t number) {
    BasicString* line = string_new(0, false);
    file_line_input(number, line);
    std::string result = text_of(line);
    string_free(line);
    return result;
}

struct OpenCase {
    const char* what;
    // Absolute names and names beginning with "COM" are used as given.
    std::string name;  // in the test's folder unless absolute
    int32_t mode;
    int32_t number;
    int64_t length;
    bool length_given;
    ErrorCode error;
};

class Files : public FilesTest {};

TEST_F(Files, OpenErrors) {
    write_file("present", "x");
    // Opening this folder as a file is expected to give permission_denied.
    mkdir(path("folder").c_str(), 0777);
    const OpenCase cases[] = {
        {"missing file for input", "absent", file_mode_input, 1, 0, false, ErrorCode::file_not_found},
        {"missing folder", "nowhere/file", file_mode_input, 1, 0, false, ErrorCode::path_not_found},
        {"missing folder for output", "nowhere/file", file_mode_output, 1, 0, false, ErrorCode::path_not_found},
        {"number 0", "present", file_mode_input, 0, 0, false, ErrorCode::bad_file_name_or_number},
        {"negative number", "present", file_mode_input, -3, 0, false, ErrorCode::bad_file_name_or_number},
        {"record length 0", "present", file_mode_random, 1, 0, true, ErrorCode::illegal_function_call},
        {"record length -2", "present", file_mode_random, 1, -2, true, ErrorCode::illegal_function_call},
        {"a folder", "folder", file_mode_input, 1, 0, false, ErrorCode::permission_denied},
        {"a file the system refuses to make", "/sys/varno-test-file", file_mode_output, 1, 0, false,
         ErrorCode::permission_denied},
        {"serial port 0", "COM0:", file_mode_random, 1, 0, false, ErrorCode::bad_file_name},
        {"serial port 256", "COM256:", file_mode_random, 1, 0, false, ErrorCode::bad_file_name},
        {"serial parity", "COM1:9600,X,8,1", file_mode_random, 1, 0, false, ErrorCode::bad_file_name},
        {"serial data bits", "COM1:9600,N,9", file_mode_random, 1, 0, false, ErrorCode::bad_file_name},
        {"serial keyword twice", "COM1:9600,N,8,1,RS,RS", file_mode_random, 1, 0, false, ErrorCode::bad_file_name},
        {"serial time-out too long", "COM1:,,,,DS70000", file_mode_random, 1, 0, false, ErrorCode::bad_file_name},
    };
    for (const OpenCase& c : cases) {
        // An absolute path or serial-port name is passed through; everything else is joined to the
        // test's folder.
        std::string name = c.name[0] == '/' || c.name.rfind("COM", 0) == 0 ? c.name : path(c.name);
        file_open(text(name), c.mode, file_access_none, file_lock_none, c.number, c.length, c.length_given);
        EXPECT_EQ(take_error(), error_number(c.error)) << c.what;
        // No failed OPEN may leave number 1 open, so every case can try number 1 again.
        EXPECT_EQ(file_index_of(1), -1) << c.what;
    }
    // A number that is open cannot be opened again.
    open("present", file_mode_input, 1);
    // The first OPEN succeeded, so the same number cannot be opened a second time.
    open("present", file_mode_input, 1);
    EXPECT_EQ(take_error(), error_number(ErrorCode::file_already_open));
}

TEST_F(Files, ModeLetters) {
    write_file("data", "abc");
    // Letters are accepted in either case and as a whole word such as "Input". Append's "A" yields
    // a record whose mode is file_mode_output.
    const std::pair<const char*, uint8_t> letters[] = {
        {"R", file_mode_random}, {"b", file_mode_binary}, {"Input", file_mode_input},
        {"o", file_mode_output}, {"A", file_mode_output},
    };
    for (const auto& [letter, mode] : letters) {
        file_open_letter(text(letter), 1, text(path("data")), 0, false);
        ASSERT_EQ(take_error(), 0) << letter;
        EXPECT_EQ(files_state.records[static_cast<size_t>(file_index_of(1))].mode, mode) << letter;
        // Each letter's file is closed so the next letter can open number 1 again.
        file_close(1, true);
    }
    // An unknown letter and an empty mode both give bad_file_mode.
    for (const char* bad : {"X", ""}) {
        file_open_letter(text(bad), 1, text(path("data")), 0, false);
        EXPECT_EQ(take_error(), error_number(ErrorCode::bad_file_mode)) << bad;
    }
}

TEST_F(Files, ClosedNumbers) {
    // CLOSE of a number that is not open is silent.
    file_close(7, true);  // nothing
    EXPECT_EQ(take_error(), 0);
    const std::pair<const char*, void (*)()> uses[] = {
        {"LOF", [] { file_lof(7); }},
        {"EOF", [] { file_eof(7); }},
        {"LOC", [] { file_loc(7); }},
        {"SEEK", [] { file_seek(7, 1); }},
        {"PRINT #", [] { file_print(7, nullptr, 0, 0, 1); }},
        {"GET", [] { uint8_t b; file_get(7, 1, &b, 1, true); }},
        {"FIELD", [] { field_begin(7); }},
        {"a number far out", [] { file_eof(2000000000); }},
    };
    for (const auto& [what, use] : uses) {
        use();
        EXPECT_EQ(take_error(), error_number(ErrorCode::bad_file_name_or_number)) << what;
    }
    // Asking about a number far out makes no map of that size.
    EXPECT_LT(files_state.number_map.size(), 100000u);
    // Nothing is open, so the lowest free number is 1.
    EXPECT_EQ(file_free_number(), 1);
}

TEST_F(Files, OutputTruncatesAppendAddsInputReads) {
    write_file("t", "old contents");
    open("t", file_mode_output, 1);
    file_print(1, text("new"), 0, 0, 1);
    file_close(1, true);
    // OUTPUT emptied "old contents"; PRINT # ends the line with CR LF.
    EXPECT_EQ(read_file("t"), "new\r\n");
    open("t", file_mode_append, 1);
    // APPEND positions after the 5 bytes already there; positions count from 1, so it reports 6.
    EXPECT_EQ(file_seek_position(1), 6);
    file_print(1, text("more"), 0, 0, 1);
    file_close(1, true);
    EXPECT_EQ(read_file("t"), "new\r\nmore\r\n");
    open("t", file_mode_input, 1);
    EXPECT_EQ(line_input(1), "new");
    EXPECT_EQ(line_input(1), "more");
    EXPECT_EQ(file_eof(1), -1);
    line_input(1);
    EXPECT_EQ(take_error(), error_number(ErrorCode::input_past_end_of_file));
    // The second take_error finds nothing, so the error was raised once and then cleared.
    EXPECT_EQ(take_error(), 0);
}

TEST_F(Files, RandomRecordsAndPositions) {
    open("r", file_mode_random, 1);
    // A random file opened without a length gets 128-byte records.
    EXPECT_EQ(files_state.records[static_cast<size_t>(file_index_of(1))].record_length, 128);
    file_close(1, true);

    open("r32", file_mode_random, 1, 32, true);
    const char ten[] = "0123456789";
    // Record 3 of 32-byte records starts at byte offset 64, so LOF is 64 + 10 = 74, and the 64
    // bytes before it read as zeros.
    file_put(1, 3, ten, 10, true);
    EXPECT_EQ(take_error(), 0);
    EXPECT_EQ(file_loc(1), 3);         // the position is the start of record 4
    EXPECT_EQ(file_seek_position(1), 4);
    EXPECT_EQ(file_lof(1), 74);
    std::string bytes = read_file("r32");
    EXPECT_EQ(bytes.substr(64), "0123456789");
    EXPECT_EQ(bytes.substr(0, 64), std::string(64, '\0'));

    // Errors of PUT and GET on a random file.
    char big[33] = {};
    // 33 bytes do not fit a 32-byte record. Record 0 is a bad record number, and a negative byte
    // count is an illegal call.
    file_put(1, 1, big, 33, true);
    EXPECT_EQ(take_error(), error_number(ErrorCode::bad_record_length));
    file_put(1, 0, ten, 10, true);
    EXPECT_EQ(take_error(), error_number(ErrorCode::bad_record_number));
    file_put(1, 1, ten, -1, true);
    EXPECT_EQ(take_error(), error_number(ErrorCode::illegal_function_call));
    file_close(1, true);

    // PUT and GET on sequential files are the wrong mode.
    open("r32", file_mode_input, 1);
    char b;
    // GET and PUT on a sequential file raise bad_file_mode.
    file_get(1, 1, &b, 1, true);
    EXPECT_EQ(take_error(), error_number(ErrorCode::bad_file_mode));
}

TEST_F(Files, BinaryGetPastTheEndZeroesAndSetsEof) {
    write_file("b", "abc");
    open("b", file_mode_binary, 1);
    char view[6];
    std::memset(view, 'x', sizeof view);
    EXPECT_EQ(file_eof(1), 0);
    // Bytes 2 and 3 are "bc"; the four bytes past the end of the 3-byte file come back as zeros,
    // with no error but with EOF set.
    file_get(1, 2, view, 6, true);
    EXPECT_EQ(take_error(), 0);
    EXPECT_EQ(std::string(view, 6), std::string("bc\0\0\0\0", 6));
    EXPECT_EQ(file_eof(1), -1);
    // LOC stays at 3, the file's last byte, not where the 6-byte read would have ended.
    EXPECT_EQ(file_loc(1), 3);
    // SEEK back into the file clears EOF.
    file_seek(1, 1);
    EXPECT_EQ(file_eof(1), 0);
    // With its last argument false, PUT ignores the 0 and writes at the position SEEK set.
    file_put(1, 0, "Z", 1, false);
    EXPECT_EQ(read_file("b"), "Zbc");
}

TEST_F(Files, VariableLengthStringRecords) {
    struct Case {
        int64_t record_length;
        int32_t length;
        std::string prefix;
    };
    // Each record length is exactly the prefix plus the characters, or more: 32769 = 32767 + 2,
    // and 32776 = 32768 + 8. So 32767 characters take a 2-byte prefix, while 32768 and 40000 take
    // an 8-byte one.
    const Case cases[] = {
        {16, 5, std::string("\x05\x00", 2)},
        {32769, 32767, std::string("\xFF\x7F", 2)},
        {32776, 32768, std::string("\x00\x80\x01\x00\x00\x00\x00\x00", 8)},
        {40008, 40000, std::string("\x40\x9C\x01\x00\x00\x00\x00\x00", 8)},
    };
    for (const Case& c : cases) {
        std::string chars(static_cast<size_t>(c.length), 'q');
        chars[0] = 'A';
        chars.back() = 'Z';
        open("v", file_mode_random, 1, c.record_length, true);
        file_put_string(1, 2, text(chars), true);
        ASSERT_EQ(take_error(), 0) << c.length;
        file_close(1, true);
        // Record 2 starts at byte record_length, so its prefix is found there.
        EXPECT_EQ(read_file("v").substr(static_cast<size_t>(c.record_length), c.prefix.size()), c.prefix) << c.length;

        open("v", file_mode_random, 1, c.record_length, true);
        BasicString* back = variable();
        file_get_string(1, 2, back, true);
        EXPECT_EQ(take_error(), 0) << c.length;
        EXPECT_EQ(text_of(back), chars) << c.length;
        // One byte too long for the record.
        file_put_string(1, 1, text(chars + std::string(c.record_length - c.length - c.prefix.size() + 1, 'x')), true);
        EXPECT_EQ(take_error(), error_number(ErrorCode::bad_record_length)) << c.length;
        file_close(1, true);
        // Deleted so each case starts from a file with no earlier records.
        unlink(path("v").c_str());
    }
}

TEST_F(Files, VariableLengthStringErrors) {
    // A prefix that claims more than the record holds leaves the position at the record.
    std::string record = std::string("\x10\x00", 2) + "abc" + std::string(3, '\0');
    write_file("bad", record);
    open("bad", file_mode_random, 1, 8, true);
    BasicString* s = variable("keep");
    file_get_string(1, 1, s, true);
    EXPECT_EQ(take_error(), error_number(ErrorCode::bad_record_length));
    // The failed GET leaves the position at record 1.
    EXPECT_EQ(file_seek_position(1), 1);
    file_close(1, true);
    // An 8-byte prefix needs a record of more than 7 bytes.
    write_file("bad", std::string("\x01\x80\0\0\0\0\0", 7));
    open("bad", file_mode_random, 1, 7, true);
    file_get_string(1, 1, s, true);
    EXPECT_EQ(take_error(), error_number(ErrorCode::bad_record_length));
    file_close(1, true);
    // Records of 1 byte cannot hold a prefix; a record past the end reads as empty.
    open("bad", file_mode_random, 1, 1, true);
    file_get_string(1, 1, s, true);
    EXPECT_EQ(take_error(), error_number(ErrorCode::bad_record_length));
    file_close(1, true);
    open("bad", file_mode_random, 1, 7, true);
    // Record 9 of a 7-byte file is past its end and reads as an empty string, replacing "keep",
    // with no error.
    file_get_string(1, 9, s, true);
    EXPECT_EQ(take_error(), 0);
    EXPECT_EQ(text_of(s), "");
    // On a binary file the string's own length is read.
    file_close(1, true);
    write_file("bin", "hello world");
    open("bin", file_mode_binary, 1);
    BasicString* five = variable("12345");
    // The destination's 5 characters set the length read, so position 7 of "hello world" gives
    // "world".
    file_get_string(1, 7, five, true);
    EXPECT_EQ(text_of(five), "world");
}

TEST_F(Files, FieldRecordsWrittenAndReadBackAfterReopening) {
    open("people", file_mode_random, 1, 30, true);
    BasicString* name = variable();
    BasicString* phone = variable();
    // The two fields cover all 30 bytes of the record, and each bound string takes its field's
    // width straight away.
    field_begin(1);
    field_item(20, name);
    field_item(10, phone);
    ASSERT_EQ(take_error(), 0);
    EXPECT_EQ(name->length, 20);
    EXPECT_EQ(phone->length, 10);
    const std::pair<std::string, std::string> people[] = {{"Ada", "555-1234"}, {"Grace Hopper", "555-9876"}};
    for (size_t i = 0; i < 2; ++i) {
        // LSET pads with blanks to the field's width, which is what reaches the file at PUT.
        lset(name, people[i].first);
        lset(phone, people[i].second);
        field_put(1, static_cast<int64_t>(i) + 1, true);
    }
    ASSERT_EQ(take_error(), 0);
    file_close(1, true);
    EXPECT_EQ(read_file("people").substr(30, 30), "Grace Hopper        555-9876  ");

    // The old bindings belonged to the closed file: LSET no longer writes through.
    open("people", file_mode_random, 2, 30, true);
    lset(name, "Nobody");
    EXPECT_EQ(name->field_binding, nullptr);
    BasicString* name2 = variable();
    BasicString* phone2 = variable();
    field_begin(2);
    field_item(20, name2);
    field_item(10, phone2);
    // GET fills every string bound to #2 from record 2.
    field_get(2, 2, true);
    EXPECT_EQ(text_of(name2), "Grace Hopper        ");
    EXPECT_EQ(text_of(phone2), "555-9876  ");
    field_get(2, 1, true);
    EXPECT_EQ(text_of(name2), "Ada                 ");
    // RSET writes through as LSET does.
    rset(phone2, "555-42");
    field_put(2, 1, true);
    // name2 still holds "Ada" from the GET of record 1, so only the phone part changes.
    EXPECT_EQ(read_file("people").substr(0, 30), "Ada" + std::string(17, ' ') + "    555-42");
    // A bound string that is freed leaves the file's list: a string made after it (in
    // the descriptor it left, when the store gives that one again) is an ordinary string
    // that the next GET does not touch.
    string_free(phone2);
    // Only name2 remains bound to #2.
    EXPECT_EQ(files_state.records[static_cast<size_t>(file_index_of(2))].field_strings.size(), 1u);
    BasicString* after = variable("unbound");
    field_get(2, 2, true);
    EXPECT_EQ(text_of(after), "unbound");
    EXPECT_EQ(after->field_binding, nullptr);
    lset(name2, "Edsger");
    // The freed field's bytes still hold "555-9876  " from the GET of record 2, so record 3 gets
    // them alongside "Edsger".
    field_put(2, 3, true);
    EXPECT_EQ(read_file("people").substr(60), "Edsger              555-9876  ");
}

TEST_F(Files, FieldErrors) {
    open("f", file_mode_random, 1, 10, true);
    BasicString* a = variable();
    BasicString* b = variable();
    field_begin(1);
    field_item(6, a);
    // 6 + 5 = 11 bytes do not fit in a 10-byte record.
    field_item(5, b);  // 6 + 5 > 10
    EXPECT_EQ(take_error(), error_number(ErrorCode::field_overflow));
    field_begin(1);
    field_item(-1, a);
    EXPECT_EQ(take_error(), error_number(ErrorCode::illegal_function_call));
    file_close(1, true);
    // FIELD on a binary file is the wrong mode.
    open("g", file_mode_binary, 1);
    field_begin(1);
    EXPECT_EQ(take_error(), error_number(ErrorCode::bad_file_mode));
}

TEST_F(Files, FieldWiderThanAnyStringIsAnError) {
    // A record of 2^31 + 16 bytes has room for a field no string can hold.
    constexpr int64_t wide = int64_t{1} << 31;
    open("wide", file_mode_random, 1, wide + 16, true);
    ASSERT_EQ(take_error(), 0);
    BasicString* a = variable();
    BasicString* b = variable("before");
    field_begin(1);
    field_item(16, a);
    // 2^31 is one more than the largest int32_t. The item fails, b keeps its text unbound, and a
    // keeps its 16-byte binding.
    field_item(wide, b);
    EXPECT_EQ(take_error(), error_number(ErrorCode::out_of_string_space));
    EXPECT_EQ(a->length, 16);
    EXPECT_EQ(text_of(b), "before");
    EXPECT_EQ(b->field_binding, nullptr);
    file_close(1, true);
}

TEST_F(Files, PrintZonesWriteItemsAndColumns) {
    open("p", file_mode_output, 1);
    file_print(1, text("a"), 0, 1, 0);
    file_print(1, text("b"), 1, 0, 0);
    file_print(1, text("c"), 0, 0, 1);
    file_write_item(1, text("x,y"), true, false);
    file_write_item(1, text("5"), false, true);
    // After "12345678" the column is 9, counted from 1.
    file_print(1, text("12345678"), 0, 0, 0);
    EXPECT_EQ(file_column(1), 9);
    // These make TAB measure file #1's column. It is already 9, past 5, so TAB(5) gives a line end
    // and 4 blanks to reach column 5.
    print_tabs.print_target = 2;
    print_tabs.print_file_number = 1;
    BasicString* tab = tab_function(5);
    EXPECT_EQ(text_of(tab), "\r\n    ");
    file_print(1, tab, 0, 0, 0);
    EXPECT_EQ(file_column(1), 5);
    // The CR in "z\rw" brings the column back to 1, so after w it is 2.
    file_print(1, text("z\rw"), 0, 0, 0);
    EXPECT_EQ(file_column(1), 2);
    file_close(1, true);
    // "a" is padded to column 15, where the next zone starts and "b" is written.
    EXPECT_EQ(read_file("p"), "a             b c\r\n\"x,y\",5\r\n12345678\r\n    z\rw");
}

TEST_F(Files, LineInputLineEndsAndCtrlZ) {
    write_file("l", "one\r\ntwo\n\rthree\rfour\nfive");
    open("l", file_mode_input, 1);
    // CR LF, LF CR, a lone CR and a lone LF each end one line, and "five" ends at the end of the
    // file.
    for (const char* expected : {"one", "two", "three", "four", "five"}) EXPECT_EQ(line_input(1), expected);
    EXPECT_EQ(file_eof(1), -1);
    file_close(1, true);

    write_file("z", std::string("a\r\nb\x1A\r\nhidden", 12));
    open("z", file_mode_input, 1);
    EXPECT_EQ(line_input(1), "a");
    // EOF is still 0 before "b", whose line the Ctrl-Z follows.
    EXPECT_EQ(file_eof(1), 0);
    EXPECT_EQ(line_input(1), "b");
    // The Ctrl-Z ends the file, so nothing after it is read.
    EXPECT_EQ(file_eof(1), -1);
    line_input(1);
    EXPECT_EQ(take_error(), error_number(ErrorCode::input_past_end_of_file));
    file_close(1, true);

    write_file("z0", "\x1A rest");
    open("z0", file_mode_input, 1);
    // A file that begins with Ctrl-Z is at EOF as soon as it is opened.
    EXPECT_EQ(file_eof(1), -1);
    file_close(1, true);

    // Lines longer than the read-ahead window.
    files_state.buffer_size = 7;
    write_file("long", "a long line of text\r\nshort\r\nanother long line");
    open("long", file_mode_input, 1);
    EXPECT_EQ(line_input(1), "a long line of text");
    EXPECT_EQ(line_input(1), "short");
    EXPECT_EQ(line_input(1), "another long line");
    EXPECT_EQ(file_eof(1), -1);
}

TEST_F(Files, LineInputFromBinaryFiles) {
    std::string long_line(1500, 'x');
    write_file("b", "first\r\n" + long_line + "\nlast");
    open("b", file_mode_binary, 1);
    EXPECT_EQ(line_input(1), "first");
    EXPECT_EQ(line_input(1), long_line);
    // "last" is still unread, so EOF stays 0 after the 1500-byte line.
    EXPECT_EQ(file_eof(1), 0);
    EXPECT_EQ(line_input(1), "last");
    EXPECT_EQ(file_eof(1), -1);
    line_input(1);
    EXPECT_EQ(take_error(), error_number(ErrorCode::input_past_end_of_file));
    file_close(1, true);
    // A file ending with its line end is at EOF after its last line.
    write_file("c", "only\n");
    open("c", file_mode_binary, 1);
    EXPECT_EQ(line_input(1), "only");
    EXPECT_EQ(file_eof(1), -1);
    file_close(1, true);
    open("c", file_mode_output, 1);
    line_input(1);
    // LINE INPUT on an output file raises path_file_access_error, not bad_file_mode.
    EXPECT_EQ(take_error(), error_number(ErrorCode::path_file_access_error));
}

TEST_F(Files, InputChars) {
    write_file("i", "hello");
    open("i", file_mode_input, 1);
    // 4 of the 5 bytes leave EOF at 0; reading the fifth sets it.
    EXPECT_EQ(text_of(file_input_chars(4, 1, true)), "hell");
    EXPECT_EQ(file_eof(1), 0);
    EXPECT_EQ(text_of(file_input_chars(1, 1, true)), "o");
    EXPECT_EQ(file_eof(1), -1);
    file_input_chars(1, 1, true);
    EXPECT_EQ(take_error(), error_number(ErrorCode::input_past_end_of_file));
    // A negative count raises bad_file_name_or_number.
    file_input_chars(-1, 1, true);
    EXPECT_EQ(take_error(), error_number(ErrorCode::bad_file_name_or_number));
    file_close(1, true);

    open("i", file_mode_binary, 1);
    // A binary file returns only the 5 bytes it has for a count of 100, with no error.
    EXPECT_EQ(text_of(file_input_chars(100, 1, true)), "hello");
    EXPECT_EQ(file_eof(1), -1);
    EXPECT_EQ(take_error(), 0);
    file_close(1, true);

    open("o", file_mode_output, 1);
    file_input_chars(1, 1, true);
    // On an output file, INPUT$ raises input_past_end_of_file.
    EXPECT_EQ(take_error(), error_number(ErrorCode::input_past_end_of_file));
}

TEST_F(Files, CharacterReaderForInput) {
    write_file("n", "12,x\x1Ay");
    int32_t index = -1;
    open("n", file_mode_input, 3);
    index = file_input_record(3);
    ASSERT_GE(index, 0);
    std::string read;
    // Reading stops at the Ctrl-Z, so "y" is never returned.
    for (int32_t c; (c = file_read_char(index)) >= 0;) read += static_cast<char>(c);
    EXPECT_EQ(read, "12,x");
    EXPECT_EQ(file_eof(3), -1);
    // Puts back the last character read, so the next read returns 'x' again.
    file_unread_char(index);
    EXPECT_EQ(file_read_char(index), 'x');
    file_close(3, true);
    open("n", file_mode_binary, 3);
    // The character reader accepts only an input file; binary gives bad_file_mode and a number
    // that is not open gives bad_file_name_or_number.
    EXPECT_EQ(file_input_record(3), -1);
    EXPECT_EQ(take_error(), error_number(ErrorCode::bad_file_mode));
    EXPECT_EQ(file_input_record(4), -1);
    EXPECT_EQ(take_error(), error_number(ErrorCode::bad_file_name_or_number));
}

TEST_F(Files, WritesAreSeenByOtherNumbersOfTheSameFile) {
    open("shared", file_mode_output, 1);
    file_print(1, text("line one"), 0, 0, 1);
    open("shared", file_mode_input, 2);
    // #2 sees the line #1 has printed while #1 is still open.
    EXPECT_EQ(line_input(2), "line one");
    // 8 characters plus CR LF make 10.
    EXPECT_EQ(file_lof(1), 10);
    // A binary PUT through a third number shows in the second's read-ahead window.
    open("shared", file_mode_binary, 3);
    file_put(3, 1, "LINE", 4, true);
    // The SEEK back to byte 1 makes #2 read what #3 just wrote over the first 4 bytes.
    file_seek(2, 1);
    EXPECT_EQ(line_input(2), "LINE one");
}

TEST_F(Files, LocksAndSharingBetweenTwoNumbers) {
    open("locked", file_mode_random, 1, 16, true);
    open("locked", file_mode_random, 2, 16, true);
    // #1 locks records 1 to 10. A lock with only its first record given covers that one record, so
    // #2 can lock record 11 but not record 5.
    file_lock(1, 1, 10, lock_given_first | lock_given_last);
    EXPECT_EQ(take_error(), 0);
    file_lock(2, 5, 0, lock_given_first);
    EXPECT_EQ(take_error(), error_number(ErrorCode::permission_denied));
    file_lock(2, 11, 0, lock_given_first);
    EXPECT_EQ(take_error(), 0);
    // The locked records cannot be read or written through the other number.
    char record[16] = {};
    file_get(2, 5, record, 16, true);
    EXPECT_EQ(take_error(), error_number(ErrorCode::permission_denied));
    file_put(2, 3, record, 16, true);
    EXPECT_EQ(take_error(), error_number(ErrorCode::permission_denied));
    file_put(1, 3, record, 16, true);
    EXPECT_EQ(take_error(), 0);
    // A second lock overlapping its own, and unlocking a range not locked as such, fail.
    file_lock(1, 10, 0, lock_given_first);
    // Record 10 lies inside #1's own lock of 1 to 10. An unlock must name the range exactly as it
    // was locked.
    EXPECT_EQ(take_error(), error_number(ErrorCode::permission_denied));
    file_unlock(1, 1, 5, lock_given_first | lock_given_last);
    EXPECT_EQ(take_error(), error_number(ErrorCode::permission_denied));
    file_unlock(1, 1, 10, lock_given_first | lock_given_last);
    EXPECT_EQ(take_error(), 0);
    file_get(2, 5, record, 16, true);
    EXPECT_EQ(take_error(), 0);
    // Record numbers start at 1, so a range from 0 is an illegal call.
    file_lock(1, 0, 3, lock_given_first | lock_given_last);
    EXPECT_EQ(take_error(), error_number(ErrorCode::illegal_function_call));
    file_close(1, true);
    file_close(2, true);

    // OPEN's lock clauses.
    open("s", file_mode_binary, 1, 0, false, file_access_none, file_lock_read_write);
    open("s", file_mode_input, 2);
    EXPECT_EQ(take_error(), error_number(ErrorCode::permission_denied));
    file_close(1, true);
    open("s", file_mode_binary, 1, 0, false, file_access_read, file_lock_write);
    open("s", file_mode_input, 2);
    EXPECT_EQ(take_error(), 0);
    open("s", file_mode_append, 3);
    EXPECT_EQ(take_error(), error_number(ErrorCode::permission_denied));
    // ... and the other way round: a file open for writing cannot be opened denying it.
    file_close(1, true);
    open("s", file_mode_output, 3);
    open("s", file_mode_binary, 1, 0, false, file_access_read, file_lock_write);
    EXPECT_EQ(take_error(), error_number(ErrorCode::permission_denied));
}

TEST_F(Files, OutputOpenDoesNotEmptyLockedRecords) {
    // 20 records of 16 bytes each.
    const std::string records(20 * 16, 'r');
    write_file("held", records);
    open("held", file_mode_random, 1, 16, true);
    file_lock(1, 1, 10, lock_given_first | lock_given_last);
    ASSERT_EQ(take_error(), 0);
    // Emptying the file would write over the locked records.
    open("held", file_mode_output, 2);
    // The failed OUTPUT leaves every byte in place and number 2 unopened, and #1 still reads
    // record 3.
    EXPECT_EQ(take_error(), error_number(ErrorCode::permission_denied));
    EXPECT_EQ(read_file("held"), records);
    EXPECT_EQ(file_index_of(2), -1);
    char record[16] = {};
    file_get(1, 3, record, 16, true);
    EXPECT_EQ(std::string(record, 16), records.substr(0, 16));
    // Records locked past the end of the file hold no bytes that emptying would touch.
    file_unlock(1, 1, 10, lock_given_first | lock_given_last);
    // Records 30 to 40 start past the 320-byte end, so emptying the file touches none of their
    // bytes.
    file_lock(1, 30, 40, lock_given_first | lock_given_last);
    ASSERT_EQ(take_error(), 0);
    open("held", file_mode_output, 2);
    EXPECT_EQ(take_error(), 0);
    EXPECT_EQ(read_file("held"), "");
}

TEST_F(Files, FullDiskIsAnErrorNotSuccess) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    // /dev/full accepts the open, but each write to it fails.
    file_open(text("/dev/full"), file_mode_output, 0, 0, 1, 0, false);
    ASSERT_EQ(take_error(), 0);
    file_print(1, text("a short line"), 0, 0, 1);
    // The short line stays buffered, so the error only appears at CLOSE.
    EXPECT_EQ(take_error(), 0);  // still in the buffer
    file_close(1, true);
    EXPECT_EQ(take_error(), error_number(ErrorCode::path_file_access_error));
    // A text larger than the buffer fails at its own statement.
    file_open(text("/dev/full"), file_mode_output, 0, 0, 1, 0, false);
    std::string big(100000, 'x');
    file_print(1, text(big), 0, 0, 0);
    EXPECT_EQ(take_error(), error_number(ErrorCode::path_file_access_error));
    // A PUT to a binary file fails at its own statement.
    file_open(text("/dev/full"), file_mode_binary, 0, 0, 2, 0, false);
    file_put(2, 0, "x", 1, false);
    EXPECT_EQ(take_error(), error_number(ErrorCode::path_file_access_error));
}

TEST_F(Files, ScreenDevice) {
    file_open(text("scrn:"), file_mode_output, 0, 0, 1, 0, false);
    ASSERT_EQ(take_error(), 0);
    file_print(1, text("on screen"), 0, 0, 1);
    const ImageRecord& page = *image_table.dest_record;
    // Each cell is two bytes with the character first, so the 9th character, the final 'n', is at
    // byte 16.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(page.pixels), 1), "o");
    EXPECT_EQ(page.pixels[2 * 8], 'n');
    EXPECT_EQ(page.cursor_row, 2);
    // PRINT # with a line end has moved the cursor to row 2. The screen device reports column 0
    // and position 0, and LOC, EOF and LOF are illegal calls on it.
    EXPECT_EQ(file_column(1), 0);
    EXPECT_EQ(file_seek_position(1), 0);
    for (auto use : {+[] { file_loc(1); }, +[] { file_eof(1); }, +[] { file_lof(1); }}) {
        use();
        EXPECT_EQ(take_error(), error_number(ErrorCode::illegal_function_call));
    }
}

TEST_F(Files, CloseAllAndFreeNumbers) {
    open("a", file_mode_output, 1);
    open("b", file_mode_output, 3);
    // 2 is the lowest number not in use between 1 and 3.
    EXPECT_EQ(file_free_number(), 2);
    file_print(1, text("kept"), 0, 0, 0);
    // Number 0 with false closes every number and writes out "kept", which was printed without a
    // line end.
    file_close(0, false);
    EXPECT_EQ(file_free_number(), 1);
    EXPECT_EQ(read_file("a"), "kept");
    // Records are reused, each with a new serial.
    open("a", file_mode_output, 5);
    // The new open reuses one of the two records, so no third record is added.
    EXPECT_EQ(files_state.records.size(), 2u);
    EXPECT_EQ(files_state.records[static_cast<size_t>(file_index_of(5))].serial, 2u);
}

TEST_F(Files, DeleteFiles) {
    for (const char* name : {"one.tmp", "two.tmp", "three.tmp", "keep.dat"}) write_file(name, "x");
    mkdir(path("dir.tmp").c_str(), 0777);
    // "*.tmp" deletes the three files but not the folder dir.tmp, which is why "dir.*" then
    // matches nothing and raises file_not_found.
    EXPECT_EQ(delete_files_named(path("*.tmp")), 3);
    EXPECT_EQ(take_error(), 0);
    EXPECT_EQ(read_file("keep.dat"), "x");
    EXPECT_EQ(delete_files_named(path("dir.*")), 0);
    EXPECT_EQ(take_error(), error_number(ErrorCode::file_not_found));
    EXPECT_EQ(delete_files_named(path("k??p.dat")), 1);
    EXPECT_EQ(delete_files_named(path("absent/*")), 0);
    EXPECT_EQ(take_error(), error_number(ErrorCode::file_not_found));
    // The statement's pattern is code page 437 ("\x90" is É, two bytes on the host) with
    // "\" between folders; a '?' stands for the whole character.
    mkdir(path("sub").c_str(), 0777);
    write_file("sub/CAF\u00C9.TXT", "x");
    write_file("sub/CAFE.TXT", "x");
    // The '?' matches both the two-byte É and the plain E, so both files go.
    EXPECT_EQ(delete_files(text(path("sub\\CAF?.TXT"))), 2);
    EXPECT_EQ(take_error(), 0);
    write_file("sub/CAF\u00C9.TXT", "x");
    // The code-page byte names the file whose name on the host is É.
    EXPECT_EQ(delete_files(text(path("sub\\CAF\x90.TXT"))), 1);
    EXPECT_EQ(take_error(), 0);
}

}  // namespace
