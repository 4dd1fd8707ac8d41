#include "runtime/core/errors.h"

#include <cstdarg>
#include <cstdio>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "runtime/core/flags.h"
#include "runtime/core/process.h"
#include "runtime/platform/host.h"
#include "runtime/platform/time.h"
#include "runtime/platform/user_interface.h"

ErrorPosition error_position;

namespace {

struct ErrorText {
    int32_t code;
    const char* message;
};

// The messages of the ordinary and reportable codes; every other code is unprintable.
constexpr ErrorText error_texts[] = {
    {0,   "No error"},
    {1,   "NEXT without FOR"},
    {2,   "Syntax error"},
    {3,   "RETURN without GOSUB"},
    {4,   "Out of DATA"},
    {5,   "Illegal function call"},
    {6,   "Overflow"},
    {7,   "Out of memory"},
    {8,   "Label not defined"},
    {9,   "Subscript out of range"},
    {10,  "Duplicate definition"},
    {12,  "Illegal in direct mode"},
    {13,  "Type mismatch"},
    {14,  "Out of string space"},
    {16,  "String formula too complex"},
    {17,  "Cannot continue"},
    {18,  "Function not defined"},
    {19,  "No RESUME"},
    {20,  "RESUME without error"},
    {24,  "Device timeout"},
    {25,  "Device fault"},
    {26,  "FOR without NEXT"},
    {27,  "Out of paper"},
    {29,  "WHILE without WEND"},
    {30,  "WEND without WHILE"},
    {33,  "Duplicate label"},
    {35,  "Subprogram not defined"},
    {37,  "Argument-count mismatch"},
    {38,  "Array not defined"},
    {40,  "Variable required"},
    {50,  "FIELD overflow"},
    {51,  "Internal error"},
    {52,  "Bad file name or number"},
    {53,  "File not found"},
    {54,  "Bad file mode"},
    {55,  "File already open"},
    {56,  "FIELD statement active"},
    {57,  "Device I/O error"},
    {58,  "File already exists"},
    {59,  "Bad record length"},
    {61,  "Disk full"},
    {62,  "Input past end of file"},
    {63,  "Bad record number"},
    {64,  "Bad file name"},
    {67,  "Too many files"},
    {68,  "Device unavailable"},
    {69,  "Communication-buffer overflow"},
    {70,  "Permission denied"},
    {71,  "Disk not ready"},
    {72,  "Disk-media error"},
    {73,  "Feature unavailable"},
    {74,  "Rename across disks"},
    {75,  "Path/File access error"},
    {76,  "Path not found"},
    {258, "Invalid handle"},
    {300, "Memory region out of range"},
    {301, "Invalid size"},
    {302, "Source memory region out of range"},
    {303, "Destination memory region out of range"},
    {304, "Source and destination memory regions out of range"},
    {305, "Source memory has been freed"},
    {306, "Destination memory has been freed"},
    {307, "Memory already freed"},
    {308, "Memory has been freed"},
    {309, "Memory not initialized"},
    {310, "Source memory not initialized"},
    {311, "Destination memory not initialized"},
    {312, "Source and destination memory not initialized"},
    {313, "Source and destination memory have been freed"},
    {314, "_ASSERT failed"},
    {315, "_ASSERT failed (check console for description)"},
};
static_assert(std::size(error_texts) == 71, "71 error messages");

struct CriticalError {
    int32_t code;
    const char* text;
    const char* title;
};

// Codes that show their box at once and end the process.
constexpr CriticalError critical_errors[] = {
    {11,  "Division by zero",                                "Critical Error"},
    {256, "Out of stack space",                              "Critical Error"},
    {257, "Out of memory",                                   "Critical Error #1"},
    {259, "Cannot find dynamic library file",                "Critical Error"},
    {260, "Sub/Function does not exist in dynamic library",  "Critical Error"},
    {261, "Sub/Function does not exist in dynamic library",  "Critical Error"},
    {270, "_GL command called outside of SUB _GL's scope",   "Critical Error"},
    {271, "END/SYSTEM called within SUB _GL's scope",        "Critical Error"},
    {502, "Out of memory",                                   "Critical Error #2"},
    {503, "Out of memory",                                   "Critical Error #3"},
    {504, "Out of memory",                                   "Critical Error #4"},
    {505, "Out of memory",                                   "Critical Error #5"},
    {506, "Out of memory",                                   "Critical Error #6"},
    {507, "Out of memory",                                   "Critical Error #7"},
    {508, "Out of memory",                                   "Critical Error #8"},
    {509, "Out of memory",                                   "Critical Error #9"},
    {510, "Out of memory",                                   "Critical Error #10"},
    {511, "Out of memory",                                   "Critical Error #11"},
    {512, "Out of memory",                                   "Critical Error #12"},
    {513, "Out of memory",                                   "Critical Error #13"},
    {514, "Out of memory",                                   "Critical Error #14"},
    {515, "Out of memory",                                   "Critical Error #15"},
    {516, "Out of memory",                                   "Critical Error #16"},
    {517, "Out of memory",                                   "Critical Error #17"},
    {518, "Out of memory",                                   "Critical Error #18"},
};
static_assert(std::size(critical_errors) == 25, "critical error table");

// Formats into a string measured first, as the report's two buffers are.
std::string format(const char* pattern, ...) {
    va_list args;
    va_start(args, pattern);
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, pattern, args);
    va_end(args);
    std::string out;
    if (n > 0) {
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), pattern, again);
        out.resize(static_cast<size_t>(n));
    }
    va_end(again);
    return out;
}

