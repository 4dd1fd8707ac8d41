#pragma once
// The constant data of key translation: the 528-row table that turns a runtime key code
// and the held modifiers into a PC keyboard-buffer entry, and the keypad codes with the
// plain keys they stand for.

#include <cstdint>

// Runtime key codes that the translation treats specially.
enum : uint32_t {
    key_pause = 100019,
    key_keypad_0 = 100256,       // keypad 0..9 with Num Lock on: 100256..100265
    key_keypad_point = 100266,
    key_keypad_divide = 100267,
    key_keypad_enter = 100271,
    key_ctrl_stop = 100296,      // stops the program when pressed with Ctrl
    key_num_lock_on = 100300,    // a state: held while Num Lock is on
    key_caps_lock_on = 100301,   // a state: held while Caps Lock is on
    key_scroll_lock = 100302,    // the Scroll Lock key itself
    key_right_shift = 100303,
    key_left_shift = 100304,
    key_right_ctrl = 100305,
    key_left_ctrl = 100306,
    key_right_alt = 100307,
    key_left_alt = 100308,
    key_flag_byte_2_bit_2 = 100317,
    key_break = 100318,
    key_keypad_off_0 = 200000,   // keypad keys with Num Lock off: 200000..200010
    key_keypad_off_point = 200010,
    key_scroll_lock_on = 200011, // a state
    key_insert_mode_on = 200012, // a state
    key_zero = 200013,           // the key whose code would otherwise be 0
    key_f4 = 0x3E00,
    key_insert = 0x5200,
    key_delete = 0x5300,
};

// Columns of a translation row.
enum : int {
    key_column_base = 0,
    key_column_scan = 1,
    key_column_plain = 2,
    key_column_shift = 3,
    key_column_ctrl = 4,
    key_column_alt = 5,
    key_column_num_lock = 6,
    key_column_num_lock_shift = 9,
};

constexpr int key_table_rows = 528;
constexpr int key_table_columns = 10;
// Rows 0-255 by character, 256 + scan code for extended keys, 512-527 for the keypad
// (digits 0-9, then . / * - + Enter).
extern const int32_t key_translation[key_table_rows][key_table_columns];

// A keypad code and the plain key it stands for: its key-hit value, and the code that
// key_is_down tries when asked about that plain key.
struct KeypadCode {
    uint32_t code;
    uint32_t plain;
};
constexpr int keypad_code_count = 27;
extern const KeypadCode keypad_codes[keypad_code_count];

// The keypad code entry of a code, or null when the code is no keypad code.
const KeypadCode* keypad_code_of(uint32_t code);
// The keypad code that stands for a plain key (0 when none), for key_is_down.
uint32_t keypad_alias_of(uint32_t plain);

// The make code of a modifier or lock key code (100300..100308), 0 for other codes.
uint8_t modifier_scan_code(uint32_t code);
// True for the modifier and lock codes 100300..100308.
inline bool is_modifier_code(uint32_t code) { return code >= key_num_lock_on && code <= key_left_alt; }
