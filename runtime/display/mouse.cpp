/*
 * Carries pointer input between the window thread, the renderer and the program. Window-thread
 * handlers turn each button, move, wheel and raw-motion event into MouseEvents appended to the
 * current write queue, and they also record them as snapshots of the mouse device. The renderer
 * publishes the frame's placement under mapping_lock, and program-thread readers use it to turn
 * window coordinates into page pixels or text cells. Cursor and warp requests travel from the
 * program to the window thread through atomics that mouse_apply_requests drains. Dropped files are
 * held under drop_lock until they are read or the drop is finished.
 */
#include "runtime/display/mouse.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

#include "runtime/core/devices.h"
#include "runtime/core/display_state.h"
#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/core/lists.h"
#include "runtime/core/process.h"
#include "runtime/display/renderer.h"
#include "runtime/display/window.h"
#include "runtime/platform/time.h"
#include "runtime/platform/window_input.h"
#include "runtime/screen/fonts.h"
#include "runtime/screen/image.h"
#include "runtime/strings/basic_string.h"

// Shared by the threads: mapping is guarded by mapping_lock, the drop fields by drop_lock, and the
// requests and pointer style are atomics.
MouseState mouse_state;

namespace {

constexpr int32_t mouse_device = 2;
constexpr int32_t wheel_axis = 2;  // the third wheel of the mouse device

struct PointerStyle {
    const char* name;
    int32_t constant;
};

// pointer_style_constant searches this table after upper-casing the name. Any name not found
// yields 0, which mouse_show refuses.
constexpr PointerStyle pointer_styles[] = {
    {"DEFAULT",             pointer_left_arrow},
    {"LINK",                pointer_info},
    {"TEXT",                pointer_text},
    {"CROSSHAIR",           pointer_crosshair},
    {"VERTICAL",            pointer_up_down},
    {"HORIZONTAL",          pointer_left_right},
    {"TOPLEFT_BOTTOMRIGHT", pointer_top_left_corner},
    {"TOPRIGHT_BOTTOMLEFT", pointer_top_right_corner},
    {"WAIT",                pointer_wait},
    {"HELP",                pointer_help},
    {"CYCLE",               pointer_cycle},
    {"MOVE",                pointer_cycle},
};
static_assert(std::size(pointer_styles) == 12, "eleven shapes, MOVE and CYCLE alike");

// Clamps before narrowing, so 40000 becomes 32767 instead of wrapping to a negative value.
int16_t to_int16(int value) { return static_cast<int16_t>(std::clamp(value, -32768, 32767)); }

// Appends an event made from the newest one of the write queue: its position and
// buttons, no movement, then the change.
template <typename Change>
void append_change(Change change) {
    // pass_mouse_event takes the same lock, so reading the newest event and appending its
    // successor happen as one step.
    std::lock_guard<std::mutex> guard(mouse_queues.append_lock);
    MouseQueue* queue = mouse_queues.write_record.load();
    // With no write queue yet, the event is dropped.
    if (!queue) return;
    MouseEvent event = mouse_queue_newest(*queue);
    event.movement_x = 0;
    event.movement_y = 0;
    change(event);
    mouse_queue_append(*queue, event);
}

// The mouse device's snapshots, once the devices exist.
bool mouse_device_ready() {
    const DeviceRecord& d = device_table.devices[mouse_device];
    return d.in_use && d.active && d.snapshots;
}

void record_button(int32_t button, uint8_t value) {
    if (!mouse_device_ready()) return;
    // A negative snapshot means none could be started, and nothing is then committed.
    int32_t snapshot = device_begin_event(mouse_device);
    if (snapshot < 0) return;
    device_set_button(mouse_device, snapshot, button, value);
    device_commit_event(mouse_device);
}

void record_wheel(float value) {
    if (!mouse_device_ready()) return;
    int32_t snapshot = device_begin_event(mouse_device);
    if (snapshot < 0) return;
    device_set_wheel(mouse_device, snapshot, wheel_axis, value);
    device_commit_event(mouse_device);
}

// A window coordinate clamped to the frame and spread over -1 .. 1.
float axis_value(int position, int32_t frame_size) {
    // A frame of 0 or 1 pixels would divide by zero below, so it maps to the centre.
    if (frame_size <= 1) return 0.0f;
    int clamped = std::clamp(position, 0, frame_size - 1);
    // Example for a frame 640 wide: 0 gives -1, 639 gives 1, and a position of 700 is clamped to
    // 639, giving 1.
    return static_cast<float>(clamped) * 2.0f / static_cast<float>(frame_size - 1) - 1.0f;
}

PointerMapping mapping_now() {
    // The copy is taken under the lock, so the caller gets placement and frame size from the same
    // publish.
    std::lock_guard<std::mutex> guard(mouse_state.mapping_lock);
    return mouse_state.mapping;
}

// The queue a program function reads: the given one, else the default read queue.
MouseQueue* queue_of(int32_t queue, bool given) {
    MouseQueue* q = mouse_queue_get(given ? queue : runtime_lists.mouse_read_queue);
    if (!q) raise_error(ErrorCode::invalid_handle);
    return q;
}

// A window coordinate as a frame pixel (clamped to the frame last rendered).
int32_t frame_pixel(int32_t window_position, bool horizontal) {
    const PointerMapping m = mapping_now();
    const Placement& p = m.placement;
    const double corner = horizontal ? p.x1 : p.y1;
    double scale = horizontal ? p.scale_x : p.scale_y;
    // A scale that is zero, negative or NaN is treated as 1, so the division stays finite.
    if (!(scale > 0)) scale = 1;
    const int32_t frame_size = horizontal ? m.frame_width : m.frame_height;
    // Maps through pixel centres. With corner 80 and scale 2, window 81 gives (1.5)/2 - 0.5 =
    // 0.25, which is pixel 0, and window 83 gives 1.25, which is pixel 1.
    int32_t pixel = round_to_int((window_position - corner + 0.5) / scale - 0.5);
    // The max keeps the clamp range valid when the frame size is 0.
    return std::clamp(pixel, 0, std::max(frame_size - 1, 0));
}

// A window coordinate as a frame pixel, then as a pixel or 1-based cell of the visible
// page. `horizontal` picks the axis.
float page_position(int16_t window_position, bool horizontal) {
    int32_t pixel = frame_pixel(window_position, horizontal);
    const ImageRecord* page = image_table.visible_record;
    // With no visible page, the frame pixel is returned unchanged.
    if (!page) return static_cast<float>(pixel);
    int32_t cell = 1;
    int32_t page_size = horizontal ? page->width : page->height;
    if (page->is_text) {
        cell = horizontal ? font_cell_width(page->font) : font_cell_height(page->font);
        if (cell <= 0) cell = 1;
        // On a text page the pixel is clamped to the page's width in cells times the cell size,
        // then turned into a 1-based cell. With 8-pixel cells, pixel 17 gives 17 / 8 + 1 = 3.
        page_size *= cell;
    }
    pixel = std::clamp(pixel, 0, std::max(page_size - 1, 0));
    return page->is_text ? static_cast<float>(pixel / cell + 1) : static_cast<float>(pixel);
}

// Waits in 100 ms steps until the window exists (or the process ends). False when the
// process is ending.
bool wait_for_window() {
    while (!runtime_flags.window_exists.load()) {
        if (runtime_flags.exit_requested.load(std::memory_order_relaxed)) return false;
        wait_check(0);
        platform_sleep_ms(100);
    }
    return true;
}

// Ends the drop whose files are held (drop_lock held).
void finish_drop_locked() {
    MouseState& m = mouse_state;
    // A handle of 0 means no drop is held, and nothing is passed back to the platform.
    if (m.dropped_handle) platform_drop_finish(m.dropped_handle);
    m.dropped_handle = 0;
    m.dropped_count = 0;
    // Set to -1 so the next read without an index starts at the first file.
    m.drop_index = -1;
}

}  // namespace

