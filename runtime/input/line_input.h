#pragma once
// The line input statement: reads one typed line into one or more program variables,
// checking the field being typed after every key so that the line is always acceptable,
// and text_value, the reader of a number written at the start of a text.
//
// The statement runs on the program thread. It is built of three layers that tests can
// drive one by one:
//   * the line check: field splitting and the per-type checks that store each field
//     into its variable (pure code over bytes and the call descriptors);
//   * the key actions (append and check, take back, Tab, Backspace, bell, Enter), which
//     reach the screen only through a LineInputOutput;
//   * the statement itself: start, key reading with the graphics input cursor, finish.

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/strings/number_token.h"

struct BasicString;
struct ImageRecord;

// ---------------------------------------------------------------- call descriptors

// Entries 1..count describe the variables of one call (entry 0 is unused): the type code
// and a pointer to the variable (a BasicString* for strings, the storage otherwise).
constexpr int32_t input_variable_limit = 256;
extern uint32_t input_types[input_variable_limit + 1];
extern void* input_targets[input_variable_limit + 1];

// Type code bits.
enum : uint32_t {
    input_type_string = 0x40000000,
    input_type_float = 0x20000000,
    input_type_unsigned = 0x10000000,
    input_type_keep = 0x1000000,     // the variable is not cleared at the start
    input_type_whole_line = 0x200,   // with input_type_string: commas and quotes are text
    input_type_size_mask = 0x1FF,    // bits: 8/16/32/64 integers; 32/64/256 floating point
};

// Reads a line into variables 1..count of the call descriptors; line_end nonzero ends
// the echoed line with a line end after Enter. Returns early, leaving the screen as it
// is, when the process is asked to exit.
//
// With the console image as destination the line is read from standard input: a line
// feed, a carriage return or the pair CR LF is Enter; at the end of the input a line
// with something in it ends as Enter does, and nothing at all raises error 62 (Input
// past end of file). The terminal shows what is typed on it; when standard input and
// standard output are not both terminals nobody shows the Enter, and the statement
// writes the line end itself.
void line_input(int32_t count, uint8_t line_end);

// ---------------------------------------------------------------- number readers

// The value of the last prefixed number number_prefix_value accepted.
extern uint64_t prefix_value;

// Checks a field written with &H, &O or &B: -1 when it is not such a number (a bad base
// letter, a character that is not a digit of the base, more than 64 bits of digits);
// 0 when it names no base yet ("&" or no "&" at all; value 0); 1 hexadecimal, 2 octal,
// 3 binary, with the digits' value in prefix_value ("&H" alone is 0).
int32_t number_prefix_value(const BasicString* field);
int32_t number_prefix_value(std::string_view field);

// The number written at the start of a text (decimal with fraction and exponent, or
// &H/&O/&B); what follows it is ignored, and no number gives 0. A prefixed number with
// more significant digits than 64 bits hold raises error 6 and gives 0. Only the first
// text_value_digit_limit significant digits are used; later integer digits still count
// toward the magnitude.
constexpr int32_t text_value_digit_limit = token_digit_room;
long double text_value(const BasicString* text);
long double text_value(std::string_view text);

// ---------------------------------------------------------------- the line check

// Splits a line into fields and gives the last one (the one being typed), 1-based, with
// its text as stored (quotes taken off). False when the line cannot be split: more
// fields than count, or a character other than a comma after a closing quote.
bool split_last_field(std::string_view line, bool whole_line, int32_t count, int32_t& index,
                      std::string& field);

// Checks a field against a variable of the type and, when it is acceptable, stores its
// value into the variable. False (nothing stored) when the field cannot become a value
// of the type.
bool check_field(std::string_view field, uint32_t type, void* target);

// Whole-line mode of a call: variable 1 is a string with input_type_whole_line.
bool whole_line_mode(uint32_t first_type);

// Splits the line and checks its last field against the call descriptors.
bool check_line(std::string_view line, int32_t count);

// ---------------------------------------------------------------- screen side

// What the key actions need of the screen. The real one prints through the print engine
// (line_input_screen.cpp); tests put in a recording fake.
struct LineInputOutput {
    // Prints one typed character at the cursor (7 sounds the bell and prints nothing).
    void (*echo)(uint8_t key);
    // Shows the line again from the saved picture of the screen before the first key,
    // after its last character was taken back.
    void (*redraw)(const uint8_t* line, int32_t length);
    // Ends the echoed line after Enter.
    void (*line_end)();
};
// The print engine's output.
extern const LineInputOutput line_input_screen_output;

// The working state of the call in progress.
struct LineInputState {
    const LineInputOutput* output = &line_input_screen_output;

    int32_t count = 0;
    bool whole_line = false;
    std::string line;          // everything accepted so far
    int32_t tab_spaces_owed = 0;
    uint32_t mark = 0;         // temporary mark at the start of the call

    // The destination and what the call changes on it, to put back at the end.
    int32_t dest_handle = 0;
    bool console = false;
    int32_t saved_source = 0;
    int32_t saved_auto_display = 1;
    uint8_t saved_cursor_visible = 0;
    int16_t start_column = 1;
    int16_t start_row = 1;
    uint8_t start_wrap_pending = 0;

    // The screen before the first key, and scratch space for redrawing (handles; 0 none).
    int32_t copy_before = 0;
    int32_t copy_scratch = 0;

    // Standard input for the console image: a byte came in this call (at the end of the
    // input such a line ends as Enter does), and the last byte read was a carriage
    // return (a line feed right after it belongs to the same Enter; kept from one call
    // to the next).
    bool console_got_input = false;
    bool console_after_cr = false;

    // The graphics input cursor, where it is drawn (slot 0: not drawn).
    int32_t cursor_slot = 0;
    int32_t cursor_x = 0;
    int32_t cursor_y = 0;
    int32_t cursor_width = 0;
    int32_t cursor_height = 0;
};
extern LineInputState line_input_state;

// Forgets the call in progress (tests); the output goes back to the screen's.
void line_input_reset();

// The steps of line_input, for tests that feed keys themselves.
// Start: auto display on, the two image copies, the cursor, whole-line mode, the cleared
// variables and the check of the empty line. False when the call cannot run (an error is
// pending or was raised).
bool line_input_start(int32_t count);
// Acts on one key as read; true for Enter. Owed Tab spaces are acted on at once.
bool line_input_act(uint8_t key);
// Enter: the line end, the restored cursor, auto display and source, the copies freed.
void line_input_finish(uint8_t line_end);
// An exit request: drops the copies and the working state without touching the screen.
void line_input_abandon();

// The graphics input cursor: whether it should be seen now (it blinks with a loaded font
// and on 32-bit and 256-colour images), and drawing or removing it on the destination.
bool input_cursor_visible_at(const ImageRecord& image, int64_t elapsed_ms);
void input_cursor_draw();
void input_cursor_remove();
