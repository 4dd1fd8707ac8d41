// GET and PUT of records through their byte images and of strings by their kind, TAB in
// PRINT #, and the bytes of whole arrays for the statements that take them.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "runtime/core/flags.h"
#include "runtime/files/files.h"
#include "runtime/language/array_storage.h"
#include "runtime/language/file_statements.h"
#include "runtime/platform/headless.h"
#include "runtime/screen/image.h"
#include "runtime/screen/print_tabs.h"
#include "runtime/strings/basic_string.h"
#include "runtime/strings/string_store.h"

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

std::string text(const BasicString* s) { return std::string(reinterpret_cast<const char*>(s->chars), s->length); }

class FileStatements : public testing::Test {
protected:
    void SetUp() override {
        platform_use_headless(true);
        runtime_flags_reset();
        string_store_reset();
        strings_create_shared();
        screen_reset_for_tests();
        files_reset();
        files_connect();
        folder_ = std::filesystem::temp_directory_path() / ("varno-language-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        files_reset();
        runtime_flags_reset();
        std::filesystem::remove_all(folder_);
    }
    void open(const std::string& name, int32_t mode, int32_t number, int64_t length = 0, bool given = false) {
        std::string path = (folder_ / name).string();
        file_open(string_from_text(path.data(), static_cast<int32_t>(path.size())), mode, file_access_none,
                  file_lock_none, number, length, given);
    }
    std::string bytes_of(const std::string& name) {
        std::ifstream in(folder_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static int32_t take_error() {
        runtime_flags.check_pending.store(0);
        return runtime_flags.pending_error.exchange(0);
    }
    std::filesystem::path folder_;
};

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
    std::string image = bytes_of("r.dat").substr(outer_size);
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
    BasicString* variable = string_new(0, false);
    string_assign(variable, string_from_zstr("xyz"));
    open("s.dat", file_mode_random, 1, 8, true);
    file_put_variable_string(1, 1, fixed, true);
    file_put_variable_string(1, 2, variable, true);
    file_close(1, true);
    EXPECT_EQ(bytes_of("s.dat"), std::string("abcd\0\0\0\0\x03\0xyz", 13));

    open("s.dat", file_mode_random, 1, 8, true);
    string_assign(variable, string_from_zstr(""));
    file_get_variable_string(1, 2, fixed, true);
    file_get_variable_string(1, 1, variable, true);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(chars), 4), std::string("\x03\0xy", 4));
    EXPECT_EQ(take_error(), 59);  // "abcd" read as a length prefix is far too long
    string_free(fixed);
    string_free(variable);
}

TEST_F(FileStatements, TabInPrintToAFileCountsTheFilesColumn) {
    open("t.txt", file_mode_output, 3);
    file_print(3, string_from_zstr("abc"), 0, 0, 0);
    BasicString* blanks = file_tab(3, 10);
    EXPECT_EQ(text(blanks), "      ");
    EXPECT_EQ(print_tabs.print_target, 1);
    EXPECT_EQ(text(file_spaces(3, 2)), "  ");
}

TEST_F(FileStatements, ArraysGiveTheirBytesAndAreClearedInPlace) {
    BasicArray a = array_of(sizeof(int16_t), false, 1);
    int64_t bytes = -1;
    uint8_t* data = array_storage(a, 2, bytes);
    // Made as a first use makes it: two subscripts from the base to 10.
    EXPECT_EQ(a.dimensions, 2);
    EXPECT_EQ(bytes, 10 * 10 * 2);
    ASSERT_NE(data, nullptr);
    array_element<int16_t>(a, 3, 4) = 7;
    array_clear(a);
    EXPECT_EQ(a.upper[1], 10);
    EXPECT_EQ(array_element<int16_t>(a, 3, 4), 0);
    array_release(a);
}

}  // namespace
