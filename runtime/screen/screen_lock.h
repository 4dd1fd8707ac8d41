#pragma once
// The screen lock keeps the frame composer (housekeeping thread) from reading a page
// while the program thread changes it. The program thread holds it while it changes the
// cells, pixels, palette, cursor or structure of an image, the page selection or the
// image table; the composer holds it while it takes its snapshot of the visible page.
// It is recursive so that nested statements on the program thread may take it again.

#include <mutex>

std::recursive_mutex& screen_lock();
using ScreenLock = std::lock_guard<std::recursive_mutex>;
