/*
 * Keeps the runtime's keyboard state. Key presses and releases enter through key_down and key_up
 * under input_lock, which may be taken again by the same thread. The held-key table, guarded by
 * its own held_lock, feeds the modifier checks and the PC flag bytes. A key that no trap or
 * soft-key text claims is written to three outputs: a lock-free key-hit queue, a scan-code buffer
 * and the PC keyboard ring in emulated memory. The program thread drains them through key_hit,
 * scan_code_port_read and inkey. A claimed key has its release suppressed, so the program never
 * sees a release without its press.
 */
#include "runtime/input/keyboard.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "runtime/core/display_state.h"
#include "runtime/input/key_table.h"
#include "runtime/platform/time.h"
#include "runtime/core/devices.h"
#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/core/trace.h"
#include "runtime/core/traps.h"
#include "runtime/platform/console.h"
#include "runtime/screen/image.h"
#include "runtime/strings/basic_string.h"

KeyState key_state;

namespace {

using InputGuard = std::lock_guard<std::recursive_mutex>;
using HeldGuard = std::lock_guard<std::mutex>;

// Offsets of the PC keyboard ring's slots, relative to 0x400.
constexpr uint16_t ring_first = 0x1E;
// Sixteen two-byte slots from 0x1E to 0x3C. One slot always stays free to tell full from empty, so
// the ring holds at most 15 keys.
constexpr uint16_t ring_last = 0x3C;

// A soft-key text may type a key that has a soft key of its own; nesting stops here so
// that a text which types its own key cannot recurse without end.
constexpr int32_t max_replay_depth = 4;
// Each nesting depth has its own text, so a nested replay cannot overwrite the string that an
// outer replay is still iterating over.
std::string replay_texts[max_replay_depth];

struct FlagBit {
    uint32_t offset;
    uint8_t bit;
    uint32_t code;
    uint32_t other_code;  // a second code that also sets the bit, or 0
};

// Which held codes set which bits of the keyboard flag bytes (0x496 bit 4 is always set).
constexpr FlagBit flag_bits[] = {
    {bios_keyboard_flags_1, 0, key_right_shift,       0},
    {bios_keyboard_flags_1, 1, key_left_shift,        0},
    {bios_keyboard_flags_1, 2, key_left_ctrl,         key_right_ctrl},
    {bios_keyboard_flags_1, 3, key_left_alt,          key_right_alt},
    {bios_keyboard_flags_1, 4, key_scroll_lock_on,    0},
    {bios_keyboard_flags_1, 5, key_num_lock_on,       0},
    {bios_keyboard_flags_1, 6, key_caps_lock_on,      0},
    {bios_keyboard_flags_1, 7, key_insert_mode_on,    0},
    {bios_keyboard_flags_2, 0, key_left_ctrl,         0},
    {bios_keyboard_flags_2, 1, key_left_alt,          0},
    {bios_keyboard_flags_2, 2, key_flag_byte_2_bit_2, 0},
    {bios_keyboard_flags_2, 3, key_pause,             0},
    {bios_keyboard_flags_2, 4, key_scroll_lock,       0},
    {bios_keyboard_flags_2, 7, key_insert,            0},
    {bios_keyboard_flags_3, 0, key_right_ctrl,        0},
    {bios_keyboard_flags_3, 1, key_right_alt,         0},
};
static_assert(std::size(flag_bits) == 16, "eight bits of 0x417, six of 0x418, two of 0x496");

// The keys a user key definition marks with shift flag 128.
constexpr uint32_t extended_keys[] = {
    0x4700, 0x4800, 0x4900, 0x4B00, 0x4D00, 0x4F00, 0x5000, 0x5100, 0x5200, 0x5300,
    key_keypad_divide, key_keypad_enter, key_right_ctrl, key_right_alt,
};
static_assert(std::size(extended_keys) == 14, "grey keys, keypad / and Enter, right Ctrl and Alt");

struct Modifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool num_lock = false;
    bool caps_lock = false;
};

