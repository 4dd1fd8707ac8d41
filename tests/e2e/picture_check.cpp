/*
 * Turns the runtime's visible page into `WindowPixels` and checks window grabs against it.
 * `wait_for_picture` grabs the window up to 300 times, 50 ms apart (about 15 seconds), and stops
 * at the first grab that `mismatches` counts as zero differing pixels. `keep_screenshot` writes a
 * picture as a PNG under the build's screenshot folder.
 */
#include "e2e/picture_check.h"

#include "runtime/screen/image.h"
#include "support/x11_test_support.h"

WindowPixels visible_page_pixels() {
    const ImageRecord& page = *visible_page_record();
    WindowPixels out;
    out.width = page.width;
    out.height = page.height;
    for (size_t i = 0; i < size_t(page.width) * page.height; ++i) {
        // Pages with 4 bytes per pixel are read as 32-bit colours directly; other pages hold
        // one-byte palette indices looked up in `palette`.
        uint32_t colour = page.bytes_per_pixel == 4 ? reinterpret_cast<const uint32_t*>(page.pixels)[i]
                                                    : page.palette[page.pixels[i]];
        // The mask clears the top byte, giving the 0x00RRGGBB form.
        out.pixels.push_back(colour & 0xFFFFFFu);
    }
    return out;
}

int mismatches(const WindowPixels& a, const WindowPixels& b) {
    // Returning -1 for different sizes means a grab of the wrong size never counts as a match in
    // wait_for_picture.
    if (a.width != b.width || a.height != b.height) return -1;
    int n = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i];
    return n;
}

bool wait_for_picture(Display* d, Window w, const WindowPixels& expected, WindowPixels& shown) {
    for (int attempt = 0; attempt < 300; ++attempt) {
        // On return, `shown` holds the last grab, matched or not, for the caller to report or
        // save.
        if (grab_window(d, w, shown) && mismatches(shown, expected) == 0) return true;
        pause_ms(50);
    }
    return false;
}

void keep_screenshot(const std::string& name, const WindowPixels& pixels) {
    write_png(std::string(VARNO_SCREENSHOT_DIR) + "/" + name, pixels);
}
