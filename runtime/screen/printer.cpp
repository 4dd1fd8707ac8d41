// The printer page: the printer statement, and the hand-over of finished pages to the
// host's printer (on the program thread when a page fills, on the housekeeping thread
// when it has been idle, and at the end of the program).

#include "runtime/screen/printer.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/core/lists.h"
#include "runtime/platform/host.h"
#include "runtime/platform/time.h"
#include "runtime/screen/image.h"
#include "runtime/screen/print.h"
#include "runtime/screen/screen_lock.h"
#include "runtime/screen/colours.h"
#include "runtime/screen/fonts.h"
#include "runtime/screen/text_screen.h"
#include "runtime/strings/basic_string.h"

PrinterOutput printer_output;

namespace {

// The page goes to the printer and starts blank again, when it holds output and, for
// the idle check, has not been used for a while. Runs on the housekeeping thread: the
// page is used directly, never through the program's destination, and the printer
// statement is kept out by printer_busy.
void hand_over_waiting_page(bool only_when_idle) {
    if (print_state.printer_active.load() != 0) return;
    print_state.printer_busy.store(1);
    if (print_state.printer_active.load() == 0 && print_state.printer_page_dirty.load() != 0) {
        double idle = std::fabs(printer_clock() - print_state.printer_last_use.load());
        if (!only_when_idle || idle >= printer_output.idle_seconds) {
            ScreenLock guard(screen_lock());
            if (int32_t slot = printer_page_slot()) {
                ImageRecord& page = image_record(slot);
                printer_capture_page(page);
                clear_image(page, 0, 15, clear_screen_given_colour);
            }
            print_state.printer_page_dirty.store(0);
        }
    }
    print_state.printer_busy.store(0);
    printer_deliver_pages();
}

}  // namespace

void printer_output_reset() {
    std::lock_guard<std::mutex> guard(printer_output.mutex);
    printer_output.idle_seconds = 10.0;
    printer_output.clock = nullptr;
    printer_output.waiting.clear();
    printer_output.last_file.clear();
}

double printer_clock() {
    if (printer_output.clock) return printer_output.clock();
    return static_cast<double>(elapsed_ms()) / 1000.0;
}

std::string printer_output_folder() { return platform_printout_folder(); }

void printer_capture_page(const ImageRecord& page) {
    CapturedPage captured;
    captured.width = page.width;
    captured.height = page.height;
    size_t count = static_cast<size_t>(page.width) * page.height;
    captured.pixels.resize(count);
    if (page.bytes_per_pixel == 1 && page.palette) {
        for (size_t i = 0; i < count; ++i) captured.pixels[i] = page.palette[page.pixels[i]] | 0xFF000000u;
    } else if (page.bytes_per_pixel == 4) {
        const auto* source = reinterpret_cast<const uint32_t*>(page.pixels);
        captured.pixels.assign(source, source + count);
    } else {
        return;  // not a pixel page: nothing to print
    }
    std::lock_guard<std::mutex> guard(printer_output.mutex);
    printer_output.waiting.push_back(std::move(captured));
}

void printer_deliver_pages() {
    std::vector<CapturedPage> pages;
    {
        std::lock_guard<std::mutex> guard(printer_output.mutex);
        pages.swap(printer_output.waiting);
    }
    for (const CapturedPage& page : pages) {
        std::string path = platform_print_page(page.pixels.data(), page.width, page.height);
        if (path.empty()) continue;
        std::lock_guard<std::mutex> guard(printer_output.mutex);
        printer_output.last_file = path;
    }
}

void printer_idle_check() { hand_over_waiting_page(true); }

void printer_flush_if_dirty() { hand_over_waiting_page(false); }

// ---------------------------------------------------------------- the printer statement

int32_t printer_page_slot() {
    int32_t slot = -print_state.printer_page.load();
    if (slot <= 1 || slot >= image_table.slot_count) return 0;
    const ImageRecord& r = image_record(slot);
    // The program could have freed the page through its handle; a record that is no
    // longer a printer page is not used.
    if (!r.in_use || r.width != 640 || r.height != 960 || r.compat_mode != 13) return 0;
    return slot;
}

int32_t printer_begin_use() {
    // Wait while the housekeeping thread hands the page over; raising printer_active
    // first and then looking at printer_busy keeps the two apart (the hand-over does
    // the same the other way round).
    for (;;) {
        while (print_state.printer_busy.load() != 0) platform_sleep_ms(64);
        print_state.printer_active.store(1);
        if (print_state.printer_busy.load() == 0) break;
        print_state.printer_active.store(0);
    }
    int32_t slot;
    {
        ScreenLock guard(screen_lock());
        slot = printer_page_slot();
    }
    if (slot) return slot;
    int32_t previous = image_table.dest_image;
    int32_t handle = image_new(640, 960, 13, true);
    if (handle < -1) {
        print_state.printer_page.store(handle);
        select_destination(-handle);
        clear_screen(0, 15, clear_screen_given_colour);
        set_font(16, handle, true);
        set_colours(0, 15, 0, colours_given_fore | colours_given_back);
        set_print_region(1, 60, 1);
        restore_destination(previous);
    }
    return error_pending() ? 0 : printer_page_slot();
}

void printer_end_use() { print_state.printer_active.store(0); }

void printer_print(const BasicString* text, int32_t newline) {
    if (error_pending()) return;
    int32_t previous = image_table.dest_image;
    if (int32_t slot = printer_begin_use()) {
        select_destination(slot);
        print_state.printer_page_dirty.store(1);
        print_state.printer_last_use.store(printer_clock());
        print_text(text, newline);
    }
    restore_destination(previous);
    printer_end_use();
    printer_deliver_pages();
}

int32_t printer_position(int32_t n) {
    if (error_pending()) return 0;
    if (n < 0 || n > 3) {
        raise_error(ErrorCode::illegal_function_call);
        return 0;
    }
    return print_state.printer_column;
}
