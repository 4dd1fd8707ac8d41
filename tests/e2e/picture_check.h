#pragma once

// Pictures of the window compared with pages the runtime drew headless in the test.

#include <X11/Xlib.h>

#include <string>

#include "support/screen_reader.h"

// The visible page as the window shows it: 0x00RRGGBB, row by row.
WindowPixels visible_page_pixels();

// The pixels that differ; -1 when the sizes differ.
int mismatches(const WindowPixels& a, const WindowPixels& b);

// Waits until the window shows `expected`; the last grab, and whether it matched.
bool wait_for_picture(Display* d, Window w, const WindowPixels& expected, WindowPixels& shown);

// Writes a picture as NAME under the build's screenshot folder.
void keep_screenshot(const std::string& name, const WindowPixels& pixels);
