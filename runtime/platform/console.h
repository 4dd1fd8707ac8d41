#pragma once
// The console: on Linux the terminal the program was started from (its controlling
// terminal). Without one nothing here has any effect.

#include <string>

// True when the process has a terminal.
bool platform_console_present();
// Sets the terminal window's title (UTF-8) with the terminal's title sequence. Control
// characters are left out, so that the text cannot end the sequence or start another.
void platform_console_set_title(const std::string& title);
// Asks the terminal to show its window again (de-iconify) or to hide it (iconify).
// Terminals that do not allow programs to do this ignore the request.
void platform_console_show(bool show);

// Tests: the console becomes the terminal open on fd (a pseudo-terminal, kept open by
// the caller); -1 goes back to the controlling terminal.
void platform_console_use(int fd);
