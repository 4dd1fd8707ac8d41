// The image table: slots and records, the per-mode defaults, handles and pages, the
// three selections, and the operations that create, copy and free images.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "runtime/core/display_state.h"
#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/platform/time.h"
#include "runtime/screen/colours.h"
#include "runtime/screen/fonts.h"
#include "runtime/screen/image.h"
#include "runtime/core/lists.h"
#include "runtime/screen/hardware_images.h"
#include "runtime/screen/screen_lock.h"

ImageTable image_table;

namespace {

// One row of mode_settings. bits_per_pixel decides colour_mask, and bytes_per_pixel decides the
// buffer size.
struct ModeSettings {
    uint16_t mode;
    uint8_t bits_per_pixel;
    uint8_t bytes_per_pixel;
    uint8_t font;
    uint32_t fore_colour;
    uint32_t back_colour;
};

// Every mode an image may have, with what a fresh image of that mode starts with.
constexpr ModeSettings mode_settings[] = {
    //  mode  bits  bytes  font  foreground   background
    {   0,   16,    2,    16,           7,           0},
    {   1,    2,    1,     8,           3,           0},
    {   2,    1,    1,     8,           1,           0},
    {   7,    4,    1,     8,          15,           0},
    {   8,    4,    1,     8,          15,           0},
    {   9,    4,    1,    14,          15,           0},
    {  10,    2,    1,    14,           3,           0},
    {  11,    1,    1,    16,           1,           0},
    {  12,    4,    1,    16,          15,           0},
    {  13,    8,    1,     8,          15,           0},
    {  32,   32,    4,    16, 0xFFFFFFFFu, 0xFF000000u},
    { 256,    8,    1,    16,          15,           0},
};
// Adding a mode means changing this count as well.
static_assert(std::size(mode_settings) == 12, "twelve image modes");

// A linear search of the rows. It returns null for a mode that is not listed, which callers treat
// as a bad mode.
const ModeSettings* settings_of(int32_t mode) {
    for (const ModeSettings& m : mode_settings) {
        if (m.mode == mode) return &m;
    }
    return nullptr;
}

// Text rows of an image: its height for a text image, else its height in font cells.
int32_t text_rows(const ImageRecord& r) {
    if (r.is_text) return r.height;
    // Example: a pixel image 200 high with a font cell 8 high has 25 text rows; a cell height of 0
    // gives 0 rows.
    int32_t fh = font_cell_height(r.font);
    return fh > 0 ? r.height / fh : 0;
}

void set_print_region(ImageRecord& r) {
    r.region_top = 1;
    // The region runs from row 1 to one row above the last, never ending before row 1: 25 rows
    // give 1..24, and one row gives 1..1.
    r.region_bottom = static_cast<int16_t>(std::max(text_rows(r) - 1, 1));
}

// The settings both a new image and a reset one get from their mode.
void apply_mode_defaults(ImageRecord& r, const ModeSettings& m) {
    r.bytes_per_pixel = m.bytes_per_pixel;
    r.bits_per_pixel = m.bits_per_pixel;
    // Shifting a uint32_t by 32 is undefined, so 32-bit modes get the full mask directly; 4 bits
    // give 15, and mode 0's 16 bits give 65535.
    r.colour_mask = m.bits_per_pixel == 32 ? 0xFFFFFFFFu : (1u << m.bits_per_pixel) - 1;
    r.fore_colour = m.fore_colour;
    r.back_colour = m.back_colour;
    r.draw_colour = m.fore_colour;
    r.font = m.font;
    r.print_mode = 3;
    r.graphics.draw_angle = 0;
    r.graphics.draw_scale = 1;
    if (m.mode == 0) {
        r.is_text = 1;
        r.cursor_visible = 0;
        r.cursor_start = 4;
        r.cursor_stop = 4;
    }
    r.cursor_column = 1;
    r.cursor_row = 1;
    set_print_region(r);
}

// Adds image_table_growth zeroed records. It returns false past slot_limit or when realloc fails,
// and the old array then stays in place. Records move, so the cached selection pointers are
// recomputed before returning.
bool grow_records() {
    ImageTable& t = image_table;
    // The sum is 64-bit so that comparing it with slot_limit cannot overflow.
    int64_t wanted = static_cast<int64_t>(t.capacity) + image_table_growth;
    if (wanted > t.slot_limit) return false;
    auto* grown = static_cast<ImageRecord*>(
        std::realloc(t.records, static_cast<size_t>(wanted) * sizeof(ImageRecord)));
    if (!grown) return false;
    std::memset(static_cast<void*>(grown + t.capacity), 0,
                static_cast<size_t>(wanted - t.capacity) * sizeof(ImageRecord));
    t.records = grown;
    t.capacity = static_cast<int32_t>(wanted);
    refresh_selection_pointers();
    return true;
}

// The same growth for the free-slot stack. New entries are not zeroed, since only entries up to
// free_top are read.
bool grow_free_slots() {
    ImageTable& t = image_table;
    int64_t wanted = static_cast<int64_t>(t.free_capacity) + image_table_growth;
    if (wanted > t.free_slot_limit) return false;
    auto* grown = static_cast<int32_t*>(
        std::realloc(t.free_slots, static_cast<size_t>(wanted) * sizeof(int32_t)));
    if (!grown) return false;
    t.free_slots = grown;
    t.free_capacity = static_cast<int32_t>(wanted);
    return true;
}

// Frees what the table holds, leaving it empty.
void free_table_storage() {
    ImageTable& t = image_table;
    // Only slots below slot_count were ever handed out.
    for (int32_t slot = 0; slot < t.slot_count; ++slot) {
        ImageRecord& r = t.records[slot];
        if (!r.in_use) continue;
        // Memory blocks over the image must not outlive its pixels.
        if (r.lock_id) lock_release(r.lock);
        // Ownership bits decide what is freed. A page that shares page 0's palette has dropped
        // owns_palette, so that palette is freed only once.
        if (r.ownership & owns_pixels) std::free(r.pixels);
        if (r.ownership & owns_palette) std::free(r.palette);
    }
    std::free(t.records);
    std::free(t.free_slots);
    std::free(t.page_table);
}

}  // namespace

