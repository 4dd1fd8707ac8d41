/*
 * Resets and seeds the trap tables, and performs the two kinds of write that need care. Soft-key
 * texts are changed under soft_key_lock because the key handler reads them on the window thread.
 * Pending counts are bumped by compare-exchange so that concurrent changes are not lost.
 * traps_reset clears every entry; seed_key_traps fills in the watched keys and timer trap 0 at
 * start-up.
 */
#include "runtime/core/traps.h"

#include <iterator>

TrapTables traps;
// constinit: a constructor here would write the whole table at start-up.
constinit ButtonTrap button_traps[button_trap_count];

namespace {

struct WatchedKey {
    int32_t entry;
    int32_t bios_code;
    int32_t key_code;  // 0: watched by its BIOS code only
};

// F1-F10, the four arrows (also by their Num Lock keypad codes), F11 and F12.
constexpr WatchedKey watched_keys[] = {
    {1,  0x3B00, 0},
    {2,  0x3C00, 0},
    {3,  0x3D00, 0},
    {4,  0x3E00, 0},
    {5,  0x3F00, 0},
    {6,  0x4000, 0},
    {7,  0x4100, 0},
    {8,  0x4200, 0},
    {9,  0x4300, 0},
    {10, 0x4400, 0},
    {11, 0x4800, 100264},
    {12, 0x4B00, 100260},
    {13, 0x4D00, 100262},
    {14, 0x5000, 100258},
    {30, 0x8500, 0},
    {31, 0x8600, 0},
};
// Each entry number indexes key_traps, so every entry must stay below key_trap_count, 32.
static_assert(std::size(watched_keys) == 16, "entries 1-14, 30 and 31");

template <typename Trap>
void clear_common(Trap& t) {
    // All three trap kinds share these four fields, so one template clears them.
    t.handler.store(0);
    t.argument = 0;
    t.state.store(0);
    t.pending.store(0);
}

}  // namespace

void traps_reset() {
    for (ButtonTrap& t : button_traps) clear_common(t);
    {
        // The lock covers the soft-key strings, which the key handler reads; the atomic fields
        // beside them need no lock.
        std::lock_guard<std::mutex> guard(traps.soft_key_lock);
        for (KeyTrap& t : traps.key_traps) {
            clear_common(t);
            t.bios_code.store(0);
            t.key_code.store(0);
            t.user_scan_code.store(0);
            t.user_shift_flags.store(0);
            t.soft_key_text.clear();
        }
    }
    for (TimerTrap& t : traps.timer_traps) {
        clear_common(t);
        t.in_use.store(0);
        t.interval.store(0);
        t.last_fired = 0;
        t.switched_on.store(0);
        t.switched_on_seen = 0;
    }
    // The count goes back to the capacity, 1.
    traps.timer_trap_count = timer_trap_capacity;
    traps.button_dispatch_busy.store(0);
    traps.key_dispatch_busy.store(0);
}

void seed_key_traps() {
    for (const WatchedKey& w : watched_keys) {
        traps.key_traps[w.entry].bios_code.store(w.bios_code);
        traps.key_traps[w.entry].key_code.store(w.key_code);
    }
    // Timer trap 0 is marked in use but left off and without a handler.
    TimerTrap& timer = traps.timer_traps[0];
    timer.in_use.store(1);
    timer.handler.store(0);
    timer.state.store(0);
    timer.pending.store(0);
}

void set_soft_key_text(int32_t entry, const uint8_t* chars, int32_t length) {
    if (entry < 0 || entry >= key_trap_count) return;
    std::lock_guard<std::mutex> guard(traps.soft_key_lock);
    std::string& text = traps.key_traps[entry].soft_key_text;
    // A non-positive length or null chars clears the text; otherwise exactly length bytes are
    // copied, embedded zeros included.
    if (length <= 0 || !chars) {
        text.clear();
    } else {
        text.assign(reinterpret_cast<const char*>(chars), static_cast<size_t>(length));
    }
}

void trap_mark_pending(std::atomic<uint8_t>& pending, uint8_t state) {
    // Any state but 1 sets the count to 1, so repeated events there still count as one.
    if (state != 1) {
        pending.store(1);
        return;
    }
    uint8_t n = pending.load();
    // compare_exchange_weak reloads n on failure. At 255 the loop stops, and the count stays 255
    // instead of wrapping to 0.
    while (n < 255 && !pending.compare_exchange_weak(n, static_cast<uint8_t>(n + 1))) {
    }
}