// Restores the arrow pointer and clears pending cursor and warp requests. It also resets the
// mapping to a placement computed from 640 by 400 sizes and ends any held drop with acceptance
// off. The two locks are taken one after the other, never together.
void mouse_reset() {
    MouseState& m = mouse_state;
    m.pointer_style = pointer_left_arrow;
    m.cursor_request = -1;
    m.warp_request = -1;
    {
        std::lock_guard<std::mutex> guard(m.mapping_lock);
        m.mapping = PointerMapping{};
        m.mapping.placement = compute_placement(640, 400, 640, 400, 0, 0, 0);
    }
    std::lock_guard<std::mutex> guard(m.drop_lock);
    finish_drop_locked();
    m.drop_accepting = 0;
}

// ---------------------------------------------------------------- window thread

void mouse_button_changed(int button, int state, int x, int y) {
    // Only buttons 0 to 2 have bits in the event; any other button is ignored.
    if (button < 0 || button > 2) return;
    const int32_t bit = 1 << button;
    // A state of 0 means pressed.
    const bool down = state == 0;
    append_change([&](MouseEvent& e) {
        e.x = to_int16(x);
        e.y = to_int16(y);
        e.buttons = down ? (e.buttons | bit) : (e.buttons & ~bit);
    });
    // The device receives the same change after the queue does.
    record_button(button, down ? 1 : 0);
}