// A zero slot means nothing is selected and gives null. This must run after any growth of records,
// because the pointers point into that array.
void refresh_selection_pointers() {
    ImageTable& t = image_table;
    t.visible_record = t.visible_page ? &t.records[t.visible_page] : nullptr;
    t.dest_record = t.dest_image ? &t.records[t.dest_image] : nullptr;
    t.source_record = t.source_image ? &t.records[t.source_image] : nullptr;
}

// ---------------------------------------------------------------- table

void image_table_reset() {
    // On the first reset the arrays are still null and slot_count is 0, so free_table_storage
    // frees nothing.
    ScreenLock guard(screen_lock());
    free_table_storage();
    image_table = ImageTable{};
    ImageTable& t = image_table;
    t.records = static_cast<ImageRecord*>(std::calloc(image_table_growth, sizeof(ImageRecord)));
    t.free_slots = static_cast<int32_t*>(std::calloc(image_table_growth, sizeof(int32_t)));
    t.page_table = static_cast<int32_t*>(std::calloc(8, sizeof(int32_t)));
    if (!t.records || !t.free_slots || !t.page_table) raise_error(ErrorCode::image_table_full);
    t.capacity = image_table_growth;
    t.free_capacity = image_table_growth;
    t.page_capacity = 8;
    // Slots 0 and 1 are consumed for good, so that -1 never names an image.
    for (int i = 0; i < 2; ++i) t.records[take_slot()].in_use = 0;
}