// The caller must hold held_lock.
bool held_locked(uint32_t code) {
    const std::vector<uint32_t>& codes = key_state.held_codes;
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

bool is_held(uint32_t code) {
    HeldGuard guard(key_state.held_lock);
    return held_locked(code);
}

// All five tests run under one lock, so the result is a consistent snapshot. Left and right keys
// count alike.
Modifiers held_modifiers() {
    HeldGuard guard(key_state.held_lock);
    Modifiers m;
    m.shift = held_locked(key_left_shift) || held_locked(key_right_shift);
    m.ctrl = held_locked(key_left_ctrl) || held_locked(key_right_ctrl);
    m.alt = held_locked(key_left_alt) || held_locked(key_right_alt);
    m.num_lock = held_locked(key_num_lock_on);
    m.caps_lock = held_locked(key_caps_lock_on);
    return m;
}

// The translation row of a character, extended, keypad or Num-Lock-off keypad code.
const int32_t* row_of(uint32_t code) {
    // Both keypad ranges land on rows 512 to 527. For example, key_keypad_0 (100256) maps to 256 +
    // 256 = 512, key_keypad_enter (100271) to 527, and key_keypad_off_0 (200000) to 256 + 256 =
    // 512. Other codes below 65536 use their high byte: 0x4B00 maps to row 256 + 0x4B.
    if (code < 256) return key_translation[code];
    if (code >= key_keypad_0 && code <= key_keypad_enter) return key_translation[256 + (code - 100000)];
    if (code >= key_keypad_off_0 && code <= key_keypad_off_point) return key_translation[256 + (code - 199744)];
    if (code < 65536) return key_translation[256 + (code >> 8)];
    return nullptr;
}

// The make code a key's trap test uses, 0 when the key has none.
uint8_t trap_scan_code(uint32_t code) {
    if (is_modifier_code(code)) return modifier_scan_code(code);
    const int32_t* row = row_of(code);
    if (!row) return 0;
    // A character key always uses its scan column. An extended key gets a make code only when its
    // row has a plain value.
    if (code < 256 || row[key_column_plain] != 0) return static_cast<uint8_t>(row[key_column_scan]);
    return 0;
}

bool is_extended_key(uint32_t code) {
    return std::find(std::begin(extended_keys), std::end(extended_keys), code) != std::end(extended_keys);
}

bool is_keypad_code(uint32_t code) { return keypad_code_of(code) != nullptr; }

// Every key the program could be waiting for counts here, and wakes its waits at once.
void count_key_event() {
    // Release ordering makes writes done before the count visible to a waiter that reads the new
    // value.
    key_state.key_events.fetch_add(1, std::memory_order_release);
    platform_wake_waiters(key_state.key_events);
}

void set_key_activity() {
    // window_sleep polls this flag, so every handled key press ends a window sleep, including ones
    // a trap or soft key consumed.
    key_state.key_activity.store(1, std::memory_order_relaxed);
    count_key_event();
}

// Break and Alt+F4 end the program, unless the program reads close requests itself.
void stop_or_request_close(int32_t close_bit) {
    if (runtime_flags.program_handles_exit.load() != 0) {
        runtime_flags.close_requests.fetch_or(close_bit);
    } else {
        runtime_flags.stop_requested.store(1);
    }
    set_key_activity();
}

// ---------------------------------------------------------------- key-hit queue

void append_key_hit(uint64_t entry) {
    // Only key_down and key_up, holding input_lock, write to the queue, and key_hit reads it. One
    // slot stays empty, so the queue holds key_hit_queue_size - 1 entries.
    uint32_t w = key_state.key_hit_write.load(std::memory_order_relaxed);
    uint32_t next = (w + 1) % key_hit_queue_size;
    uint32_t r = key_state.key_hit_read.load(std::memory_order_acquire);
    // A full queue drops its oldest entry. The compare-and-swap fails only when the
    // reader took that entry meanwhile, which makes the room just as well.
    if (next == r) {
        key_state.key_hit_read.compare_exchange_strong(r, (r + 1) % key_hit_queue_size,
                                                      std::memory_order_acq_rel);
    }
    key_state.key_hits[w].store(entry, std::memory_order_relaxed);
    key_state.key_hit_write.store(next, std::memory_order_release);
}

uint64_t key_hit_entry(uint32_t code, bool release) {
    uint32_t value = key_hit_value(code);
    // The release is negated in 32 bits. For example, value 65 becomes 0xFFFFFFBF, which key_hit
    // returns as -65. The keypad flag sits above those 32 bits, and key_hit drops it.
    if (release) value = 0u - value;
    return uint64_t{value} | (is_keypad_code(code) ? key_hit_keypad_flag : 0);
}

// ---------------------------------------------------------------- PC keyboard buffer

bool ring_offset_valid(uint16_t offset) {
    return offset >= ring_first && offset <= ring_last && (offset & 1) == 0;
}

uint16_t ring_next(uint16_t offset) { return offset == ring_last ? ring_first : offset + 2; }

void store_keyboard_buffer(uint8_t character, uint8_t scan) {
    uint16_t tail = conv_load16(bios_keyboard_tail);
    uint16_t head = conv_load16(bios_keyboard_head);
    // A program may have poked the ring's words; a tail outside the ring takes no key.
    if (!ring_offset_valid(tail)) return;
    uint16_t next = ring_next(tail);
    if (next == head) return;  // full: the new key is lost
    // Each slot holds the character and then the scan byte. The tail moves only after both bytes
    // are written.
    conv_store8(bios_keyboard_buffer + tail, character);
    conv_store8(bios_keyboard_buffer + tail + 1, scan);
    conv_store16(bios_keyboard_tail, next);
    count_key_event();
}

void empty_keyboard_buffer() {
    // Head equal to tail means empty. Resetting both also repairs words that the program poked out
    // of range.
    conv_store16(bios_keyboard_head, ring_first);
    conv_store16(bios_keyboard_tail, ring_first);
}

// ---------------------------------------------------------------- scan-code buffer

void push_scan_byte(uint8_t byte) {
    // The indices run freely, and only the slot index is taken modulo the size. A byte equal to
    // the last unread one is not stored again, so repeats of a held key's make code do not fill
    // the buffer.
    uint32_t w = key_state.scan_write.load(std::memory_order_relaxed);
    uint32_t r = key_state.scan_read.load(std::memory_order_acquire);
    if (w != r && key_state.scan_codes[(w - 1) % scan_buffer_size].load(std::memory_order_relaxed) == byte) return;
    // When the buffer is full, the oldest byte is dropped. A failed swap means the reader took
    // that byte already.
    if (w - r >= scan_buffer_size) {
        key_state.scan_read.compare_exchange_strong(r, r + 1, std::memory_order_acq_rel);
    }
    key_state.scan_codes[w % scan_buffer_size].store(byte, std::memory_order_relaxed);
    key_state.scan_write.store(w + 1, std::memory_order_release);
}

// ---------------------------------------------------------------- suppressed releases

void record_suppressed_release(uint32_t code) {
    // A slot freed by an earlier take is reused first. When every slot up to capacity is in use,
    // the code is not recorded, and its release will reach the buffers.
    for (int32_t i = 0; i <= key_state.suppressed_top; ++i) {
        if (key_state.suppressed_releases[i] == 0) {
            key_state.suppressed_releases[i] = code;
            return;
        }
    }
    if (key_state.suppressed_top < suppressed_release_capacity - 1) {
        key_state.suppressed_releases[++key_state.suppressed_top] = code;
    }
}

bool take_suppressed_release(uint32_t code) {
    for (int32_t i = 0; i <= key_state.suppressed_top; ++i) {
        if (key_state.suppressed_releases[i] == code) {
            key_state.suppressed_releases[i] = 0;
            // Trailing empty slots are dropped, so the scan stays short once the suppressed
            // releases are all matched.
            while (key_state.suppressed_top >= 0 && key_state.suppressed_releases[key_state.suppressed_top] == 0) {
                key_state.suppressed_top--;
            }
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- special keys

bool shift_flags_match(uint8_t flags, uint32_t code, const Modifiers& m) {
    // The flag bits are: 1 or 2 Shift, 4 Ctrl, 8 Alt, 32 Num Lock, 64 Caps Lock, 128 extended key.
    // A key's own modifier is not tested, so a trap on Left Shift matches even though Shift is
    // held. Num Lock and Caps Lock are only required when flagged, never forbidden, and the
    // extended bit must match exactly.
    bool shift_key = code == key_left_shift || code == key_right_shift;
    bool ctrl_key = code == key_left_ctrl || code == key_right_ctrl;
    bool alt_key = code == key_left_alt || code == key_right_alt;
    if (!shift_key && ((flags & 3) != 0) != m.shift) return false;
    if (!ctrl_key && ((flags & 4) != 0) != m.ctrl) return false;
    if (!alt_key && ((flags & 8) != 0) != m.alt) return false;
    if (code != key_num_lock_on && (flags & 32) && !m.num_lock) return false;
    if (code != key_caps_lock_on && (flags & 64) && !m.caps_lock) return false;
    return ((flags & 128) != 0) == is_extended_key(code);
}

// A user key defined by scan code and shift flags wins over a key watched by its code.
KeyTrap* find_trap(uint32_t code, uint32_t value) {
    uint8_t scan = trap_scan_code(code);
    if (scan != 0) {
        Modifiers m = held_modifiers();
        for (KeyTrap& t : traps.key_traps) {
            if (t.user_scan_code.load() == scan && t.state.load() != 0 && t.handler.load() != 0 &&
                shift_flags_match(t.user_shift_flags.load(), code, m)) {
                return &t;
            }
        }
    }
    // A trap matches on the key-hit value or the raw code, and only when it is both active (state
    // nonzero) and has a handler.
    for (KeyTrap& t : traps.key_traps) {
        if (t.state.load() != 0 && t.handler.load() != 0 &&
            (t.bios_code.load() == static_cast<int32_t>(value) || t.key_code.load() == static_cast<int32_t>(code))) {
            return &t;
        }
    }
    return nullptr;
}

bool fire_key_trap(uint32_t code, uint32_t value) {
    KeyTrap* trap = find_trap(code, value);
    if (!trap) return false;
    trap_mark_pending(trap->pending, trap->state.load());
    runtime_flags.check_pending.store(1);
    // The trapped key's release is suppressed as well, since the program never saw its press.
    record_suppressed_release(code);
    return true;
}

bool replay_soft_key(uint32_t code, uint32_t value) {
    if (key_state.replay_depth >= max_replay_depth) return false;
    std::string& text = replay_texts[key_state.replay_depth];
    text.clear();
    {
        // The text is copied and the lock released before typing, because the typed keys come back
        // into this function through key_down and would otherwise lock soft_key_lock again.
        std::lock_guard<std::mutex> guard(traps.soft_key_lock);
        for (const KeyTrap& t : traps.key_traps) {
            if (!t.soft_key_text.empty() &&
                (t.bios_code.load() == static_cast<int32_t>(value) || t.key_code.load() == static_cast<int32_t>(code))) {
                text = t.soft_key_text;
                break;
            }
        }
    }
    if (text.empty()) return false;
    record_suppressed_release(code);
    key_state.replay_depth++;
    // Each character is typed as a press followed by a release of its byte value (0 to 255).
    // Nested texts stop at max_replay_depth, after which the key is handled normally.
    for (char c : text) {
        uint32_t typed = static_cast<uint8_t>(c);
        key_down(typed);
        key_up(typed);
    }
    key_state.replay_depth--;
    return true;
}

// Flips a state code (Scroll Lock on, insert mode on). Only key-event writers change
// the table and they hold input_lock, so the test and the change cannot be split.
void toggle_state_code(uint32_t code) {
    if (is_held(code)) {
        release_held_key(code);
    } else {
        hold_key(code);
    }
}

// A key no trap or soft key took reaches the key-hit queue, the scan-code buffer and the PC buffer.
void feed_buffers(uint32_t code, bool was_held) {
    append_key_hit(key_hit_entry(code, false));
    // The key-hit queue keeps key_zero, but the buffers see the real code 0 from here on.
    if (code == key_zero) code = 0;
    Modifiers m = held_modifiers();
    int32_t value;
    int32_t scan;
    if (code < 256) {
        const int32_t* row = key_translation[code];
        scan = row[key_column_scan];
        if (scan == 0) {
            // A character with no scan code goes only into the PC ring, with scan byte 0. It
            // pushes nothing to the scan-code buffer.
            store_keyboard_buffer(static_cast<uint8_t>(code), 0);
            return;
        }
        push_scan_make(static_cast<uint8_t>(scan));
        // Later tests override earlier ones, so Alt beats Ctrl, which beats Shift, when several
        // are held.
        int index = 0;
        if (m.shift) index = 1;
        if (m.ctrl) index = 2;
        if (m.alt) index = 3;
        value = row[key_column_plain + index];
    } else if (is_modifier_code(code)) {
        push_scan_make(modifier_scan_code(code));
        // was_held is true for an auto-repeated press, so Scroll Lock toggles only on its first
        // press, and never with Ctrl, which stops the program instead.
        if (code == key_scroll_lock && !was_held && !m.ctrl) toggle_state_code(key_scroll_lock_on);
        update_key_flags();
        return;
    } else if (const int32_t* row = row_of(code)) {
        scan = row[key_column_scan];
        if (row[key_column_plain] != 0) push_scan_make(static_cast<uint8_t>(scan));
        if (code == key_insert && !was_held && !m.shift && !m.ctrl && !m.alt) {
            toggle_state_code(key_insert_mode_on);
            update_key_flags();
        }
        int index = m.shift ? 1 : 0;
        // Keypad digits and the point move to the Num Lock columns: index 4 reads column 6 and
        // index 7 reads column 9. Ctrl and Alt still override these.
        if (code >= key_keypad_0 && code <= key_keypad_point) index = m.shift ? 7 : 4;
        if (m.ctrl) index = 2;
        if (m.alt) index = 3;
        value = row[key_column_plain + index];
    } else {
        return;
    }
    if (value == 0) return;
    // A value with a high byte goes in as character 0 plus that byte as the scan, so 0x4B00 is
    // stored as (0, 0x4B). Otherwise the character goes in with the row's scan code.
    if (value & 0xFF00) {
        store_keyboard_buffer(0, static_cast<uint8_t>(value >> 8));
    } else {
        store_keyboard_buffer(static_cast<uint8_t>(value), static_cast<uint8_t>(scan));
    }
}

}  // namespace

// ---------------------------------------------------------------- the handlers

void key_down(uint32_t code) {
    trace_event(TraceStage::key_down);
    InputGuard guard(key_state.input_lock);
    // Code 0 marks an empty slot among suppressed releases, so the real code 0 is carried as
    // key_zero.
    if (code == 0) code = key_zero;
    // Computed before hold_key adds the code, because afterwards every key would look held. Only
    // Insert and Scroll Lock need it, for their toggles.
    bool was_held = (code == key_insert || code == key_scroll_lock) && is_held(code);
    // The key is held before the checks below, so held_modifiers already counts a modifier being
    // pressed now.
    hold_key(code);

    // Keys already down at start-up are state, not presses: they stop, pause and resume
    // nothing.
    if (!key_state.seeding) {
        Modifiers m = held_modifiers();
        if (code == key_break || ((code == key_scroll_lock || code == key_ctrl_stop) && m.ctrl)) {
            stop_or_request_close(2);
            return;
        }
        if (code == key_f4 && m.alt) {
            stop_or_request_close(1);
            return;
        }
        if (code == key_pause || (code == key_num_lock_on && m.ctrl)) {
            runtime_flags.check_pending.store(1);
            runtime_flags.suspended.store(1);
            set_key_activity();
            return;
        }
        // While suspended, the next press only resumes: it reaches no trap, soft key or buffer.
        if (runtime_flags.suspended.load()) {
            runtime_flags.suspended.store(0);
            set_key_activity();
            return;
        }
        if (code == 13 && m.alt) {
            auto alt_enter = key_state.alt_enter.load();
            // Alt+Enter is consumed only when the callback is set and returns true. Otherwise it
            // falls through to normal handling.
            if (alt_enter && alt_enter()) {
                set_key_activity();
                return;
            }
        }
    }

    uint32_t value = key_hit_value(code);
    // Traps fire only for real presses, not for keys typed by a soft-key text. Soft keys may nest
    // up to max_replay_depth.
    if ((key_state.replay_depth == 0 && fire_key_trap(code, value)) || replay_soft_key(code, value)) {
        set_key_activity();
        return;
    }
    feed_buffers(code, was_held);
    set_key_activity();
}

void key_up(uint32_t code) {
    InputGuard guard(key_state.input_lock);
    if (code == 0) code = key_zero;
    // The key is released even when its release is suppressed, so the held-key table stays right.
    release_held_key(code);
    if (take_suppressed_release(code)) return;
    append_key_hit(key_hit_entry(code, true));
    if (is_modifier_code(code)) {
        push_scan_break(modifier_scan_code(code));
        update_key_flags();
        return;
    }
    const int32_t* row = row_of(code);
    if (!row) return;
    // As in feed_buffers, only rows with a plain value push a scan byte. Insert updates the flags
    // because flag byte 2 bit 7 tracks whether Insert is held.
    if (row[key_column_plain] != 0) push_scan_break(static_cast<uint8_t>(row[key_column_scan]));
    if (code == key_insert) update_key_flags();
}

uint32_t key_hit_value(uint32_t code) {
    const KeypadCode* keypad = keypad_code_of(code);
    // A keypad code reports the plain key it stands for, so both keys give the program the same
    // value.
    return keypad ? keypad->plain : code;
}

// ---------------------------------------------------------------- held-key table

int32_t key_is_down(uint32_t code) {
    HeldGuard guard(key_state.held_lock);
    if (held_locked(code)) return 1;
    uint32_t alias = keypad_alias_of(code);
    // A query for a plain key also answers 1 while its keypad alias is held.
    return alias != 0 && held_locked(alias) ? 1 : 0;
}

void hold_key(uint32_t code) {
    // The announced number is taken before the held test, so a number meant for a key that is
    // already held is discarded and cannot attach to a later key.
    uint32_t number = key_state.announced_key_number.exchange(0);
    HeldGuard guard(key_state.held_lock);
    if (held_locked(code)) return;
    key_state.held_codes.push_back(code);
    // held_key_numbers stays index-aligned with held_codes: both are appended and erased together.
    key_state.held_key_numbers.push_back(number);
}

void release_held_key(uint32_t code) {
    HeldGuard guard(key_state.held_lock);
    std::vector<uint32_t>& codes = key_state.held_codes;
    auto at = std::find(codes.begin(), codes.end(), code);
    if (at == codes.end()) return;
    // The number at the code's position is erased before the code itself, while the offset is
    // still valid.
    key_state.held_key_numbers.erase(key_state.held_key_numbers.begin() + (at - codes.begin()));
    codes.erase(at);
}

void announce_key_number(uint32_t number) { key_state.announced_key_number.store(number); }

void update_key_flags() {
    // Bit 4 of the third byte starts set and never depends on held keys.
    uint8_t bytes[3] = {0, 0, 1 << 4};
    {
        HeldGuard guard(key_state.held_lock);
        for (const FlagBit& f : flag_bits) {
            if (held_locked(f.code) || (f.other_code != 0 && held_locked(f.other_code))) {
                int byte = f.offset == bios_keyboard_flags_1 ? 0 : f.offset == bios_keyboard_flags_2 ? 1 : 2;
                bytes[byte] |= static_cast<uint8_t>(1 << f.bit);
            }
        }
    }
    // The bytes are written after held_lock is released, which keeps emulated-memory writes out of
    // that lock.
    conv_store8(bios_keyboard_flags_1, bytes[0]);
    conv_store8(bios_keyboard_flags_2, bytes[1]);
    conv_store8(bios_keyboard_flags_3, bytes[2]);
}

void push_scan_make(uint8_t scan) {
    InputGuard guard(key_state.input_lock);
    push_scan_byte(scan);
}

void push_scan_break(uint8_t scan) {
    InputGuard guard(key_state.input_lock);
    // A break code is the make code plus 128. For example, 0x1E becomes 0x9E.
    push_scan_byte(static_cast<uint8_t>(scan + 128));
}

// ---------------------------------------------------------------- lock keys

void sync_lock_keys() {
    InputGuard guard(key_state.input_lock);
    // Scroll Lock's state is changed directly, with no key_down, so the change fires no trap and
    // reaches no buffer.
    bool scroll_on = platform_key_state(PlatformKey::scroll_lock) & key_state_toggled;
    if (scroll_on != is_held(key_scroll_lock_on)) {
        if (scroll_on) {
            hold_key(key_scroll_lock_on);
        } else {
            release_held_key(key_scroll_lock_on);
        }
        update_key_flags();
    }
    struct LockKey {
        PlatformKey key;
        uint32_t code;
        uint32_t number;
    };
    constexpr LockKey locks[] = {
        {PlatformKey::caps_lock, key_caps_lock_on, 301},
        {PlatformKey::num_lock,  key_num_lock_on,  300},
    };
    // Caps Lock and Num Lock go through key_down and key_up with their key numbers, so a change
    // made outside the program reaches the buffers like a press.
    for (const LockKey& lock : locks) {
        bool on = platform_key_state(lock.key) & key_state_toggled;
        if (on == is_held(lock.code)) continue;
        if (on) {
            announce_key_number(lock.number);
            key_down(lock.code);
        } else {
            key_up(lock.code);
        }
        update_key_flags();
    }
}

void seed_startup_keys() {
    InputGuard guard(key_state.input_lock);
    struct HeldKey {
        PlatformKey key;
        uint32_t code;
        uint32_t number;
        uint16_t test;  // key_state_held or key_state_toggled
    };
    constexpr HeldKey seeded[] = {
        {PlatformKey::scroll_lock,   key_scroll_lock,  302, key_state_held},
        {PlatformKey::left_shift,    key_left_shift,   304, key_state_held},
        {PlatformKey::right_shift,   key_right_shift,  303, key_state_held},
        {PlatformKey::left_control,  key_left_ctrl,    306, key_state_held},
        {PlatformKey::right_control, key_right_ctrl,   305, key_state_held},
        {PlatformKey::left_alt,      key_left_alt,     308, key_state_held},
        {PlatformKey::right_alt,     key_right_alt,    307, key_state_held},
        {PlatformKey::caps_lock,     key_caps_lock_on, 301, key_state_toggled},
        {PlatformKey::num_lock,      key_num_lock_on,  300, key_state_toggled},
    };
    bool scroll_on = platform_key_state(PlatformKey::scroll_lock) & key_state_toggled;
    if (scroll_on) hold_key(key_scroll_lock_on);
    // While seeding is set, key_down skips the stop, close, pause, resume and Alt+Enter checks for
    // keys found held.
    key_state.seeding = true;
    for (const HeldKey& k : seeded) {
        if (!(platform_key_state(k.key) & k.test)) continue;
        announce_key_number(k.number);
        key_down(k.code);
    }
    key_state.seeding = false;
    // A Scroll Lock key held at start has had its toggle applied already by the system:
    // the state follows the toggle, not the seeded press.
    if (scroll_on) {
        hold_key(key_scroll_lock_on);
    } else {
        release_held_key(key_scroll_lock_on);
    }
    update_key_flags();
    // The key-hit entries and the ring keys made by seeding are discarded, so the program does not
    // read start-up state as typed keys.
    key_state.key_hit_read.store(key_state.key_hit_write.load());
    empty_keyboard_buffer();
}

// ---------------------------------------------------------------- keyboard device

void window_message_filter(uint32_t message, uint32_t scan_flags) {
    if (message != key_message_down && message != key_message_up) return;
    // The button number is the low 9 bits of scan_flags. Device 1 is taken as the keyboard, and a
    // button outside its count is ignored.
    int32_t button = static_cast<int32_t>(scan_flags & 511);
    std::lock_guard<std::recursive_mutex> guard(device_table.lock);
    if (device_table.device_count < 1) return;
    DeviceRecord& keyboard = device_table.devices[1];
    if (!keyboard.active || !keyboard.snapshots || button >= keyboard.button_count) return;
    bool down = device_button(1, keyboard.snapshot_count - 1, button) != 0;
    bool want_down = message == key_message_down;
    // An event is recorded only when the button's state differs from the latest snapshot, so
    // repeated presses add no snapshots.
    if (down == want_down) return;
    int32_t snapshot = device_begin_event(1);
    if (snapshot < 0) return;
    device_set_button(1, snapshot, button, want_down ? 1 : 0);
    device_commit_event(1);
}

// ---------------------------------------------------------------- readers

BasicString* inkey() {
    if (error_pending()) return string_new(0, true);
    uint16_t head = conv_load16(bios_keyboard_head);
    uint16_t tail = conv_load16(bios_keyboard_tail);
    // An empty ring, or a head the program poked out of range, reads as an empty string, and the
    // head is left as it is.
    if (head == tail || !ring_offset_valid(head)) return string_new(0, true);
    uint8_t character = conv_load8(bios_keyboard_buffer + head);
    uint8_t scan = conv_load8(bios_keyboard_buffer + head + 1);
    conv_store16(bios_keyboard_head, ring_next(head));
    // One character when it is nonzero or has no scan byte. Otherwise, for an extended key, two
    // characters: 0 and the scan code.
    if (character != 0 || scan == 0) {
        BasicString* s = string_new(1, true);
        s->chars[0] = character;
        return s;
    }
    BasicString* s = string_new(2, true);
    s->chars[0] = 0;
    s->chars[1] = scan;
    return s;
}

int32_t key_hit() {
    if (error_pending()) return 0;
    for (;;) {
        uint32_t r = key_state.key_hit_read.load(std::memory_order_acquire);
        uint32_t w = key_state.key_hit_write.load(std::memory_order_acquire);
        if (r == w) return 0;
        uint64_t entry = key_state.key_hits[r].load(std::memory_order_relaxed);
        // Fails when the writer dropped this entry for a full queue meanwhile: read again.
        if (key_state.key_hit_read.compare_exchange_weak(r, (r + 1) % key_hit_queue_size,
                                                         std::memory_order_acq_rel)) {
            return static_cast<int32_t>(static_cast<uint32_t>(entry));
        }
    }
}

int32_t key_down_query(int32_t code) {
    if (error_pending()) return 0;
    if (code <= 0) {
        raise_error(ErrorCode::illegal_function_call);
        return 0;
    }
    // Answers -1 for a key that is down and 0 for one that is not. Codes of 0 or below raise the
    // error instead.
    return key_is_down(static_cast<uint32_t>(code)) ? -1 : 0;
}

int32_t lock_key_state(PlatformKey key) {
    if (error_pending()) return 0;
    // The platform state is taken as a signed 16-bit value and negated, so a state of 1 answers
    // -1.
    return -static_cast<int32_t>(static_cast<int16_t>(platform_key_state(key)));
}

void set_lock_key(PlatformKey key, int32_t how) {
    if (error_pending()) return;
    if (key != PlatformKey::caps_lock && key != PlatformKey::num_lock && key != PlatformKey::scroll_lock) return;
    int32_t state = lock_key_state(key);
    // how 1 toggles unless the state reads -1, and how 2 unless it reads 0. Any other value of how
    // always toggles.
    if (how == 1 && state == -1) return;
    if (how == 2 && state == 0) return;
    platform_toggle_lock_key(key);
}

void clear_key_buffers(int32_t which, bool given) {
    if (error_pending()) return;
    if (given && (which < 1 || which > 3)) {
        raise_error(ErrorCode::illegal_function_call);
        return;
    }
    InputGuard guard(key_state.input_lock);
    // Which buffer: 1 the PC ring, 2 the key-hit queue, 3 the scan-code buffer. Without a value,
    // all three are cleared.
    if (!given || which == 1) empty_keyboard_buffer();
    if (!given || which == 2) {
        key_state.key_hit_write.store(0);
        key_state.key_hit_read.store(0);
    }
    if (!given || which == 3) key_state.scan_read.store(key_state.scan_write.load());
    // A program that uses the console drops what was typed on the terminal too.
    if (image_table.console_image != -1) platform_console_flush();
}

uint8_t scan_code_port_read() {
    for (;;) {
        uint32_t r = key_state.scan_read.load(std::memory_order_acquire);
        uint32_t w = key_state.scan_write.load(std::memory_order_acquire);
        // When the buffer is empty, the port repeats the last byte read, not 0.
        if (r == w) return key_state.scan_port_front.load(std::memory_order_relaxed);
        uint8_t byte = key_state.scan_codes[r % scan_buffer_size].load(std::memory_order_relaxed);
        if (key_state.scan_read.compare_exchange_weak(r, r + 1, std::memory_order_acq_rel)) {
            key_state.scan_port_front.store(byte, std::memory_order_relaxed);
            return byte;
        }
    }
}

// ---------------------------------------------------------------- reset

void key_state_reset() {
    InputGuard guard(key_state.input_lock);
    {
        HeldGuard held(key_state.held_lock);
        key_state.held_codes.clear();
        key_state.held_key_numbers.clear();
    }
    key_state.announced_key_number.store(0);
    for (auto& entry : key_state.key_hits) entry.store(0);
    key_state.key_hit_write.store(0);
    key_state.key_hit_read.store(0);
    for (auto& byte : key_state.scan_codes) byte.store(0);
    key_state.scan_write.store(0);
    key_state.scan_read.store(0);
    key_state.scan_port_front.store(0);
    std::fill(std::begin(key_state.suppressed_releases), std::end(key_state.suppressed_releases), 0u);
    // -1 means no suppressed releases, so the scans over 0..suppressed_top do nothing.
    key_state.suppressed_top = -1;
    key_state.replay_depth = 0;
    key_state.seeding = false;
    key_state.key_activity.store(0);
    empty_keyboard_buffer();
    update_key_flags();
}

void wait_for_key_event(uint32_t seen, int timeout_ms) {
    // Callers pass a key_events value read earlier. count_key_event increments it and wakes them.
    platform_wait_for_change(key_state.key_events, seen, timeout_ms);
}

void wake_key_waiters() { platform_wake_waiters(key_state.key_events); }
