#pragma once
// Images and screen pages: the ImageRecord, the ImageTable, image handles, pages, the
// screen-mode and width statements. All operations run on the program thread and do
// nothing while a run-time error is pending.

#include <cstdint>
#include <mutex>

struct MemoryLock;
enum class ErrorCode : int32_t;
struct BasicString;

// The drawing state that is copied as a whole between pages.
struct GraphicsState {
    int32_t view_left, view_top, view_right, view_bottom;
    int32_t view_origin_x, view_origin_y;
    float pen_x, pen_y;
    uint8_t mapping;  // 0 none, 1 view port set, 2 logical window set
    float scale_x, scale_y, offset_x, offset_y;
    float window_left, window_top, window_right, window_bottom;
    double draw_angle;
    double draw_scale;
};

// ownership bits
enum : uint32_t {
    owns_palette = 1,
    is_page = 2,
    owns_pixels = 4,
};

struct ImageRecord {
    MemoryLock* lock;
    uint64_t lock_id;
    uint8_t in_use;
    uint8_t is_text;
    uint8_t is_console;
    uint16_t width;   // columns of a text image, pixels otherwise
    uint16_t height;  // rows of a text image, pixels otherwise
    uint8_t bytes_per_pixel;
    uint8_t bits_per_pixel;
    uint32_t colour_mask;
    uint16_t compat_mode;
    uint32_t fore_colour;
    uint32_t back_colour;
    uint32_t draw_colour;
    uint32_t font;
    int16_t region_top, region_bottom;
    int16_t cursor_column, cursor_row;
    uint8_t cursor_visible;
    uint8_t cursor_start, cursor_stop;
    uint8_t* pixels;
    uint32_t ownership;
    uint32_t* palette;
    int32_t transparent_colour;
    uint8_t blend_off;
    uint8_t wrap_pending;  // 0 normal, 1 newline held back, 2 held and cursor shown below
    uint8_t print_mode;    // 1 ink only, 2 background only, 3 both
    GraphicsState graphics;
};

// ---------------------------------------------------------------- the table

// Handles of GPU-side images (hardware images): handle = list index +
// hardware_handle_base, valid in [hardware_handle_base, hardware_handle_end). Handles
// from -1 down to hardware_handle_end name table slots, so the table never grows past
// that many slots.
constexpr int32_t hardware_handle_base = -16777216;
constexpr int32_t hardware_handle_end = -8388608;
constexpr int32_t max_image_slots = -hardware_handle_end;
constexpr int32_t image_table_growth = 4096;

constexpr bool is_hardware_handle(int32_t handle) {
    return handle >= hardware_handle_base && handle < hardware_handle_end;
}

// Bits of the `given` argument of screen_statement and width_statement.
enum : int32_t {
    screen_given_mode = 1,
    screen_given_active = 4,
    screen_given_visible = 8,
    width_given_columns = 1,
    width_given_rows = 2,
};

// The image table, the page list and the three selections. Records move when the table
// grows: keep slot numbers, not record pointers, across anything that may create an
// image. Changed only on the program thread, with the screen lock held.
struct ImageTable {
    ImageRecord* records = nullptr;
    int32_t capacity = 0;
    int32_t slot_count = 0;       // slots 0..slot_count-1 were handed out at some time
    int32_t* free_slots = nullptr;
    int32_t free_capacity = 0;
    int32_t free_top = -1;        // index of the top of the free-slot stack, -1 empty

    int32_t* page_table = nullptr;  // slot of each page of the current mode, 0 not yet made
    int32_t page_count = 1;
    int32_t page_capacity = 0;

    int32_t visible_page = 0;  // slots
    int32_t dest_image = 0;
    int32_t source_image = 0;
    ImageRecord* visible_record = nullptr;  // cached, recomputed after every growth
    ImageRecord* dest_record = nullptr;
    ImageRecord* source_record = nullptr;

    int32_t last_active_page = 0;
    uint8_t page0_is_image = 0;
    int32_t screen_untouched = 0;
    int32_t pending_width_columns = -1;
    int32_t pending_width_rows = -1;
    int32_t pending_width_font = -1;
    int32_t printer_width = 80;
    int32_t console_image = -1;  // -1 until a program uses the console (console_image.h)