// Reuses the most recently freed slot first, otherwise the next never-used slot, growing the table
// when full. Slots 0 and 1 are never handed out again: the reset clears their in_use, and
// give_back_slot ignores records that are not in use.
int32_t take_slot() {
    ScreenLock guard(screen_lock());
    ImageTable& t = image_table;
    int32_t slot;
    if (t.free_top >= 0) {
        // The stack is last in, first out, so an image made right after one is freed gets the
        // freed image's handle.
        slot = t.free_slots[t.free_top--];
    } else {
        if (t.slot_count == t.capacity && !grow_records()) {
            raise_error(ErrorCode::image_table_full);
            return 0;
        }
        slot = t.slot_count++;
    }
    t.records[slot] = ImageRecord{};
    t.records[slot].in_use = 1;
    return slot;
}

// The stack is grown before the record is touched, so a failure leaves the image intact and still
// in use.
void give_back_slot(int32_t slot) {
    ScreenLock guard(screen_lock());
    ImageTable& t = image_table;
    if (slot < 0 || slot >= t.slot_count || !t.records[slot].in_use) return;
    if (t.free_top + 1 == t.free_capacity && !grow_free_slots()) {
        raise_error(ErrorCode::image_slot_stack_full);
        return;
    }
    ImageRecord& r = t.records[slot];
    // Releasing the lock makes memory blocks over the image stale before the record is wiped.
    if (r.lock_id) lock_release(r.lock);
    r = ImageRecord{};
    t.free_slots[++t.free_top] = slot;
    // A selection never names a free slot: the composer would read a dead record.
    if (t.visible_page == slot) t.visible_page = 0;
    if (t.dest_image == slot) t.dest_image = 0;
    if (t.source_image == slot) t.source_image = 0;
    // The cached pointers follow, and they become null for any cleared selection.
    refresh_selection_pointers();
}

// ---------------------------------------------------------------- records

int32_t init_image_record(uint8_t* buffer, int32_t width, int32_t height, int32_t mode) {
    // The record keeps 16-bit sizes.
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535) return 0;
    // The mode is checked before take_slot, so a bad mode uses up no slot.
    const ModeSettings* m = settings_of(mode);
    if (!m) return 0;
    ScreenLock guard(screen_lock());
    int32_t slot = take_slot();
    if (!slot) return 0;
    ImageRecord& r = image_record(slot);
    // The buffer may be null; create_image supplies one after the record exists.
    r.pixels = buffer;
    r.width = static_cast<uint16_t>(width);
    r.height = static_cast<uint16_t>(height);
    r.compat_mode = static_cast<uint16_t>(mode);
    apply_mode_defaults(r, *m);
    // Mode 32 is the only mode without a palette. Every other mode gets an owned 256-entry palette
    // with the mode's colours, and transparency is off (-1).
    if (mode != 32) {
        r.palette = static_cast<uint32_t*>(std::calloc(256, sizeof(uint32_t)));
        if (!r.palette) {
            // give_back_slot zeroes the record, so nothing of the half-made image is left.
            give_back_slot(slot);
            return 0;
        }
        r.ownership |= owns_palette;
        load_mode_palette(r);
        r.transparent_colour = -1;
    }
    // Text images keep an all-zero graphics state, apart from the angle and scale set by
    // apply_mode_defaults.
    if (!r.is_text) {
        GraphicsState& g = r.graphics;
        g.view_right = width - 1;
        g.view_bottom = height - 1;
        // The pen starts at the centre by integer division: 320 x 200 gives 160, 100, and a width
        // of 5 gives 2.
        g.pen_x = static_cast<float>(width / 2);
        g.pen_y = static_cast<float>(height / 2);
        g.scale_x = g.scale_y = 1;
        g.window_right = static_cast<float>(width - 1);
        g.window_bottom = static_cast<float>(height - 1);
    }
    return slot;
}