void mouse_moved(int x, int y) {
    // Two identical events, each a step for the program's mouse_input.
    for (int i = 0; i < 2; ++i) {
        append_change([&](MouseEvent& e) {
            e.x = to_int16(x);
            e.y = to_int16(y);
        });
    }
    // The device axes are computed from the raw window coordinates against the published frame
    // size; the placement is not applied to them.
    if (!mouse_device_ready()) return;
    const PointerMapping m = mapping_now();
    int32_t snapshot = device_begin_event(mouse_device);
    if (snapshot < 0) return;
    device_set_axis(mouse_device, snapshot, 0, axis_value(x, m.frame_width));
    device_set_axis(mouse_device, snapshot, 1, axis_value(y, m.frame_height));
    device_commit_event(mouse_device);
}

void mouse_wheel_turned(int, int direction, int x, int y) {
    // A direction of 0 has nothing to report.
    if (direction == 0) return;
    const int32_t bit = direction > 0 ? mouse_bit_wheel_away : mouse_bit_wheel_toward;
    // A wheel step appears as two events: one with the wheel bit set at the pointer's position,
    // then one with it cleared. The device gets -1 or 1 followed by 0 in the same way. Turning
    // away gives -1 on the device, matching the -1 that mouse_wheel returns.
    append_change([&](MouseEvent& e) {
        e.x = to_int16(x);
        e.y = to_int16(y);
        e.buttons |= bit;
    });
    append_change([&](MouseEvent& e) { e.buttons &= ~bit; });
    record_wheel(direction > 0 ? -1.0f : 1.0f);
    record_wheel(0.0f);
}

// Raw motion carries only the movement; position and buttons are copied from the newest event.
void mouse_raw_moved(int32_t dx, int32_t dy) {
    append_change([&](MouseEvent& e) {
        e.movement_x = to_int16(dx);
        e.movement_y = to_int16(dy);
    });
}

void mouse_files_dropped(int64_t handle) {
    MouseState& m = mouse_state;
    std::lock_guard<std::mutex> guard(m.drop_lock);
    // A held earlier drop is ended before the new handle replaces it.
    if (m.dropped_count > 0) finish_drop_locked();
    m.dropped_handle = handle;
    m.dropped_count = platform_drop_count(handle);
    // The new drop is read from its first file, whatever was read of the one before.
    m.drop_index = -1;
}

// Read by frame_pixel, and so by every position reader, and by mouse_moved.
void mouse_publish_mapping(const Placement& placement, int32_t frame_width, int32_t frame_height) {
    std::lock_guard<std::mutex> guard(mouse_state.mapping_lock);
    mouse_state.mapping.placement = placement;
    mouse_state.mapping.frame_width = frame_width;
    mouse_state.mapping.frame_height = frame_height;
}

