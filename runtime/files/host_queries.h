#pragma once
// Small services that connect the program to its host: the process environment, file
// and folder tests, the console (the terminal the program was started from), the
// program window's visibility, the exit-request query and a debugging message box.
// Program thread only; every operation does nothing (and answers 0 or "") while a
// run-time error is pending.

#include <cstdint>

struct BasicString;

// What the host services need of other parts of the runtime, connected at start-up.
struct HostHandlers {
    // Carries out a show (true) or hide request on the window (the window belongs to the
    // display; the hidden state is recorded here before the call).
    void (*window_visibility)(bool shown) = nullptr;
    // Reads the number written at the start of a text (the line input's number reader);
    // without one, a plain decimal reader stands in.
    long double (*number_reader)(const BasicString* text) = nullptr;
};

struct HostState {
    HostHandlers handlers;
    int32_t console_hidden = 0;  // 1 after the console was hidden
};
extern HostState host_state;

// Back to the start values; the handlers stay.
void host_state_reset();

// ---------------------------------------------------------------- environment

// The number of environment entries.
int32_t env_count();
// ENVIRON$(name): the value, or "" when the name is not set.
BasicString* env_get(BasicString* name);
// ENVIRON$(n): the n-th entry ("NAME=value"), "" beyond the last; error 5 below 1.
BasicString* env_get_at(int32_t position);
// ENVIRON "NAME=value" or "NAME value": the name ends at the first "=" or blank,
// whichever comes first; nothing after it removes the variable. Error 5 without a
// separator or without a name.
void env_set(BasicString* text);

// ---------------------------------------------------------------- files and folders

// -1 when a file (anything but a folder) exists under the path, else 0.
int32_t file_exists(BasicString* path);
// -1 when a folder exists under the path, else 0.
int32_t dir_exists(BasicString* path);

// ---------------------------------------------------------------- console and window

// Shows the console (1) or hides it (anything else), as far as the terminal allows;
// nothing without a terminal.
void console_show(int32_t show);
// Sets the terminal's title (the text up to its first zero byte) while the console is
// shown; nothing without a terminal.
void console_title(BasicString* text);

void window_show();
void window_hide();
// -1 while the window is hidden, else 0.
int32_t window_hidden();

// The close requests that came since the last call (bit 0 the close button or Alt+F4,
// bit 1 Ctrl+Break), cleared. The first call hands close requests over to the program:
// from then on they no longer end it on their own.
int32_t close_request_query();

// A system-modal box titled "showvalue" with the value as number text.
void show_value(int64_t value);