// The buffer is allocated after the record so its size can use the mode's bytes_per_pixel. If
// allocation fails, release_image frees the palette and gives the slot back.
int32_t create_image(int32_t width, int32_t height, int32_t mode) {
    ScreenLock guard(screen_lock());
    int32_t slot = init_image_record(nullptr, width, height, mode);
    if (!slot) return 0;
    ImageRecord& r = image_record(slot);
    size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
    size_t bytes = cells * r.bytes_per_pixel;
    // Pixel buffers are zero-filled. Text buffers are filled just below, so plain malloc is enough
    // for them.
    uint8_t* buffer = static_cast<uint8_t*>(r.is_text ? std::malloc(bytes) : std::calloc(bytes, 1));
    if (!buffer) {
        release_image(slot);
        return 0;
    }
    if (r.is_text) {
        // Each text cell is two bytes, the character followed by its attribute.
        for (size_t i = 0; i < cells; ++i) {
            buffer[i * 2] = 0x20;
            buffer[i * 2 + 1] = 0x07;
        }
    }
    r.pixels = buffer;
    r.ownership |= owns_pixels;
    return slot;
}

// Does nothing for text images or unlisted modes. Otherwise the colours, font, cursor, region,
// palette, graphics window and pixels return to the mode's defaults, while the buffer and the size
// are kept.
void reset_image_state(int32_t slot) {
    ScreenLock guard(screen_lock());
    ImageRecord& r = image_record(slot);
    const ModeSettings* m = settings_of(r.compat_mode);
    if (!m || r.is_text) return;
    apply_mode_defaults(r, *m);
    if (r.palette) {
        load_mode_palette(r);
        r.transparent_colour = -1;
    }
    GraphicsState& g = r.graphics;
    g.view_right = r.width - 1;
    g.view_bottom = r.height - 1;
    g.pen_x = static_cast<float>(r.width / 2);
    g.pen_y = static_cast<float>(r.height / 2);
    g.scale_x = g.scale_y = 1;
    g.window_right = static_cast<float>(r.width - 1);
    g.window_bottom = static_cast<float>(r.height - 1);
    // A record over a buffer not yet given has null pixels and nothing to clear.
    if (r.pixels) {
        std::memset(r.pixels, 0, static_cast<size_t>(r.width) * r.height * r.bytes_per_pixel);
    }
}

// The cursor and the region are reset because text_rows depends on the font's cell height.
void apply_font(uint32_t font, ImageRecord& record) {
    ScreenLock guard(screen_lock());
    record.font = font;
    record.cursor_column = 1;
    record.cursor_row = 1;
    set_print_region(record);
}

void reset_colours() {
    ScreenLock guard(screen_lock());
    // With no destination, or a destination of an unlisted mode, the colours are left as they are.
    ImageRecord* d = image_table.dest_record;
    if (!d) return;
    const ModeSettings* m = settings_of(d->compat_mode);
    if (!m) return;
    d->fore_colour = m->fore_colour;
    d->back_colour = m->back_colour;
    d->draw_colour = m->fore_colour;
}

// Frees only what the ownership bits say the record owns, so a page leaves page 0's shared palette
// alone. Bad or unused slots are ignored, as in give_back_slot.
void release_image(int32_t slot) {
    ScreenLock guard(screen_lock());
    ImageTable& t = image_table;
    if (slot < 0 || slot >= t.slot_count || !t.records[slot].in_use) return;
    ImageRecord& r = t.records[slot];
    if (r.ownership & owns_pixels) std::free(r.pixels);
    if (r.ownership & owns_palette) std::free(r.palette);
    r.pixels = nullptr;
    r.palette = nullptr;
    give_back_slot(slot);
}

// ---------------------------------------------------------------- pages and handles