void mouse_apply_requests() {
    // Exchanging with -1 takes each request once. When several stores happen between calls, only
    // the latest is applied.
    int32_t cursor = mouse_state.cursor_request.exchange(-1);
    if (cursor >= 0) window_set_cursor(cursor);
    int64_t warp = mouse_state.warp_request.exchange(-1);
    // x is held in the high 32 bits and y in the low 32. Because mouse_move only stores
    // nonnegative pixels, a packed pair never equals the -1 that means none.
    if (warp != -1) window_warp_pointer(static_cast<int32_t>(warp >> 32), static_cast<int32_t>(warp & 0xFFFFFFFF));
}

// ---------------------------------------------------------------- program thread

int32_t mouse_input(int32_t queue, bool given) {
    // Every program-thread entry returns a neutral value while an error is pending.
    if (error_pending()) return 0;
    MouseQueue* q = queue_of(queue, given);
    if (!q) return 0;
    // Returns -1 when mouse_queue_advance reports a step to another event, and 0 otherwise.
    return mouse_queue_advance(*q) ? -1 : 0;
}

float mouse_x(int32_t queue, bool given) {
    if (error_pending()) return 0;
    MouseQueue* q = queue_of(queue, given);
    return q ? page_position(mouse_queue_current(*q).x, true) : 0;
}

float mouse_y(int32_t queue, bool given) {
    if (error_pending()) return 0;
    MouseQueue* q = queue_of(queue, given);
    return q ? page_position(mouse_queue_current(*q).y, false) : 0;
}

int32_t mouse_button(int32_t n, int32_t queue, bool given) {
    if (error_pending()) return 0;
    // n of 0 or less is an error, while n above 3 simply reads as not pressed.
    if (n <= 0) {
        raise_error(ErrorCode::illegal_function_call);
        return 0;
    }
    MouseQueue* q = queue_of(queue, given);
    if (!q || n > 3) return 0;
    // Button 2 is the right one, button 3 the middle one.
    constexpr int32_t bits[] = {mouse_bit_left, mouse_bit_right, mouse_bit_middle};
    return (mouse_queue_current(*q).buttons & bits[n - 1]) ? -1 : 0;
}

int32_t mouse_wheel(int32_t queue, bool given) {
    if (error_pending()) return 0;
    MouseQueue* q = queue_of(queue, given);
    if (!q) return 0;
    int32_t buttons = mouse_queue_current(*q).buttons;
    bool away = buttons & mouse_bit_wheel_away;
    bool toward = buttons & mouse_bit_wheel_toward;
    // Both bits or neither give 0; away gives -1 and toward gives 1.
    return away == toward ? 0 : (away ? -1 : 1);
}

float mouse_movement_x(int32_t queue, bool given) {
    if (error_pending()) return 0;
    MouseQueue* q = queue_of(queue, given);
    return q ? static_cast<float>(mouse_queue_current(*q).movement_x) : 0;
}

float mouse_movement_y(int32_t queue, bool given) {
    if (error_pending()) return 0;
    MouseQueue* q = queue_of(queue, given);
    return q ? static_cast<float>(mouse_queue_current(*q).movement_y) : 0;
}