    // The two 32-bit images made at start-up (handles).
    int32_t startup_image_small = 0;
    int32_t startup_image_large = 0;

    // Sizes past which growing the table or the free-slot stack counts as running out
    // of memory (critical errors 502 and 503); tests lower them to reach those paths.
    int32_t slot_limit = max_image_slots;
    int32_t free_slot_limit = max_image_slots;
};
extern ImageTable image_table;

// Start-up: frees everything the table holds, then makes 4096 zeroed records and
// consumes slots 0 and 1 so that no handle names them.
void image_table_reset();

// Start-up: screen mode 0 (screen_untouched = 1 afterwards), then the two 32-bit
// images of 16 x 16 and 32 x 32 pixels.
void screen_first_page();

// Tests: glyphs and palettes, fonts, the table and the first screen, as at start-up,
// with any pending error cleared. The first image a program makes is then -12.
void screen_reset_for_tests();

// ---------------------------------------------------------------- slots and records

// A zeroed record with in_use = 1; critical error 502 when the table cannot grow.
int32_t take_slot();
// Zeroes the record and pushes the slot (out-of-range and unused slots are ignored);
// critical error 503 when the free-slot stack cannot grow.
void give_back_slot(int32_t slot);
// The record of a slot (no checks; valid until the table next grows).
inline ImageRecord& image_record(int32_t slot) { return image_table.records[slot]; }

// A record over a buffer it does not own, with the mode's defaults; 0 for a bad size
// or mode, or when its palette cannot be had.
int32_t init_image_record(uint8_t* buffer, int32_t width, int32_t height, int32_t mode);
// init_image_record with a buffer of its own (text cells 0x20, 0x07; pixels zero);
// 0 when memory runs out.
int32_t create_image(int32_t width, int32_t height, int32_t mode);
// A pixel image back to its mode's defaults with a cleared buffer (width statement).
void reset_image_state(int32_t slot);
// Font, cursor at 1, 1 and the print region for the font's row count.
void apply_font(uint32_t font, ImageRecord& record);
// The destination's mode's default colours.
void reset_colours();
// Frees an image's owned buffer and palette and gives its slot back.
void release_image(int32_t slot);

// Makes a page exist (created like page 0) and returns its slot; 0 when that failed.
int32_t ensure_page(int32_t page);
// The slot a handle names: a page (made to exist) or a valid negative handle; raises
// `error` and returns 0 otherwise.
int32_t resolve_image(int32_t handle, ErrorCode error);
// As resolve_image, or the destination when the handle was not given.
int32_t resolve_image_or_dest(int32_t handle, bool handle_given, ErrorCode error);

// ---------------------------------------------------------------- selections

void dest_set(int32_t handle);
void source_set(int32_t handle);
int32_t dest_get();
int32_t source_get();
int32_t visible_get();

// Recomputes the cached record pointers of the three selections from their slots.
void refresh_selection_pointers();

// The visible page's record, or null. Call with the screen lock held (frame composer).
ImageRecord* visible_page_record();

// ---------------------------------------------------------------- images

int32_t image_new(int32_t width, int32_t height, int32_t mode, bool mode_given);
int32_t image_copy(int32_t handle, int32_t mode, bool mode_given);
void image_free(int32_t handle, bool handle_given);
void images_free_all();
void copy_page(int32_t from, int32_t to);

// ---------------------------------------------------------------- statements

// Both may wait for the frame composer: call them without the screen lock held.
void screen_statement(int32_t mode, int32_t active_page, int32_t visible_page, int32_t given);
void width_statement(int32_t device, int32_t columns, int32_t rows, int32_t buffer_columns,
                     int32_t buffer_rows, int32_t given);

// Holds off the frame composer while the visible page's structure changes: asks, then
// waits for its acknowledgement (only while automatic display runs and the housekeeping
// thread has started). Returns whether a hold was taken; pass that to display_resume.
bool display_hold();
void display_resume(bool held);
