// GET and PUT of records through their byte images and of strings by their kind, TAB in
// PRINT #.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "files/files_fixture.h"
#include "runtime/language/file_statements.h"
#include "runtime/screen/print_tabs.h"

namespace {

// A record as the translator makes one: natural alignment in C++, no padding in a file.
struct Inner {
    int16_t code = 0;
    uint8_t tag[3] = {' ', ' ', ' '};
};
struct Outer {
    int8_t flag = 0;
    double price = 0;
    Inner inner;
    long double exact = 0;
};
const RecordPiece outer_pieces[] = {
    {offsetof(Outer, flag), 0, 1},
    {offsetof(Outer, price), 1, 8},
    {offsetof(Outer, inner) + offsetof(Inner, code), 9, 2},
    {offsetof(Outer, inner) + offsetof(Inner, tag), 11, 3},
    {offsetof(Outer, exact), 14, 10},
};
constexpr int32_t outer_size = 24;

// The file layer's own fixture: a clean layer, string store and screen, a private folder.
class FileStatements : public FilesTest {};

TEST_F(FileStatements, ARecordIsItsFieldsBackToBackInTheFile) {
    Outer r;
    r.flag = -1;
    r.price = 1.25;
    r.inner.code = 0x0102;
    r.inner.tag[0] = 'a';
    r.exact = 2.5L;
    open("r.dat", file_mode_random, 1, outer_size, true);
    file_put_record(1, 2, &r, outer_pieces, 5, outer_size, true);
    file_close(1, true);
    std::string image = read_file("r.dat").substr(outer_size);
    ASSERT_EQ(image.size(), static_cast<size_t>(outer_size));
    EXPECT_EQ(image.substr(0, 14), std::string("\xFF\0\0\0\0\0\0\xF4\x3F\x02\x01" "a  ", 14));

    Outer back;
    open("r.dat", file_mode_random, 1, outer_size, true);
    file_get_record(1, 2, &back, outer_pieces, 5, outer_size, true);
    EXPECT_EQ(back.flag, -1);
    EXPECT_EQ(back.price, 1.25);
    EXPECT_EQ(back.inner.code, 0x0102);
    EXPECT_EQ(back.inner.tag[0], 'a');
    EXPECT_EQ(back.exact, 2.5L);
    // A GET that fails leaves the record as it was.
    file_get_record(1, 0, &back, outer_pieces, 5, outer_size, true);
    EXPECT_EQ(take_error(), 63);
    EXPECT_EQ(back.price, 1.25);
}

TEST_F(FileStatements, AFixedLengthStringIsItsCharactersAnyOtherHasItsLengthBeforeThem) {
    uint8_t chars[4] = {'a', 'b', 'c', 'd'};
    BasicString* fixed = string_over_memory(chars, 4, false);
    BasicString* plain = string_new(0, false);
    string_assign(plain, string_from_zstr("xyz"));
    open("s.dat", file_mode_random, 1, 8, true);
    file_put_variable_string(1, 1, fixed, true);
    file_put_variable_string(1, 2, plain, true);
    file_close(1, true);
    EXPECT_EQ(read_file("s.dat"), std::string("abcd\0\0\0\0\x03\0xyz", 13));

    open("s.dat", file_mode_random, 1, 8, true);
    string_assign(plain, string_from_zstr(""));
    file_get_variable_string(1, 2, fixed, true);
    file_get_variable_string(1, 1, plain, true);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(chars), 4), std::string("\x03\0xy", 4));
    EXPECT_EQ(take_error(), 59);  // "abcd" read as a length prefix is far too long
    string_free(fixed);
    string_free(plain);
}

TEST_F(FileStatements, TabInPrintToAFileCountsTheFilesColumn) {
    open("t.txt", file_mode_output, 3);
    file_print(3, string_from_zstr("abc"), 0, 0, 0);
    BasicString* blanks = file_tab(3, 10);
    EXPECT_EQ(text_of(blanks), "      ");
    EXPECT_EQ(print_tabs.print_target, 1);
    EXPECT_EQ(text_of(file_spaces(3, 2)), "  ");
}

}  // namespace