const CriticalError* find_critical(int32_t code) {
    for (const CriticalError& c : critical_errors) {
        if (c.code == code) return &c;
    }
    return nullptr;
}

// A critical error may be found by two threads at once (the program thread and the
// housekeeping thread): the first reports it and ends the process, any later one waits
// here for the end.
void claim_critical_report() {
    static std::atomic<bool> reported{false};
    if (reported.exchange(true)) {
        for (;;) platform_sleep_ms(100);
    }
}

// One line on a console program's standard error, written whole in one call so that
// lines of two threads never mix.
void write_error_line(std::string line) {
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// The console line of an error found by the statement check: the position it recorded,
// in the included file when the statement is in one.
std::string console_error_at_statement(int32_t code) {
    const ErrorPosition& p = error_position;
    if (p.error_include_line != 0) return console_error_text(p.error_include_name, p.error_include_line, code);
    return console_error_text(program_display_name(), p.error_line, code);
}

// A console program's critical error: its line on standard error (with the statement's
// line when the statement check found it) and exit code 1. What the program's files
// still buffer is written by platform_exit's flush.
[[noreturn]] void end_console_program_on_critical(int32_t code, bool at_statement) {
    claim_critical_report();
    try {
        write_error_line(at_statement ? console_error_at_statement(code)
                                      : console_error_text(program_display_name(), 0, code));
    } catch (const std::bad_alloc&) {
        // Out of memory for the line: the message alone.
        std::fputs(find_critical(code) ? find_critical(code)->text : error_message(code), stderr);
        std::fputc('\n', stderr);
    }
    platform_exit(1);
}

}  // namespace

const char* error_message(int32_t code) {
    for (const ErrorText& e : error_texts) {
        if (e.code == code) return e.message;
    }
    return "Unprintable error";
}

bool error_is_critical(ErrorCode code) { return find_critical(error_number(code)) != nullptr; }

std::string console_error_text(const std::string& name, int32_t line, int32_t code) {
    const CriticalError* c = find_critical(code);
    const char* message = c ? c->text : error_message(code);
    std::string place = line != 0 ? format("%s:%d", name.c_str(), line) : name;
    return format("%s: %s (error %d)", place.c_str(), message, code);
}

void raise_error(ErrorCode code) {
    if (const CriticalError* c = find_critical(error_number(code))) {
        // Raised in the middle of a statement: no line is known.
        if (console_program()) end_console_program_on_critical(c->code, false);
        message_box(c->text, c->title, box_system_modal);
        platform_exit(0);
    }
    int32_t expected = 0;
    // The first error of a statement wins; later ones are dropped.
    if (!runtime_flags.pending_error.compare_exchange_strong(expected, error_number(code),
                                                             std::memory_order_relaxed)) {
        return;
    }
    runtime_flags.check_pending.store(1, std::memory_order_release);
}

void raise_error_number(int32_t number) {
    raise_error(number > 0 ? static_cast<ErrorCode>(number) : ErrorCode::illegal_function_call);
}

