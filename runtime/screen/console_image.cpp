/*
 * Hands out the console image's handle: the first call makes an 80 x 25 text image under the
 * screen lock, marks it as the console and keeps its negated slot in the image table.
 */
#include "runtime/screen/console_image.h"

#include "runtime/core/flags.h"
#include "runtime/screen/image.h"
#include "runtime/screen/screen_lock.h"

int32_t console_image_handle() {
    ImageTable& t = image_table;
    // With an error pending the kept value comes back unchanged, which is -1 while no console
    // image has been made.
    if (t.console_image != -1 || error_pending()) return t.console_image;
    ScreenLock guard(screen_lock());
    int32_t slot = create_image(80, 25, 0);
    if (!slot) return -1;
    image_record(slot).is_console = 1;
    t.console_image = -slot;
    return t.console_image;
}
