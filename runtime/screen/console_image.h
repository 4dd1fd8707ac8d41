#pragma once
// The console image: an 80 x 25 text image that stands for the console (the terminal the
// program was started from). Printing and colour statements with it as destination go
// to standard output; with it as source, sleeping and key waits read the terminal.

#include <cstdint>

// The console image's handle, made on first use (it then stays for the whole run, and
// freeing every image leaves it). -1 when it could not be made.
int32_t console_image_handle();