void raise_error_from_signal(ErrorCode code) {
    // Only lock-free atomics here: no box, no allocation, no lock.
    int32_t expected = 0;
    runtime_flags.pending_error.compare_exchange_strong(expected, error_number(code));
    runtime_flags.check_pending.store(1);
}

bool report_critical_error() {
    const CriticalError* c = find_critical(runtime_flags.pending_error.load(std::memory_order_relaxed));
    if (!c) return false;
    if (console_program()) end_console_program_on_critical(c->code, false);
    // The program thread and the housekeeping thread may both find it: one box only.
    claim_critical_report();
    message_box(c->text, c->title, box_system_modal);
    platform_exit(0);
}

void format_error_report(std::string& text, std::string& title) {
    int32_t code = runtime_flags.pending_error.load(std::memory_order_relaxed);
    bool critical = code >= 300 && code <= 315;

    // The program's file name: the path as the process received it, after its last
    // slash or backslash.
    std::string name = command_argument_text(0);
    size_t cut = name.find_last_of("/\\");
    if (cut != std::string::npos) name = name.substr(cut + 1);

    unsigned line;
    std::string place;
    if (error_position.error_include_line != 0) {
        line = static_cast<unsigned>(error_position.error_include_line);
        place = error_position.error_include_name;
    } else {
        line = static_cast<unsigned>(error_position.error_line);
        place = "main module";
    }
    text = format("Line: %u (in %s)\n%s%s", line, place.c_str(), error_message(code),
                  critical ? "" : "\nContinue?");
    title = format("%s%u - %s", critical ? "Critical Error #" : "Unhandled Error #",
                   static_cast<unsigned>(code), name.c_str());
}

void report_error() {
    int32_t code = runtime_flags.pending_error.load(std::memory_order_relaxed);
    if (console_program()) {
        // Nobody can be asked whether to go on: the line on standard error, and the
        // exit sequence closes the files and ends the process with 1.
        if (find_critical(code)) end_console_program_on_critical(code, true);
        try {
            write_error_line(console_error_at_statement(code));
        } catch (const std::bad_alloc&) {
            platform_exit(1);
        }
        process_state.exit_code.store(1, std::memory_order_relaxed);
        runtime_flags.stop_requested.store(1, std::memory_order_relaxed);
        park_program_thread();
    }
    // A critical error recorded where no box could be shown (a signal handler) is
    // reported as raise_error would have reported it.
    report_critical_error();
    bool critical = code >= 300 && code <= 315;
    std::string text, title;
    // Without memory for the report's two texts the process ends without a message.
    try {
        format_error_report(text, title);
    } catch (const std::bad_alloc&) {
        platform_exit(0);
    }
    if (critical) {
        message_box(text.c_str(), title.c_str(), box_ok);
        platform_exit(0);
    }
    int answer = message_box(text.c_str(), title.c_str(), box_system_modal | box_yes_no);
    if (answer == box_answer_no || answer == box_answer_ok) {
        runtime_flags.stop_requested.store(1, std::memory_order_relaxed);
        park_program_thread();
    }
    // Yes, or a box that could not be shown: go on with the next statement.
    runtime_flags.pending_error.store(0, std::memory_order_relaxed);
}

namespace {

// A box's text on one line of standard error.
std::string one_line(const char* text) {
    std::string line = text ? text : "";
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return line;
}

// A box of a console program as one line of standard error: "NAME: TITLE: TEXT", or
// "NAME: TEXT" without a title. Alerts report failed allocations too: without memory
// for the line, the text alone.
void write_console_message(const char* title, const char* text) {
    try {
        std::string line = program_display_name() + ": ";
        if (title) line += one_line(title) + ": ";
        write_error_line(line + one_line(text));
    } catch (const std::bad_alloc&) {
        std::fputs(text ? text : "", stderr);
        std::fputc('\n', stderr);
    }
}

}  // namespace

int message_box(const char* text, const char* title, uint32_t flags) {
    if (console_program()) {
        write_console_message(title, text);
        return box_failed;
    }
    return platform_message_box(text, title, flags);
}

void alert(const char* text) {
    if (console_program()) return write_console_message(nullptr, text);
    platform_message_box(text, "Alert", box_ok);
}

void alert_number(int32_t n) {
    char buffer[100] = {};
    std::snprintf(buffer, sizeof buffer, "%d", n);
    alert(buffer);
}