void mouse_move(double x, double y) {
    if (error_pending()) return;
    const ImageRecord* page = image_table.visible_record;
    if (!page) return;
    int32_t px = 0, py = 0;
    if (page->is_text) {
        const int32_t cw = std::max(font_cell_width(page->font), 1);
        const int32_t ch = std::max(font_cell_height(page->font), 1);
        // Cells are 1-based, and anything within half a cell of the page is accepted. With 8-pixel
        // cells, x = 1 gives pixel 4, the middle of the first cell.
        if (!(x >= 0.5 && x <= page->width + 0.5 && y >= 0.5 && y <= page->height + 0.5)) {
            raise_error(ErrorCode::illegal_function_call);
            return;
        }
        px = std::clamp(round_to_int(cw * (x - 0.5)), 0, page->width * cw - 1);
        py = std::clamp(round_to_int(ch * (y - 0.5)), 0, page->height * ch - 1);
    } else {
        // Far-off values are refused before rounding, which could not hold them.
        if (x > -1 && x < page->width && y > -1 && y < page->height) {
            px = round_to_int(x);
            py = round_to_int(y);
        }
        // The rounded value is checked as well. On a page 640 wide, x = 639.7 passes the first
        // test but rounds to 640 and is refused.
        if (!(x > -1 && x < page->width && y > -1 && y < page->height) || px < 0 || px >= page->width || py < 0 ||
            py >= page->height) {
            raise_error(ErrorCode::illegal_function_call);
            return;
        }
    }
    // The window's own pixels: the presentation's scaling is not applied.
    if (runtime_flags.window_exists.load()) {
        // The unsigned cast keeps y's sign bits out of the high half, where x is stored.
        mouse_state.warp_request.store(int64_t{px} << 32 | static_cast<uint32_t>(py));
    }
}

void mouse_window_to_frame(int32_t window_x, int32_t window_y, int32_t* frame_x, int32_t* frame_y) {
    *frame_x = frame_pixel(window_x, true);
    *frame_y = frame_pixel(window_y, false);
}

// The newest event is returned with its position already converted to the page's pixels or cells.
MouseEvent mouse_newest_event(float& x, float& y) {
    MouseEvent event = mouse_current_newest();
    x = page_position(event.x, true);
    y = page_position(event.y, false);
    return event;
}

// The new queue is linked to the current write queue as its parent and then becomes the write
// queue, so window events land in it. pass_mouse_event forwards its events to the parent.
int32_t open_mouse_queue() {
    if (error_pending()) return 0;
    int64_t handle = list_add(runtime_lists.mouse_queues);
    auto* queue = handle ? static_cast<MouseQueue*>(list_get(runtime_lists.mouse_queues, handle)) : nullptr;
    // On failure, any handle that was added is removed before out_of_memory is raised.
    if (!queue || !mouse_queue_init(*queue)) {
        if (handle) list_remove(runtime_lists.mouse_queues, handle);
        raise_error(ErrorCode::out_of_memory);
        return 0;
    }
    queue->parent = static_cast<int32_t>(runtime_lists.mouse_write_queue);
    // The parent's child link is set only when a previous write queue exists.
    if (MouseQueue* parent = mouse_queue_get(runtime_lists.mouse_write_queue)) {
        parent->child = static_cast<int32_t>(handle);
    }
    mouse_queue_set_write(handle);
    return static_cast<int32_t>(handle);
}

namespace {

// The checks of pass_mouse_event and close_mouse_queue: the queue exists and is not the
// default read queue.
MouseQueue* passable_queue(int32_t queue) {
    MouseQueue* q = mouse_queue_get(queue);
    if (!q) {
        raise_error(ErrorCode::invalid_handle);
        return nullptr;
    }
    // The default read queue has no parent to pass events to, so using it here is an illegal call.
    if (queue == runtime_lists.mouse_read_queue) {
        raise_error(ErrorCode::illegal_function_call);
        return nullptr;
    }
    return q;
}

}  // namespace

void pass_mouse_event(int32_t queue) {
    if (error_pending()) return;
    MouseQueue* q = passable_queue(queue);
    if (!q) return;
    MouseQueue* parent = mouse_queue_get(q->parent);
    if (!parent) return;
    MouseEvent event = mouse_queue_current(*q);
    // Uses the same lock as window-thread appends, so the parent is never written by two threads
    // at once.
    std::lock_guard<std::mutex> guard(mouse_queues.append_lock);
    mouse_queue_append(*parent, event);
}

void close_mouse_queue(int32_t queue) {
    if (error_pending()) return;
    passable_queue(queue);
}

