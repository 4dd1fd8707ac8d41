// TAB, SPC and SCREEN: the blanks of the two print functions, measured on the
// destination image, the printer page or the file being printed to; reading a cell back.

#include "runtime/screen/print_tabs.h"

#include <algorithm>
#include <cstring>

#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/screen/font_data.h"
#include "runtime/screen/fonts.h"
#include "runtime/screen/image.h"
#include "runtime/screen/print.h"
#include "runtime/screen/printer.h"
#include "runtime/strings/basic_string.h"

PrintTabs print_tabs;

namespace {

constexpr int32_t argument_limit = 32767;

BasicString* blanks(int64_t count, bool line_end, bool line_feed) {
    int64_t n = count + (line_end ? 1 : 0) + (line_feed ? 1 : 0);
    BasicString* s = string_new(static_cast<uint32_t>(n), true);
    uint8_t* out = s->chars;
    if (line_end) *out++ = 13;
    if (line_feed) *out++ = 10;
    if (count > 0) std::memset(out, ' ', static_cast<size_t>(count));
    return s;
}

// While the printer statement prints, the two functions measure the printer page: it is
// made when there is none yet, made the destination, and the previous destination comes
// back afterwards.
struct PrinterMeasure {
    bool active = false;
    int32_t previous = 0;

    void begin() {
        if (!print_tabs.printing_to_printer) return;
        active = true;
        previous = image_table.dest_image;
        if (int32_t slot = printer_begin_use()) select_destination(slot);
    }
    void end() {
        if (!active) return;
        restore_destination(previous);
        printer_end_use();
        active = false;
    }
};

// The printed width of one blank in the destination's proportional font; never 0, so
// that a font whose blank has no width counts it as one pixel.
int64_t proportional_step(BasicString* blank) {
    int64_t step = printed_width(blank, 0, false);
    return step > 0 ? step : 1;
}

BasicString* one_blank() {
    if (!print_tabs.one_blank) {
        print_tabs.one_blank = string_new(1, false);
        print_tabs.one_blank->chars[0] = ' ';
    }
    return print_tabs.one_blank;
}

// The column the next printed character goes to. A row printed up to its last column
// holds its line end back (the cursor stays there): the print engine starts the next
// row before the next character, so the blanks are counted from column 1 of that row.
int64_t output_column(const ImageRecord& d) { return d.wrap_pending ? 1 : d.cursor_column; }

int64_t ceiling_div(int64_t a, int64_t b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }

// A pixel of a cell as SCREEN sees it: an indexed pixel masked, a 32-bit pixel whole.
uint32_t cell_pixel(const ImageRecord& r, int32_t x, int32_t y) {
    size_t at = static_cast<size_t>(y) * r.width + static_cast<size_t>(x);
    if (r.bytes_per_pixel != 4) return r.pixels[at] & r.colour_mask;
    uint32_t value;
    std::memcpy(&value, r.pixels + at * 4, 4);
    return value;
}

// The code of the built-in glyph whose ink is exactly the cell's pixels that differ from
// `background`, or -1.
int32_t glyph_over(const ImageRecord& r, const uint32_t* cell, int32_t size, uint32_t background) {
    uint8_t pattern[8 * 16];
    for (int32_t i = 0; i < size; ++i) pattern[i] = cell[i] != background ? 255 : 0;
    expand_built_in_glyphs();
    for (int32_t code = 0; code < 256; ++code) {
        const uint8_t* glyph = r.font == 8    ? glyphs_8x8 + code * 64
                               : r.font == 16 ? glyphs_8x16 + code * 128
                                              : glyphs_8x16 + code * 128 + 8;
        if (std::memcmp(pattern, glyph, static_cast<size_t>(size)) == 0) return code;
    }
    return -1;
}

// A built-in glyph shown in a cell of an indexed or 32-bit page: its code, or -1 when the
// cell shows none. `colour` receives the first ink pixel's value; `empty` is set for a
// cell without ink.
//
// Ink is what differs from the cell's background. Taking every nonzero pixel as ink
// would read any text on a nonzero background (the opaque black of a 32-bit page, text
// printed on blue) as a solid block, so the background is the first of these that the
// cell holds and under which it shows a glyph: the image's background colour, 0 (the
// pixels of a fresh image), the cell's most common value. A cell of one value is empty
// when that value is the image's background or 0.
int32_t recognise_glyph(const ImageRecord& r, int32_t row, int32_t column, uint32_t& colour, bool& empty) {
    const int32_t cw = 8, ch = font_cell_height(r.font), size = cw * ch;
    const int32_t x0 = (column - 1) * cw, y0 = (row - 1) * ch;
    const uint32_t back = r.bytes_per_pixel == 4 ? r.back_colour : r.back_colour & r.colour_mask;
    uint32_t cell[8 * 16] = {};
    for (int32_t y = 0; y < ch; ++y) {
        for (int32_t x = 0; x < cw; ++x) cell[y * cw + x] = cell_pixel(r, x0 + x, y0 + y);
    }
    colour = 0;
    empty = std::all_of(cell, cell + size, [&](uint32_t v) { return v == cell[0]; }) && (cell[0] == back || cell[0] == 0);
    if (empty) return -1;

    uint32_t common = cell[0];
    int32_t common_count = 0;
    for (int32_t i = 0; i < size; ++i) {
        int32_t count = static_cast<int32_t>(std::count(cell, cell + size, cell[i]));
        if (count > common_count) {
            common = cell[i];
            common_count = count;
        }
    }
    const uint32_t candidates[3] = {back, 0, common};
    for (int32_t i = 0; i < 3; ++i) {
        const uint32_t background = candidates[i];
        if (std::find(candidates, candidates + i, background) != candidates + i) continue;  // tried already
        // A uniform cell of another value is all ink, a block.
        const bool uniform = common_count == size;
        if (!uniform && std::find(cell, cell + size, background) == cell + size) continue;
        int32_t code = glyph_over(r, cell, size, background);
        if (code < 0) continue;
        colour = *std::find_if(cell, cell + size, [&](uint32_t v) { return v != background; });
        return code;
    }
    return -1;
}

}  // namespace