int32_t ensure_page(int32_t page) {
    // Negative numbers are image handles, not pages.
    if (page < 0) return 0;
    ScreenLock guard(screen_lock());
    ImageTable& t = image_table;
    if (page >= t.page_count) {
        if (page >= t.page_capacity) {
            // Grows by at least 16 entries, or up to the page asked for. From capacity 8, page 10
            // gives max(11, 24) = 24 and page 100 gives 101. The new entries are 0, meaning not
            // yet made.
            int64_t wanted = std::max<int64_t>(static_cast<int64_t>(page) + 1, t.page_capacity + 16);
            auto* grown = static_cast<int32_t*>(
                std::realloc(t.page_table, static_cast<size_t>(wanted) * sizeof(int32_t)));
            if (!grown) {
                raise_error(ErrorCode::out_of_memory);
                return 0;
            }
            std::fill(grown + t.page_capacity, grown + wanted, 0);
            t.page_table = grown;
            t.page_capacity = static_cast<int32_t>(wanted);
        }
        // page_count grows even when the page cannot be made below, so it counts the pages asked
        // for.
        t.page_count = page + 1;
    }
    if (t.page_table[page]) return t.page_table[page];
    int32_t first = t.page_table[0];
    if (!first) return 0;  // no screen mode set yet
    const ImageRecord& zero = image_record(first);
    // create_image may grow the table and move records, so zero must not be used after this call.
    int32_t slot = create_image(zero.width, zero.height, zero.compat_mode);
    if (!slot) {
        raise_error(ErrorCode::out_of_memory);
        return 0;
    }
    ImageRecord& r = image_record(slot);
    const ImageRecord& page0 = image_record(first);  // the table may have moved
    // Pages of a mode share page 0's palette, so a palette change shows on all of them.
    if (r.palette && page0.palette) {
        std::free(r.palette);
        r.ownership &= ~owns_palette;
        r.palette = page0.palette;
    }
    // is_page makes image_free refuse the page and makes images_free_all skip it.
    r.ownership |= is_page;
    // The page takes page 0's font rather than the mode default, with the cursor and region to
    // match.
    apply_font(page0.font, r);
    t.page_table[page] = slot;
    return slot;
}

// A handle of 0 or more is a page. A negative handle names slot -handle; -1 always fails because
// slot 1 is never in use, and hardware handles fail because they lie far beyond slot_count.
int32_t resolve_image(int32_t handle, ErrorCode error) {
    if (handle >= 0) {
        int32_t slot = ensure_page(handle);
        // ensure_page may already have raised out of memory; that error is kept rather than
        // replaced by `error`.
        if (!slot && !error_pending()) raise_error(error);
        return slot;
    }
    // Negating in 64 bits keeps the lowest int32_t from overflowing.
    int64_t n = -static_cast<int64_t>(handle);
    if (n < image_table.slot_count && image_table.records[n].in_use) return static_cast<int32_t>(n);
    raise_error(error);
    return 0;
}

int32_t resolve_image_or_dest(int32_t handle, bool handle_given, ErrorCode error) {
    if (handle_given) return resolve_image(handle, error);
    // Returns 0, with the error, when there is no destination.
    if (!image_table.dest_image) raise_error(error);
    return image_table.dest_image;
}

// ---------------------------------------------------------------- selections

void dest_set(int32_t handle) {
    if (error_pending()) return;
    // Resolving runs before the lock is taken, and it may make a page exist.
    int32_t slot = resolve_image(handle, ErrorCode::invalid_handle);
    if (!slot) return;
    ScreenLock guard(screen_lock());
    image_table.dest_image = slot;
    image_table.dest_record = &image_record(slot);
}

void source_set(int32_t handle) {
    if (error_pending()) return;
    int32_t slot = resolve_image(handle, ErrorCode::invalid_handle);
    if (!slot) return;
    ScreenLock guard(screen_lock());
    image_table.source_image = slot;
    image_table.source_record = &image_record(slot);
}

// Selections are reported as negative slot handles even when they were set by page number, so a
// page in slot 2 reads back as -2; 0 means none.
int32_t dest_get() { return -image_table.dest_image; }
int32_t source_get() { return -image_table.source_image; }
int32_t visible_get() { return -image_table.visible_page; }

// The cached pointer moves with the table. Read it only under the screen lock.
ImageRecord* visible_page_record() { return image_table.visible_record; }

// ---------------------------------------------------------------- images

