#pragma once
// Run-time errors: the message table, raising an error, the report after a statement,
// and the small message-box helpers that other subsystems use for alerts.

#include <cstdint>
#include <string>

// The run-time error codes, named after their messages. The critical codes show their
// box at once and end the process; 300 to 315 are raised like ordinary errors but
// reported as critical.
enum class ErrorCode : int32_t {
    none = 0,
    next_without_for = 1,
    syntax_error = 2,
    return_without_gosub = 3,
    out_of_data = 4,
    illegal_function_call = 5,
    overflow = 6,
    out_of_memory = 7,
    label_not_defined = 8,
    subscript_out_of_range = 9,
    duplicate_definition = 10,
    division_by_zero = 11,  // critical
    illegal_in_direct_mode = 12,
    type_mismatch = 13,
    out_of_string_space = 14,
    string_formula_too_complex = 16,
    cannot_continue = 17,
    function_not_defined = 18,
    no_resume = 19,
    resume_without_error = 20,
    device_timeout = 24,
    device_fault = 25,
    for_without_next = 26,
    out_of_paper = 27,
    while_without_wend = 29,
    wend_without_while = 30,
    duplicate_label = 33,
    subprogram_not_defined = 35,
    argument_count_mismatch = 37,
    array_not_defined = 38,
    variable_required = 40,
    field_overflow = 50,
    internal_error = 51,
    bad_file_name_or_number = 52,
    file_not_found = 53,
    bad_file_mode = 54,
    file_already_open = 55,
    field_statement_active = 56,
    device_io_error = 57,
    file_already_exists = 58,
    bad_record_length = 59,
    disk_full = 61,
    input_past_end_of_file = 62,
    bad_record_number = 63,
    bad_file_name = 64,
    too_many_files = 67,
    device_unavailable = 68,
    communication_buffer_overflow = 69,
    permission_denied = 70,
    disk_not_ready = 71,
    disk_media_error = 72,
    feature_unavailable = 73,
    rename_across_disks = 74,
    path_file_access_error = 75,
    path_not_found = 76,
    out_of_stack_space = 256,                 // critical
    critical_out_of_memory = 257,             // critical
    invalid_handle = 258,
    library_file_not_found = 259,             // critical
    library_function_missing = 260,           // critical
    library_function_missing_2 = 261,         // critical
    gl_command_outside_gl_scope = 270,        // critical
    end_within_gl_scope = 271,                // critical
    memory_region_out_of_range = 300,
    invalid_size = 301,
    source_memory_out_of_range = 302,
    destination_memory_out_of_range = 303,
    both_memory_regions_out_of_range = 304,
    source_memory_freed = 305,
    destination_memory_freed = 306,
    memory_already_freed = 307,
    memory_freed = 308,
    memory_not_initialized = 309,
    source_memory_not_initialized = 310,
    destination_memory_not_initialized = 311,
    both_memory_not_initialized = 312,
    both_memory_freed = 313,
    assert_failed = 314,
    assert_failed_see_console = 315,
    // Exhausted memory in the core stores, all critical ("Out of memory").
    image_table_full = 502,
    image_slot_stack_full = 503,
    variable_store_full = 504,
    store_full_505 = 505,
    store_full_506 = 506,
    store_full_507 = 507,
    string_descriptor_stack_full = 508,
    string_conventional_list_full = 509,
    string_heap_list_full = 510,
    string_temporary_list_full = 511,
    string_heap_growth_failed = 512,
    string_conventional_area_full = 513,
    string_conventional_words_full = 514,
    string_fixed_view_words_full = 515,
    line_input_buffer_full = 516,
    line_input_copy_full = 517,
    store_full_518 = 518,
};

constexpr int32_t error_number(ErrorCode code) { return static_cast<int32_t>(code); }

// The message of an error number; "Unprintable error" for numbers without one.
const char* error_message(int32_t code);

// True for the codes that raise_error reports at once, ending the process.
bool error_is_critical(ErrorCode code);

// Records an ordinary error (the first of a statement wins) or, for a critical code,
// shows its box and ends the process at once (a console program writes its line to
// standard error instead and ends with exit code 1).
void raise_error(ErrorCode code);
// The same for an error number that comes from outside the runtime (the program's own
// ERROR statement): 0 and negative numbers record illegal_function_call.
void raise_error_number(int32_t number);

// Safe inside a signal handler: records the error (critical ones too) and asks for the
// statement check, which reports it; shows no box and ends nothing.
void raise_error_from_signal(ErrorCode code);

// Shows the box of a pending critical error (one recorded by raise_error_from_signal) and
// ends the process; false, doing nothing, when the pending error is not critical. For
// the thread that finds the error where no statement line is known.
bool report_critical_error();

// Where the pending error was found; written by statement_check before report_error.
struct ErrorPosition {
    int32_t error_line = 0;
    int32_t error_include_line = 0;
    std::string error_include_name;
};
extern ErrorPosition error_position;

// The report of the pending error in a Yes/No box (an OK box for a critical code).
// Returns only when the user chose to continue; the error is then cleared. A console
// program has no one to ask: the error's line goes to standard error and the program
// ends with exit code 1 (its files closed by the exit sequence).
void report_error();

// The texts report_error shows for the pending error (text, title), exposed for tests.
void format_error_report(std::string& text, std::string& title);

// The line a console program writes to standard error for an error it ends on:
// "NAME:LINE: MESSAGE (error N)", or "NAME: MESSAGE (error N)" when the line is not
// known (0). A critical code's message is the text its box would show.
std::string console_error_text(const std::string& name, int32_t line, int32_t code);

// A message box owned by the program window (when it exists); returns the answer. A
// console program shows no box: "NAME: TITLE: TEXT" goes to standard error and the
// answer is box_failed.
int message_box(const char* text, const char* title, uint32_t flags);
// A box titled "Alert" with an OK button, for internal failures; "NAME: TEXT" on standard
// error in a console program.
void alert(const char* text);
// alert() of a number written in decimal.
void alert_number(int32_t n);
