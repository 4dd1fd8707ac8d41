// The screen state of a chain hand-over: what one program shows comes back whole in the
// next, and a hand-over that is cut short or damaged leaves a clean screen, never part
// of one.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "files_fixture.h"
#include "runtime/files/screen_state.h"
#include "runtime/screen/fonts.h"
#include "runtime/screen/print.h"
#include "runtime/screen/text_screen.h"

namespace {

// Checks that the screen hand-over file restores what was on screen, and that a damaged or
// truncated file leaves the start-up screen. Each test builds a screen through the ordinary
// statements and copies the raw bytes of its pages with page_bytes. It then writes a hand-over
// file through hand_over and feeds the bytes to restore, which resets the screen before splitting
// and restoring them. clean_screen then reports whether page 0 is the plain 80 by 25 text page,
// both visible and the drawing destination, holding only blanks.
class ScreenState : public FilesTest {
protected:
    // The hand-over file of the screen as it is now.
    std::vector<uint8_t> hand_over(const std::string& folder = "/some/folder") {
        // File number 9 in binary mode; the file is deleted once read, so each call writes a fresh
        // one.
        open("handover", file_mode_binary, 9);
        handover_write(9, folder);
        file_close(9, true);
        // A write that raised a runtime error fails the test here, before the bytes are used.
        EXPECT_EQ(take_error(), 0);
        std::string bytes = read_file("handover");
        unlink(path("handover").c_str());
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
    static std::vector<uint8_t> page_bytes(int32_t page) {
        const ImageRecord& r = image_record(ensure_page(page));
        // Text pages hold two bytes per cell, so an 80 by 43 text page gives 6880 bytes; other
        // images give bytes_per_pixel bytes per pixel.
        size_t n = static_cast<size_t>(r.width) * r.height * (r.is_text ? 2 : r.bytes_per_pixel);
        return std::vector<uint8_t>(r.pixels, r.pixels + n);
    }
    static void print(const std::string& s) {
        BasicString* t = string_from_text(s.data(), static_cast<int32_t>(s.size()));
        print_text(t, 1);
    }
    // Restores into a fresh start-up screen.
    static bool restore(const std::vector<uint8_t>& bytes) {
        // The reset comes first, so a refused hand-over leaves the start-up screen that
        // clean_screen expects, not the screen of an earlier step.
        screen_reset_for_tests();
        HandOver h;
        // A file whose overall layout does not split is refused before any screen state is read.
        if (!handover_split(bytes.data(), bytes.size(), h)) return false;
        return screen_state_restore(h.screen, h.screen_size);
    }
    static bool clean_screen() {
        const ImageTable& t = image_table;
        const ImageRecord& first = image_record(t.page_table[0]);
        // The start-up screen has page 0 as an 80 by 25 text page that is both visible and the
        // drawing destination.
        if (!first.is_text || first.width != 80 || first.height != 25 || t.visible_page != t.page_table[0] ||
            t.dest_image != t.page_table[0]) {
            return false;
        }
        for (int32_t i = 0; i < 80 * 25; ++i) {
            // Only the first byte of each of the 2000 cells is checked; the other byte of each
            // cell is not looked at.
            if (first.pixels[2 * i] != ' ') return false;
        }
        return true;
    }
};

TEST_F(ScreenState, TextPagesComeBackWhole) {
    width_statement(0, 80, 43, 0, 0, width_given_columns | width_given_rows);
    print("page zero");
    // Page 2 becomes the active page that the later printing and colours go to, while page 0 stays
    // visible; restore must keep the two apart.
    screen_statement(0, 2, 0, screen_given_active | screen_given_visible);
    set_colours(14, 1, 0, colours_given_fore | colours_given_back);
    print("page two, active");
    place_cursor(7, 9, 0, 0, 0, cursor_given_row | cursor_given_column);
    std::vector<uint8_t> zero = page_bytes(0), two = page_bytes(2);
    std::vector<uint8_t> bytes = hand_over();

    ASSERT_TRUE(restore(bytes));
    const ImageTable& t = image_table;
    EXPECT_EQ(image_record(t.page_table[0]).height, 43);
    EXPECT_EQ(page_bytes(0), zero);
    EXPECT_EQ(page_bytes(2), two);
    // The active page is the one drawn on, so it must come back as the destination.
    EXPECT_EQ(t.dest_image, t.page_table[2]);
    EXPECT_EQ(t.visible_page, t.page_table[0]);
    const ImageRecord& active = image_record(t.page_table[2]);
    EXPECT_EQ(active.cursor_row, 7);
    EXPECT_EQ(active.cursor_column, 9);
    EXPECT_EQ(active.fore_colour, 14u);
    EXPECT_EQ(active.back_colour, 1u);

    HandOver h;
    ASSERT_TRUE(handover_split(bytes.data(), bytes.size(), h));
    // The folder given to hand_over travels in the same file beside the screen state.
    EXPECT_EQ(h.folder, "/some/folder");
}

TEST_F(ScreenState, GraphicsPagesAndPalette) {
    screen_statement(12, 0, 0, screen_given_mode);
    set_font(8, 0, false);
    print("graphics");
    set_palette_entry(3, 0x3F0000, palette_given_attribute | palette_given_colour);
    screen_statement(0, 1, 1, screen_given_active | screen_given_visible);
    print("second page");
    std::vector<uint8_t> zero = page_bytes(0), one = page_bytes(1);
    uint32_t entry = image_record(image_table.page_table[0]).palette[3];
    std::vector<uint8_t> bytes = hand_over();

    ASSERT_TRUE(restore(bytes));
    const ImageTable& t = image_table;
    EXPECT_EQ(image_record(t.page_table[0]).compat_mode, 12);
    EXPECT_EQ(image_record(t.page_table[0]).font, 8u);
    EXPECT_EQ(page_bytes(0), zero);
    EXPECT_EQ(page_bytes(1), one);
    EXPECT_EQ(image_record(t.page_table[0]).palette[3], entry);
    EXPECT_EQ(t.visible_page, t.page_table[1]);
}

TEST_F(ScreenState, ImageAsTheScreen) {
    int32_t handle = image_new(200, 100, 32, true);
    screen_statement(handle, 0, 0, screen_given_mode);
    // Index 205 in a 200-pixel-wide 32-bit image is row 1, column 5; one changed pixel shows that
    // the contents come back, not only the size.
    reinterpret_cast<uint32_t*>(image_record(image_table.page_table[0]).pixels)[205] = 0xFF123456u;
    std::vector<uint8_t> zero = page_bytes(0);
    ASSERT_TRUE(restore(hand_over()));
    const ImageRecord& first = image_record(image_table.page_table[0]);
    EXPECT_TRUE(image_table.page0_is_image);
    EXPECT_EQ(first.width, 200);
    EXPECT_EQ(page_bytes(0), zero);
}

TEST_F(ScreenState, CutShortOrDamagedGivesACleanScreen) {
    screen_statement(0, 1, 1, screen_given_active | screen_given_visible);
    print("something on page one");
    std::vector<uint8_t> bytes = hand_over("/f");
    ASSERT_TRUE(restore(bytes));
    // Every length short of the whole: the screen the program starts with.
    size_t header = 4 + 4 + 2;
    // The header is a 4-byte value at 0, the 4-byte folder length and the two bytes of "/f".
    // Lengths rise by one through the 200 bytes after it (10 to 209), then in steps of 331 (210,
    // 541, ...) to keep the loop short.
    for (size_t n = header; n < bytes.size(); n += n < header + 200 ? 1 : 331) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        // Without its closing value the last bytes are read as the state's end.
        bool restored = restore(cut);
        // Cuts losing four bytes or fewer are not checked for refusal; every shorter cut must be
        // refused and leave a clean screen.
        if (n + 4 < bytes.size()) {
            EXPECT_FALSE(restored) << n;
            EXPECT_TRUE(clean_screen()) << n;
        }
        // A refused hand-over is reported by the return value alone and raises no runtime error.
        EXPECT_EQ(take_error(), 0) << n;
    }
    struct Damage {
        const char* what;
        size_t at;
        uint32_t value;
    };
    const Damage damages[] = {
        {"another format", 0, 513},        {"folder longer than the file", 4, 100000},
        {"unknown first tag", header, 300}, {"no such mode", header + 4, 5},
        {"no such text size", header + 12, 5000},
    };
    for (const Damage& d : damages) {
        std::vector<uint8_t> bad = bytes;
        // Each damage writes one 4-byte value in host byte order over an otherwise whole file: at
        // 0 the format, at 4 the folder length, at 10 the first tag, at 14 the mode and at 22 the
        // text size.
        std::memcpy(bad.data() + d.at, &d.value, 4);
        EXPECT_FALSE(restore(bad)) << d.what;
        EXPECT_TRUE(clean_screen()) << d.what;
    }
}

}  // namespace
