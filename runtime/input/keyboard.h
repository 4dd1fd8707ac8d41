#pragma once
// Key events and the keyboard state every reader uses: the held-key table, the key-hit
// queue, the PC keyboard buffer and flag bytes in conventional memory, the scan-code
// buffer, and the effects of the special keys (break, close, pause, full screen, traps
// and soft keys).
//
// Threads: key events arrive on the window thread (callbacks), the key-watch thread
// (Pause, Break, Scroll Lock) and the housekeeping thread (lock-key sync). They are
// serialised by `input_lock`, so each buffer has one writer at a time; the readers run
// on the program thread without that lock and see indexes published after their slots.
// The held-key table, which the readers search, has its own small lock.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "runtime/platform/user_interface.h"

struct BasicString;

constexpr uint32_t key_hit_queue_size = 8192;
constexpr uint32_t scan_buffer_size = 256;
constexpr int suppressed_release_capacity = 256;
constexpr uint64_t key_hit_keypad_flag = uint64_t{1} << 32;

struct KeyState {
    // Taken by every key event, lock-key sync, start-up seeding and buffer clearing.
    std::recursive_mutex input_lock;

    // Held-key table: the codes down now and the OS key number that produced each.
    std::mutex held_lock;
    std::vector<uint32_t> held_codes;
    std::vector<uint32_t> held_key_numbers;
    std::atomic<uint32_t> announced_key_number{0};

    // Key-hit queue: low 32 bits the key-hit value (negated for a release), bit 32 the
    // keypad flag. Indexes modulo the size; empty when equal.
    std::atomic<uint64_t> key_hits[key_hit_queue_size];
    std::atomic<uint32_t> key_hit_write{0};
    std::atomic<uint32_t> key_hit_read{0};

    // Scan-code buffer: make and break codes as the keyboard port delivers them.
    // Counters run freely; the slot is the counter modulo the size.
    std::atomic<uint8_t> scan_codes[scan_buffer_size];
    std::atomic<uint32_t> scan_write{0};
    std::atomic<uint32_t> scan_read{0};
    std::atomic<uint8_t> scan_port_front{0};  // the byte the port last returned

    // Codes whose press a trap or soft key consumed; 0 marks a free slot.
    uint32_t suppressed_releases[suppressed_release_capacity] = {};
    int32_t suppressed_top = -1;

    int32_t replay_depth = 0;  // soft-key texts being replayed
    bool seeding = false;      // start-up is feeding in keys already down

    std::atomic<int32_t> key_activity{0};  // set by every key press handling
    // Counts every key press handling and every key put into the PC keyboard buffer;
    // waits for keys sleep on it (wait_for_key_event) instead of polling.
    std::atomic<uint32_t> key_events{0};

    // Alt+Enter belongs to the window's presentation: the display registers what it
    // does. True when the press was taken (it then goes no further); without a handler,
    // or when the handler declines, Alt+Enter is an ordinary key.
    std::atomic<bool (*)()> alt_enter{nullptr};
};
extern KeyState key_state;

// Empties every table and buffer, resets the PC keyboard ring and flag bytes (tests).
void key_state_reset();

// The press and release handlers.
void key_down(uint32_t code);
void key_up(uint32_t code);

// 1 when the code, or the keypad key standing for it, is held; else 0.
int32_t key_is_down(uint32_t code);
// Adds a code with the announced OS key number (then 0 again); a held code stays as is.
void hold_key(uint32_t code);
// Removes a code and its key number.
void release_held_key(uint32_t code);
// The OS key number the next hold_key records (300 Num Lock, 301 Caps Lock, 302-308).
void announce_key_number(uint32_t number);

// Recomputes the keyboard flag bytes 0x417, 0x418 and 0x496 from the held-key table.
void update_key_flags();

// Appends a make or break code to the scan-code buffer; a repeat of the last byte is
// not doubled, and a full buffer drops its oldest byte.
void push_scan_make(uint8_t scan);
void push_scan_break(uint8_t scan);

// Brings Scroll, Caps and Num Lock in line with the OS toggles (housekeeping thread).
void sync_lock_keys();

// Start-up: feeds in the lock toggles and modifier keys already down, then empties the
// key-hit queue and the PC keyboard buffer.
void seed_startup_keys();

// The key-hit value of a code: the code itself, or for keypad codes the plain key.
uint32_t key_hit_value(uint32_t code);

// Raw key messages for the keyboard device's snapshots: scan code with the extended
// flag as bit 8 (0..511). Never consumes the message.
enum : uint32_t {
    key_message_down = 1,
    key_message_up = 2,
};
void window_message_filter(uint32_t message, uint32_t scan_flags);

// ---------------------------------------------------------------- readers (program thread)

// Sleeps until a key event counted after `seen` (key_state.key_events read before the
// buffer was found empty), at most timeout_ms.
void wait_for_key_event(uint32_t seen, int timeout_ms);
// Wakes whoever waits for a key event without one: the process is about to end.
void wake_key_waiters();

// The next key of the PC keyboard buffer as a temporary string: one character, or 0 and
// the scan code for an extended key; empty when none waits.
BasicString* inkey();
// The oldest key-hit entry (positive press, negative release), 0 when empty.
int32_t key_hit();
// -1 when the code is down, else 0; a code of 0 or less raises error 5.
int32_t key_down_query(int32_t code);
// The lock key's OS state negated: -1 on (not pressed), 0 off.
int32_t lock_key_state(PlatformKey key);
// how 1 on, 2 off, anything else toggles; acts by a synthetic press of the lock key.
void set_lock_key(PlatformKey key, int32_t how);
// which 1: PC keyboard buffer, 2: key-hit queue, 3: scan-code buffer; all when not given.
void clear_key_buffers(int32_t which, bool given);
// Keyboard data port: the oldest scan byte (removed), or the last one again when empty.
uint8_t scan_code_port_read();
