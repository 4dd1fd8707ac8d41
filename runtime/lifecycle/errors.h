#pragma once
// Run-time errors: the message table, raising an error, the report after a statement,
// and the small message-box helpers that other subsystems use for alerts.

#include <cstdint>
#include <string>

// The message of an error code; "Unprintable error" for codes without one.
const char* error_message(int32_t code);

// Records an ordinary error (the first of a statement wins; 0 and negative codes
// record 5) or, for a critical code, shows its box and ends the process at once.
void raise_error(int32_t code);

// Where the pending error was found; written by statement_check before report_error.
struct ErrorPosition {
    int32_t error_line = 0;
    int32_t error_include_line = 0;
    std::string error_include_name;
};
extern ErrorPosition error_position;

// The report of the pending error in a Yes/No box (an OK box for a critical code).
// Returns only when the user chose to continue; the error is then cleared.
void report_error();

// The texts report_error shows for the pending error (text, title), exposed for tests.
void format_error_report(std::string& text, std::string& title);

// A message box owned by the program window (when it exists); returns the answer.
int message_box(const char* text, const char* title, uint32_t flags);
// A box titled "Alert" with an OK button, for internal failures.
void alert(const char* text);
// alert() of a number written in decimal.
void alert_number(int32_t n);