int32_t image_new(int32_t width, int32_t height, int32_t mode, bool mode_given) {
    if (error_pending()) return 0;
    // Sizes beyond the record's 16-bit fields are refused like any other bad size.
    if (width < 1 || height < 1 || width > 65535 || height > 65535) {
        raise_error(ErrorCode::illegal_function_call);
        return 0;
    }
    // With a mode given, the mode must be listed. Without one there must be a destination, because
    // its mode is used.
    if (mode_given ? !settings_of(mode) : !image_table.dest_record) {
        raise_error(ErrorCode::illegal_function_call);
        return 0;
    }
    if (!mode_given) mode = image_table.dest_record->compat_mode;
    ScreenLock guard(screen_lock());
    int32_t slot = create_image(width, height, mode);
    // -1 never names an image, since slot 1 stays out of use.
    if (!slot) return -1;
    if (!mode_given) {
        // The new image looks like the destination: palette, font and colours.
        const ImageRecord& d = *image_table.dest_record;
        ImageRecord& r = image_record(slot);
        if (r.palette && d.palette) std::memcpy(r.palette, d.palette, 256 * sizeof(uint32_t));
        apply_font(d.font, r);
        r.fore_colour = d.fore_colour;
        r.back_colour = d.back_colour;
        r.draw_colour = d.fore_colour;
        r.transparent_colour = d.transparent_colour;
        r.blend_off = d.blend_off;
        r.print_mode = d.print_mode;
    }
    // Slot 12 is handed back as handle -12.
    return -slot;
}

int32_t image_copy(int32_t handle, int32_t mode, bool mode_given) {
    if (error_pending()) return 0;
    int32_t from = resolve_image(handle, ErrorCode::invalid_handle);
    if (!from) return -1;
    const ImageRecord& source = image_record(from);
    if (mode_given && mode != source.compat_mode) {
        // Mode 33 from a 32-bit image makes a GPU-side copy and returns a hardware handle. Any
        // other change of mode is refused, and a mode equal to the source's acts as no mode.
        if (mode == 33 && source.compat_mode == 32) return hardware_image_copy(source);
        raise_error(ErrorCode::illegal_function_call);
        return -1;
    }
    ScreenLock guard(screen_lock());
    int32_t slot = take_slot();
    if (!slot) return -1;
    const ImageRecord& s = image_record(from);  // the table may have moved
    size_t bytes = static_cast<size_t>(s.width) * s.height * s.bytes_per_pixel;
    // Asking for at least one byte keeps a null result meaning failure.
    uint8_t* pixels = static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1));
    uint32_t* palette = s.palette ? static_cast<uint32_t*>(std::malloc(256 * sizeof(uint32_t))) : nullptr;
    if (!pixels || (s.palette && !palette)) {
        std::free(pixels);
        std::free(palette);
        give_back_slot(slot);
        return -1;
    }
    if (bytes) std::memcpy(pixels, s.pixels, bytes);
    if (palette) std::memcpy(palette, s.palette, 256 * sizeof(uint32_t));
    ImageRecord& r = image_record(slot);
    // The whole record is copied, then the parts that must not be shared are replaced: the lock,
    // so blocks over the source stay tied to the source, and both buffers. ownership drops
    // is_page, so a copy of a page can be freed.
    r = s;
    r.lock = nullptr;
    r.lock_id = 0;
    r.pixels = pixels;
    r.palette = palette;
    r.ownership = owns_pixels | (palette ? owns_palette : 0u);
    return -slot;
}

