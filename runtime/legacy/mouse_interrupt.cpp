// Interrupt 0x33, the mouse driver's services, answered from the runtime's own mouse
// state: the newest event of the program's current mouse queue, placed on the
// visible page.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "runtime/core/lists.h"
#include "runtime/core/runtime_lists.h"
#include "runtime/legacy/legacy.h"
#include "runtime/screen/fonts.h"
#include "runtime/screen/image.h"

namespace {

// The parts of a 12-byte mouse event that the driver reports.
struct NewestEvent {
    int16_t x = 0, y = 0;  // window pixels
    int32_t buttons = 0;   // bit 0 left, bit 1 middle, bit 2 right
};

// The event at the queue's write index. The window thread writes each event before it
// moves the write index to it, and the next event goes to the slot after, so the event
// read here is complete. False when there is no queue.
bool newest_event(NewestEvent& event) {
    if (!runtime_lists.mouse_queues) return false;
    auto* queue = static_cast<MouseQueue*>(list_get(runtime_lists.mouse_queues, runtime_lists.mouse_read_queue));
    if (!queue || !queue->events) return false;
    int32_t index = std::atomic_ref<int32_t>(queue->write_index).load(std::memory_order_acquire);
    if (index < 0 || index > queue->last_index) return false;
    const uint8_t* bytes = queue->events + static_cast<size_t>(index) * 12;
    std::memcpy(&event.x, bytes, 2);
    std::memcpy(&event.y, bytes + 2, 2);
    std::memcpy(&event.buttons, bytes + 4, 4);
    return true;
}

// Compatibility modes whose horizontal positions the driver reports doubled (their
// pages are half as wide as the driver's 640-pixel range).
bool doubles_x(uint16_t compat_mode) { return compat_mode == 1 || compat_mode == 7 || compat_mode == 13; }

// AX = 3: buttons in BX (1 left, 2 right), the position in CX and DX.
void report_position(X86Registers& r) {
    NewestEvent event;
    newest_event(event);
    uint16_t buttons = static_cast<uint16_t>((event.buttons & 1) + ((event.buttons & 4) ? 2 : 0));

    int32_t x = event.x, y = event.y;
    if (legacy_state.handlers.window_to_frame) legacy_state.handlers.window_to_frame(event.x, event.y, &x, &y);
    int32_t cx = x, cy = y;
    if (const ImageRecord* page = image_table.visible_record) {
        if (page->is_text) {
            // The character cell under the pixel, as a 1-based column and row, then the
            // driver's 8 x 8 virtual cells: trunc(8 * (column - 0.5)).
            int32_t cell_width = std::max(1, font_cell_width(page->font));
            int32_t cell_height = std::max(1, font_cell_height(page->font));
            int32_t column = std::clamp(x, 0, page->width * cell_width - 1) / cell_width + 1;
            int32_t row = std::clamp(y, 0, page->height * cell_height - 1) / cell_height + 1;
            cx = std::min(static_cast<int32_t>(std::trunc(8 * (column - 0.5))), page->width * 8 - 1);
            cy = std::min(static_cast<int32_t>(std::trunc(8 * (row - 0.5))), page->height * 8 - 1);
        } else {
            cx = std::clamp(x, 0, page->width - 1);
            cy = std::clamp(y, 0, page->height - 1);
            if (doubles_x(page->compat_mode)) cx *= 2;
        }
    }
    x86_set_reg16(r, reg_bx, buttons);
    x86_set_reg16(r, reg_cx, static_cast<uint16_t>(cx));
    x86_set_reg16(r, reg_dx, static_cast<uint16_t>(cy));
}

}  // namespace

void mouse_interrupt_service(X86Machine& m, uint8_t number) {
    if (number != 0x33) return;
    X86Registers& r = m.registers;
    switch (x86_reg16(r, reg_ax)) {
    case 0:
        // Driver present, two buttons.
        x86_set_reg16(r, reg_ax, 0xFFFF);
        x86_set_reg16(r, reg_bx, 2);
        break;
    case 1:
        if (legacy_state.handlers.show_pointer) legacy_state.handlers.show_pointer();
        break;
    case 2:
        if (legacy_state.handlers.hide_pointer) legacy_state.handlers.hide_pointer();
        break;
    case 3:
        report_position(r);
        break;
    default:
        break;
    }
}

void mouse_interrupt(int32_t number) {
    if (number < 0 || number > 255) return;
    mouse_interrupt_service(legacy_state.machine, static_cast<uint8_t>(number));
}
