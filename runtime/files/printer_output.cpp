// Printer pages to PNG files and the print spooler; the idle and final hand-over.

#include "runtime/files/printer_output.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "runtime/files/png_file.h"
#include "runtime/lifecycle/lists.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/image.h"
#include "runtime/screen/print.h"
#include "runtime/screen/screen_lock.h"
#include "runtime/screen/text_screen.h"

PrinterOutput printer_output;

namespace {

// A name of date, time and counter that no file in the folder has yet.
std::string new_file_name(const std::string& folder) {
    LocalTime now;
    int64_t seconds = platform_wall_seconds();
    if (seconds < 0 || !platform_local_time(seconds, now)) now = LocalTime{};
    std::lock_guard<std::mutex> guard(printer_output.mutex);
    for (;;) {
        char name[96];
        std::snprintf(name, sizeof name, "/printout-%04d-%02d-%02d-%02d%02d%02d-%d.png", now.year, now.month,
                      now.day, now.hour, now.minute, now.second, ++printer_output.counter);
        std::string path = folder + name;
        if (!platform_file_exists(path)) return path;
    }
}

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
    printer_output.counter = 0;
    printer_output.last_file.clear();
}

double printer_clock() {
    if (printer_output.clock) return printer_output.clock();
    return static_cast<double>(elapsed_ms()) / 1000.0;
}

std::string printer_output_folder() {
    std::string documents = platform_documents_folder();
    return documents.empty() ? "" : documents + "/VarnoOS printouts";
}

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
    if (pages.empty()) return;
    std::string folder = printer_output_folder();
    if (folder.empty() || !platform_make_folders(folder)) return;
    for (const CapturedPage& page : pages) {
        std::string path = new_file_name(folder);
        if (!write_png_file(path, page.pixels.data(), page.width, page.height)) continue;
        {
            std::lock_guard<std::mutex> guard(printer_output.mutex);
            printer_output.last_file = path;
        }
        // Without a spooler the file in the folder is the printout.
        platform_print_file(path);
    }
}

void printer_idle_check() { hand_over_waiting_page(true); }

void printer_flush_if_dirty() { hand_over_waiting_page(false); }