void image_free(int32_t handle, bool handle_given) {
    if (error_pending()) return;
    ImageTable& t = image_table;
    // Without a handle the destination is freed. Its slot is negated, so a page reaches the
    // is_page refusal below, and no destination gives 0.
    if (!handle_given) handle = -t.dest_image;
    // Page numbers, and handle 0 from a missing destination, are refused.
    if (handle >= 0) {
        raise_error(ErrorCode::illegal_function_call);
        return;
    }
    // Hardware handles are checked before resolve_image, which would reject them as out of range.
    if (is_hardware_handle(handle)) {
        hardware_image_free(handle);
        return;
    }
    int32_t slot = resolve_image(handle, ErrorCode::invalid_handle);
    if (!slot) return;
    if (image_record(slot).ownership & is_page) {
        raise_error(ErrorCode::illegal_function_call);
        return;
    }
    ScreenLock guard(screen_lock());
    // Selections on the freed image fall back to the visible page instead of being cleared by
    // give_back_slot.
    if (t.dest_image == slot) t.dest_image = t.visible_page;
    if (t.source_image == slot) t.source_image = t.visible_page;
    // console_image holds a handle, so it is compared with -slot.
    if (t.console_image == -slot) t.console_image = -1;
    refresh_selection_pointers();
    release_image(slot);
}

void images_free_all() {
    ImageTable& t = image_table;
    // Starts at slot 2, past the two reserved slots, and stops at the first error. Freeing only
    // pushes slots onto the free stack, so slot_count, the loop bound, stays fixed.
    for (int32_t slot = 2; slot < t.slot_count && !error_pending(); ++slot) {
        const ImageRecord& r = t.records[slot];
        if (!r.in_use || (r.ownership & is_page) || -slot == t.console_image) continue;
        image_free(-slot, true);
    }
}

void copy_page(int32_t from, int32_t to) {
    if (error_pending()) return;
    // Both sides are resolved as handles, so pages are made to exist and negative handles copy
    // images too.
    int32_t a = resolve_image(from, ErrorCode::illegal_function_call);
    if (!a) return;
    int32_t b = resolve_image(to, ErrorCode::illegal_function_call);
    // Copying an image onto itself does nothing.
    if (!b || a == b) return;
    const ImageRecord& s = image_record(a);
    ImageRecord& d = image_record(b);
    // The sizes and cell sizes must match. For one-byte cells the destination's mask must also
    // cover the source's: mode 1 (mask 3) copies into mode 13 (mask 255), but not the other way
    // round.
    bool fits = s.bytes_per_pixel == d.bytes_per_pixel && s.width == d.width && s.height == d.height &&
                (s.bytes_per_pixel != 1 || d.colour_mask >= s.colour_mask);
    if (!fits) {
        raise_error(ErrorCode::illegal_function_call);
        return;
    }
    ScreenLock guard(screen_lock());
    // Only the pixels are copied; the destination's palette, colours and graphics state stay as
    // they were.
    std::memcpy(d.pixels, s.pixels, static_cast<size_t>(s.width) * s.height * s.bytes_per_pixel);
}

// ---------------------------------------------------------------- display hold

bool display_hold() {
    // No hold is taken without automatic display, or before the housekeeping thread runs, since
    // nothing would acknowledge it.
    if (display_state.auto_display.load(std::memory_order_relaxed) == 0 ||
        !runtime_flags.display_thread_started.load(std::memory_order_relaxed)) {
        return false;
    }
    int32_t expected = 0;
    // display_pause is 0 when free, 1 when asked and 2 when acknowledged. If another hold is
    // already in place the exchange fails, so this call waits but returns false, and its
    // display_resume cannot lift the other hold.
    bool taken = display_state.display_pause.compare_exchange_strong(expected, 1);
    // The composer acknowledges at the start and the end of every call. It stops calling
    // once automatic display is switched off or the process winds down.
    while (display_state.display_pause.load(std::memory_order_acquire) != 2) {
        if (display_state.auto_display.load(std::memory_order_relaxed) == 0 ||
            runtime_flags.exit_requested.load(std::memory_order_relaxed)) {
            break;
        }
        platform_sleep_ms(0);
    }
    // A wait that broke off because display was switched off or exit was requested still reports
    // the hold as taken, so it must still be resumed.
    return taken;
}

void display_resume(bool held) {
    // Release order makes the structural changes visible before the composer sees the hold lifted.
    if (held) display_state.display_pause.store(0, std::memory_order_release);
}
