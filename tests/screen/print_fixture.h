#pragma once
// What the print-engine tests share: strings over test text, printing it, and reading
// the destination's cells and pixels back.

#include <cstring>
#include <string>

#include "runtime/screen/colours.h"
#include "runtime/screen/print.h"
#include "runtime/screen/text_screen.h"
#include "runtime/strings/basic_string.h"
#include "screen_fixture.h"

class PrintTest : public ScreenTest {
protected:
    // A string over bytes the caller keeps alive (embedded zero bytes allowed).
    static BasicString view(const std::string& bytes) {
        BasicString s{};
        s.chars = reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data()));
        s.length = static_cast<int32_t>(bytes.size());
        return s;
    }
    static void print(const std::string& bytes, int32_t newline) {
        BasicString s = view(bytes);
        print_text(&s, newline);
    }
    // The characters of a row of the destination text image.
    static std::string row_text(int32_t row) {
        const ImageRecord& d = dest();
        std::string out;
        for (int32_t column = 0; column < d.width; ++column) {
            out += static_cast<char>(d.pixels[(static_cast<size_t>(row - 1) * d.width + column) * 2]);
        }
        return out;
    }
    static uint8_t attribute_at(int32_t row, int32_t column) {
        const ImageRecord& d = dest();
        return d.pixels[(static_cast<size_t>(row - 1) * d.width + (column - 1)) * 2 + 1];
    }
    // Every cell of the destination text image gets the character of its row: 'a' on
    // row 1, 'b' on row 2, ...
    static void mark_rows() {
        ImageRecord& d = dest();
        for (int32_t row = 0; row < d.height; ++row) {
            for (int32_t column = 0; column < d.width; ++column) {
                d.pixels[(static_cast<size_t>(row) * d.width + column) * 2] = static_cast<uint8_t>('a' + row % 26);
            }
        }
    }
    static uint32_t pixel32(int32_t x, int32_t y) {
        const ImageRecord& d = dest();
        return reinterpret_cast<const uint32_t*>(d.pixels)[static_cast<size_t>(y) * d.width + x];
    }
    static void fill32(uint32_t colour) {
        ImageRecord& d = dest();
        std::fill_n(reinterpret_cast<uint32_t*>(d.pixels), static_cast<size_t>(d.width) * d.height, colour);
    }
    static void cursor_at(int32_t row, int32_t column) {
        place_cursor(row, column, 0, 0, 0, cursor_given_row | cursor_given_column);
    }
};
