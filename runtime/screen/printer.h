#pragma once
// The printer page and its hand-over: the printer statement writes on a 640 x 960 page
// (mode 13); a finished page is handed to the host's printer (on Linux a PNG file in
// the user's documents folder, under "VarnoOS printouts", given to the print spooler
// when there is one). Also what the housekeeping thread and the end of the program need
// of the printer page. A failure to print never stops the program.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct ImageRecord;

// A printer page taken off the page, as 32-bit pixels, waiting to be written.
struct CapturedPage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
};

struct PrinterOutput {
    double idle_seconds = 10.0;    // a page left this long with output is handed over
    double (*clock)() = nullptr;   // seconds; null: the process's elapsed time
    std::mutex mutex;              // guards the fields below (program and housekeeping threads)
    std::vector<CapturedPage> waiting;
    std::string last_file;         // the last file written, "" none
};
extern PrinterOutput printer_output;

// Start values; pages still waiting are dropped (tests).
void printer_output_reset();

// The printer's clock in seconds (printer_last_use and the idle test).
double printer_clock();

// Copies a finished printer page for handing over (screen lock held: cheap, no file work).
void printer_capture_page(const ImageRecord& page);
// Writes every captured page as a file and gives it to the spooler. Call without the
// screen lock: this is the slow part.
void printer_deliver_pages();

// The housekeeping thread's check, every pass: a printer page left with output for
// idle_seconds is handed over and cleared. It works on the page itself and leaves the
// program's destination alone.
void printer_idle_check();
// The exit sequence: hands the printer page over when it holds unprinted output.
void printer_flush_if_dirty();

// The folder printouts go to ("" when no documents folder is known).
std::string printer_output_folder();

struct BasicString;

// The printer statement: the text on the printer page (made on first use), which is
// handed to the printer when a line passes its last row or on a form feed.
void printer_print(const BasicString* text, int32_t newline);
// The printer page for a statement that prints on it or measures it: waits while the
// housekeeping thread hands the page over, then keeps it away until printer_end_use.
// Makes the page (blank, not yet counted as output) when there is none. Returns its
// slot, 0 when it could not be made; printer_end_use is due either way.
int32_t printer_begin_use();
void printer_end_use();
// The printer head's column; n must be 0..3.
int32_t printer_position(int32_t n);
// The slot of the printer page when it still exists, else 0 (screen lock held).
int32_t printer_page_slot();
