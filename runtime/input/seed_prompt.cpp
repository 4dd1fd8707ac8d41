/*
 * Prints the seed prompt, then has the line input statement read one value into a local through
 * descriptor slot 1; the caller's value changes only when no error is pending and no exit was
 * requested.
 */
#include "runtime/input/seed_prompt.h"

#include "runtime/core/flags.h"
#include "runtime/input/line_input.h"
#include "runtime/screen/print.h"

bool ask_random_seed(int16_t& value) {
    if (error_pending()) return false;
    static const char prompt[] = "Random-number seed (-32768 to 32767)? ";
    print_bytes(reinterpret_cast<const uint8_t*>(prompt), sizeof prompt - 1, 0);
    int16_t typed = 0;
    // Slot 1 gets type code 16 and the local's address, and line_input(1, 1) reads just that one
    // slot.
    input_types[1] = 16;
    input_targets[1] = &typed;
    line_input(1, 1);
    if (error_pending() || runtime_flags.exit_requested.load(std::memory_order_relaxed)) return false;
    value = typed;
    return true;
}