void print_tabs_reset() {
    print_tabs.print_target = 1;
    print_tabs.print_file_number = 0;
    print_tabs.printing_to_printer = 0;
    // The blank belonged to a string store that tests may have reset since.
    print_tabs.one_blank = nullptr;
}

BasicString* tab_function(int32_t target) {
    if (error_pending()) return string_new(0, true);
    PrinterMeasure printer;
    printer.begin();

    int32_t kind = print_tabs.print_target;
    int64_t step = 1, columns = 2147483647, column = 1;
    if (kind == 2) {
        int32_t number = print_tabs.print_file_number;
        int64_t file_column = number >= 0 && print_tabs.file_column ? print_tabs.file_column(number) : -1;
        if (file_column == 0) {
            kind = 1;
        } else if (file_column > 0) {
            column = file_column;
        }
    }
    // Standard output keeps its own column: the console image's cursor never moves, and
    // a line is ended there by a line feed.
    bool console = false;
    if (kind != 2) {
        const ImageRecord* d = image_table.dest_record;
        if (d && d->is_console) {
            console = true;
            columns = d->width;
            column = print_state.console_column;
        } else if (d) {
            int32_t cell = font_cell_width(d->font);
            if (d->is_text) {
                columns = d->width;
            } else if (cell > 0) {
                columns = d->width / cell;
            } else {
                columns = d->width;
                step = proportional_step(shared_blank_string);
            }
            column = output_column(*d);
        }
    }
    if (target < -argument_limit - 1 || target > argument_limit) {
        printer.end();
        raise_error(ErrorCode::overflow);
        return string_new(0, true);
    }
    int64_t t = target;
    if (columns > 0 && t > columns) t %= columns;
    if (t <= 0) t = 1;

    BasicString* result;
    if (t < column) {
        result = blanks(ceiling_div(t, step) - 1, !console, kind == 2 || console);
    } else {
        result = blanks(ceiling_div(t - column, step), false, false);
    }
    printer.end();
    return result;
}

BasicString* space_function(int32_t count) {
    if (error_pending()) return string_new(0, true);
    if (count < -argument_limit - 1 || count > argument_limit) {
        raise_error(ErrorCode::overflow);
        return string_new(0, true);
    }
    if (count < 0) count = 0;
    if (print_tabs.print_target == 2) return blanks(count, false, false);

    PrinterMeasure printer;
    printer.begin();
    const ImageRecord* d = image_table.dest_record;
    int64_t remaining = 0, columns = 0;
    bool console = d && d->is_console;
    if (console) {
        remaining = d->width - print_state.console_column + 1;
        columns = d->width;
    } else if (d) {
        int32_t cell = font_cell_width(d->font);
        const int64_t column = output_column(*d);
        if (d->is_text) {
            remaining = d->width - column + 1;
            columns = d->width;
        } else if (cell > 0) {
            columns = d->width / cell;
            remaining = columns - column + 1;
        } else {
            int64_t s = proportional_step(one_blank());
            remaining = (d->width - column + 1) / s;
            columns = d->width / s;
        }
    }
    int64_t n = count;
    if (columns > 0) n %= columns;
    BasicString* result = n > remaining ? blanks(n - remaining, !console, console) : blanks(n, false, false);
    printer.end();
    return result;
}

uint32_t screen_read(int32_t row, int32_t column, int32_t colour_flag, bool colour_flag_given) {
    bool want_colour = colour_flag_given && colour_flag != 0;
    const ImageRecord* r = image_table.source_record;
    if (r && !r->is_console && r->is_text) {
        if (row >= 1 && row <= r->height && column >= 1 && column <= r->width) {
            const uint8_t* cell = r->pixels + (static_cast<size_t>(row - 1) * r->width + (column - 1)) * 2;
            return want_colour ? cell[1] : cell[0];
        }
    } else if (r && !r->is_console && (r->font == 8 || r->font == 14 || r->font == 16)) {
        int32_t rows = r->height / font_cell_height(r->font), columns = r->width / 8;
        if (row >= 1 && row <= rows && column >= 1 && column <= columns) {
            uint32_t colour;
            bool empty;
            int32_t code = recognise_glyph(*r, row, column, colour, empty);
            if (empty) return want_colour ? 1 : 32;
            if (code < 0) return want_colour ? 0 : 32;
            return want_colour ? colour : static_cast<uint32_t>(code);
        }
    }
    raise_error(ErrorCode::illegal_function_call);
    return 0;
}
