// The composer's view of the visible page: a copy of what the composition reads, taken
// while the program thread cannot change the page (the caller holds the screen lock).

#include <cstring>

#include "runtime/display/compose.h"
#include "runtime/screen/fonts.h"
#include "runtime/screen/image.h"

bool snapshot_visible_page(PageSnapshot& s) {
    const ImageRecord* page = visible_page_record();
    if (!page || !page->in_use || !page->pixels) return false;
    s.width = page->width;
    s.height = page->height;
    s.bits_per_pixel = page->bits_per_pixel;
    s.compat_mode = page->compat_mode;
    s.font = static_cast<int32_t>(page->font);
    s.font_object = page->font < font_table.font_object.size() ? font_table.font_object[page->font] : 0;
    s.font_width = font_cell_width(page->font);
    s.font_height = font_cell_height(page->font);
    s.cursor_column = page->cursor_column;
    s.cursor_row = page->cursor_row;
    s.cursor_visible = page->cursor_visible;
    s.cursor_start = page->cursor_start;
    s.cursor_stop = page->cursor_stop;
    s.wrap_pending = page->wrap_pending;
    if (page->palette) {
        std::memcpy(s.palette, page->palette, sizeof s.palette);
    } else {
        std::memset(s.palette, 0, sizeof s.palette);
    }
    size_t bytes = static_cast<size_t>(page->width) * page->height * page->bytes_per_pixel;
    if (!snapshot_reserve(s, bytes)) return false;
    std::memcpy(s.data, page->pixels, bytes);
    return true;
}