int32_t pointer_style_constant(const BasicString* style) {
    if (!style) return 0;
    // A negative length is read as empty. Upper-casing makes the match ignore case.
    std::string name(reinterpret_cast<const char*>(style->chars), static_cast<size_t>(std::max(style->length, 0)));
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const PointerStyle& s : pointer_styles) {
        if (name == s.name) return s.constant;
    }
    return 0;
}

void mouse_show(const BasicString* style, bool given) {
    if (error_pending()) return;
    // A given style is stored even when no request follows, so a later show without a style uses
    // it.
    if (given) {
        int32_t constant = pointer_style_constant(style);
        if (constant == 0) {
            raise_error(ErrorCode::illegal_function_call);
            return;
        }
        mouse_state.pointer_style = constant;
    }
    // With the window hidden or the process ending, no cursor request is made.
    if (display_state.window_hidden.load() || !wait_for_window()) return;
    mouse_state.cursor_request.store(mouse_state.pointer_style.load());
}

void mouse_hide() {
    if (error_pending()) return;
    if (display_state.window_hidden.load() || !wait_for_window()) return;
    mouse_state.cursor_request.store(pointer_none);
}

void accept_dropped_files(int32_t how) {
    if (error_pending()) return;
    // 0 and 1 accept dropped files; 2 refuses them.
    if (how < 0 || how > 2) {
        raise_error(ErrorCode::illegal_function_call);
        return;
    }
    const bool accept = how != 2;
    {
        std::lock_guard<std::mutex> guard(mouse_state.drop_lock);
        // Stored as -1 for accepting and 0 for refusing; this is the value accepting_dropped_files
        // returns.
        mouse_state.drop_accepting = accept ? -1 : 0;
    }
    // A hidden window has no handle to pass: the call then changes nothing there.
    if (display_state.window_hidden.load()) return;
    // Unlike wait_for_window, this also waits for the renderer's window handle, which
    // platform_drop_accept needs.
    while (!runtime_flags.window_exists.load() || renderer_state.window_handle.load() == 0) {
        if (runtime_flags.exit_requested.load(std::memory_order_relaxed)) return;
        wait_check(0);
        platform_sleep_ms(100);
    }
    platform_drop_accept(accept);
}

int32_t accepting_dropped_files() {
    std::lock_guard<std::mutex> guard(mouse_state.drop_lock);
    return mouse_state.drop_accepting;
}

int32_t dropped_file_count() {
    std::lock_guard<std::mutex> guard(mouse_state.drop_lock);
    return mouse_state.dropped_count;
}

BasicString* dropped_file(int32_t n, bool given) {
    if (error_pending()) return string_new(0, true);
    MouseState& m = mouse_state;
    // The name is copied out under the lock and turned into a string only after the lock is
    // released.
    char name[dropped_name_buffer];
    int32_t length = 0;
    {
        std::lock_guard<std::mutex> guard(m.drop_lock);
        if (m.dropped_count == 0) return string_new(0, true);
        // Counted in 64 bits: n - 1 of the lowest int32 would overflow.
        const int64_t index = given ? int64_t{n} - 1 : int64_t{m.drop_index} + 1;
        if (index < 0 || index >= m.dropped_count) {
            // A given index out of range leaves the drop held; an unindexed read that has run past
            // the end finishes it.
            if (!given) finish_drop_locked();
            return string_new(0, true);
        }
        length = platform_drop_file(m.dropped_handle, static_cast<int32_t>(index), name, dropped_name_buffer);
        // A length of 0 is taken as failure, and the drop is ended.
        if (length == 0) {
            finish_drop_locked();
            return string_new(0, true);
        }
        m.drop_index = static_cast<int32_t>(index);
        // A read with a given index never finishes the drop, but it moves drop_index, so the next
        // unindexed read continues after it.
        if (!given && index == m.dropped_count - 1) finish_drop_locked();
    }
    BasicString* result = string_new(static_cast<uint32_t>(length), true);
    if (result && result->chars) std::memcpy(result->chars, name, static_cast<size_t>(length));
    return result;
}

void finish_drop() {
    std::lock_guard<std::mutex> guard(mouse_state.drop_lock);
    finish_drop_locked();
}
