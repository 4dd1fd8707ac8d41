// Key translation and the key buffers, fed as the window callbacks would feed them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/keyboard_fixture.h"
#include "runtime/core/display_state.h"
#include "runtime/input/key_events.h"
#include "runtime/input/key_table.h"
#include "runtime/input/key_watch.h"
#include "runtime/input/keyboard.h"
#include "runtime/core/devices.h"
#include "runtime/core/flags.h"
#include "runtime/core/traps.h"

namespace {

using Keyboard = KeyboardFixture;

// One typed key for the translation test. The held special keys are pressed before it and released
// after it.
struct TypedKey {
    const char* name;
    std::vector<uint32_t> held_special;  // special keys (runtime key codes) held around it
    uint32_t special;               // a special key (runtime key code) to type, or 0
    unsigned char character;        // else this character
    int modifiers;                  // what the window library reports with the character
    std::string expected;           // what inkey returns
};

TEST_F(Keyboard, TypedKeysReachTheBufferTranslated) {
    const TypedKey cases[] = {
        {"Shift+A",   {100304}, 0, 'A', key_modifier_shift, "A"},
        {"Ctrl+A",    {100306}, 0, 1, key_modifier_ctrl, "\x01"},
        {"Ctrl+Shift+A", {100306, 100304}, 0, 1, key_modifier_ctrl | key_modifier_shift, "\x01"},
        {"Alt+A",     {100308}, 0, 'a', key_modifier_alt, std::string("\0\x1E", 2)},
        {"F1",        {}, 0x3B00, 0, 0, std::string("\0\x3B", 2)},
        {"Shift+F1",  {100303}, 0x3B00, 0, 0, std::string("\0\x54", 2)},
        {"Alt+F12",   {100307}, 0x8600, 0, 0, std::string("\0\x8C", 2)},
        {"Delete",    {}, 0, 127, 0, std::string("\0\x53", 2)},
        {"Ctrl+Home", {100305}, 0x4700, 0, 0, std::string("\0\x77", 2)},
        {"Ctrl+Enter", {100306}, 0, 10, key_modifier_ctrl, "\n"},
        {"Ctrl+Backspace arrives as Ctrl+H", {100306}, 0, 8, key_modifier_ctrl, "\x08"},
        {"Alt+Esc types nothing", {100308}, 0, 27, key_modifier_alt, ""},
        {"Alt+space types nothing", {100308}, 0, ' ', key_modifier_alt, ""},
        {"a character without scan code", {}, 0, 200, 0, "\xC8"},
    };
    for (const TypedKey& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case, so keys held in one case do not leak into the next.
        key_state_reset();
        for (uint32_t k : c.held_special) special_key_event(k, true);
        if (c.special) {
            special_key_event(c.special, true);
            special_key_event(c.special, false);
        } else {
            char_key_event(c.character, c.modifiers, true);
            char_key_event(c.character, c.modifiers, false);
        }
        for (uint32_t k : c.held_special) special_key_event(k, false);
        EXPECT_EQ(all_keys(), c.expected);
        // Every case marks key activity, including those that type nothing.
        EXPECT_EQ(key_state.key_activity.load(), 1);
    }
}

TEST_F(Keyboard, KeyHitQueueRecordsPressesAndReleasesInOrder) {
    special_key_event(100304, true);
    char_key_event('A', key_modifier_shift, true);
    char_key_event('A', key_modifier_shift, false);
    special_key_event(100304, false);
    // The queue holds signed codes: a press is positive and its release negative, in arrival
    // order.
    EXPECT_EQ(key_hits(), (std::vector<int32_t>{100304, 65, -65, -100304}));

    // Keypad codes are recorded as the plain key they stand for.
    tap(100261);
    tap(200000);
    EXPECT_EQ(key_hits(), (std::vector<int32_t>{'5', -'5', 0x5200, -0x5200}));
}

TEST_F(Keyboard, KeyHitQueueDropsItsOldestEntryWhenFull) {
    // 8192 entries: the queue keeps 8191, so the first press is gone.
    for (int i = 0; i < 4096; ++i) tap('a');
    std::vector<int32_t> hits = key_hits();
    ASSERT_EQ(hits.size(), 8191u);
    EXPECT_EQ(hits.front(), -'a');
    EXPECT_EQ(hits.back(), -'a');
}

TEST_F(Keyboard, SixteenthKeyIsLost) {
    // Sixteen taps, 'a' to 'p': the buffer holds 15 keys, so 'p' is dropped.
    for (char c = 'a'; c <= 'p'; ++c) tap(static_cast<uint32_t>(c));
    EXPECT_EQ(all_keys(), "abcdefghijklmno");
    // The ring goes on working after wrapping.
    tap('q');
    EXPECT_EQ(all_keys(), "q");
}

TEST_F(Keyboard, CallbacksTranslateCtrlDeleteAndSpecialKeys) {
    struct CharCase {
        unsigned char key;
        int modifiers;
        uint32_t code;
    };
    const CharCase chars[] = {
        {1,   key_modifier_ctrl,                      'a'},
        {1,   key_modifier_ctrl | key_modifier_shift, 'A'},
        {26,  key_modifier_ctrl,                      'z'},
        {10,  key_modifier_ctrl,                      13},
        {10,  0,                                      10},
        {1,   0,                                      1},
        {127, 0,                                      0x5300},
        {127, key_modifier_ctrl,                      0x5300},
        {'x', key_modifier_alt,                       'x'},
    };
    // Worked cases: Ctrl with control code 1 gives 'a', or 'A' with Shift. Ctrl with 10 gives 13,
    // while plain 10 stays 10. 127 gives 0x5300 with or without Ctrl, and Alt leaves 'x' as 'x'.
    for (const CharCase& c : chars) EXPECT_EQ(char_key_code(c.key, c.modifiers), c.code) << int(c.key);

    // A special key the window does not translate (code 0) changes nothing at all.
    special_key_event(0, true);
    EXPECT_EQ(key_state.key_activity.load(), 0);
    EXPECT_TRUE(key_hits().empty());
}

TEST_F(Keyboard, AltEnterGoesToItsHandlerWhichMayTakeIt) {
    static int calls = 0;
    static bool take = true;
    calls = 0;
    // The lambda must be captureless to become the handler pointer, so its state lives in the
    // statics calls and take.
    key_state.alt_enter = [] {
        ++calls;
        return take;
    };
    key_down(100308);
    tap(13);
    EXPECT_EQ(calls, 1);
    // Taken: the press goes no further (its release is still recorded).
    EXPECT_EQ(key_hits(), (std::vector<int32_t>{100308, -13}));
    take = false;
    tap(13);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(key_hits(), (std::vector<int32_t>{13, -13}));  // declined: an ordinary key
    key_up(100308);
    // The statics and the handler persist past this test, so they are put back.
    key_state.alt_enter = nullptr;
    take = true;
}

TEST_F(Keyboard, BreakAndCloseKeysEndTheProgramOrRequestClosing) {
    struct Case {
        const char* name;
        std::vector<uint32_t> held;
        uint32_t key;
        int32_t handles_exit;
        int32_t stop;
        int32_t close;
    };
    // With program_handles_exit 0, each break key sets stop_requested. With it set, close_requests
    // receives 1 for Alt+F4 and 2 for the break keys instead. F4 without Alt changes neither.
    const Case cases[] = {
        {"Alt+F4",             {100308}, 0x3E00, 0, 1, 0},
        {"Alt+F4 handled",     {100307}, 0x3E00, 1, 0, 1},
        {"Ctrl+Break",         {100306}, 100318, 0, 1, 0},
        {"Ctrl+Break handled", {100306}, 100318, 1, 0, 2},
        {"Ctrl+Scroll Lock",   {100305}, 100302, 0, 1, 0},
        {"Ctrl+100296",        {100306}, 100296, 1, 0, 2},
        {"F4 alone",           {},       0x3E00, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runtime_flags_reset();
        key_state_reset();
        runtime_flags.program_handles_exit = c.handles_exit;
        for (uint32_t k : c.held) key_down(k);
        key_down(c.key);
        EXPECT_EQ(runtime_flags.stop_requested.load(), c.stop);
        EXPECT_EQ(runtime_flags.close_requests.load(), c.close);
        EXPECT_EQ(key_state.key_activity.load(), 1);
    }
}

TEST_F(Keyboard, BreakArrivesThroughTheWindowEventHook) {
    // A window event of kind 2 with 100318 is Break. It requests a stop and also marks the key
    // down until the -1 report.
    key_window_event(2, 100318, 1);
    EXPECT_EQ(runtime_flags.stop_requested.load(), 1);
    EXPECT_EQ(key_is_down(100318), 1);
    key_window_event(2, 100318, -1);
    EXPECT_EQ(key_is_down(100318), 0);
    // Other kinds and codes are not key events.
    key_window_event(1, 100019, 1);
    key_window_event(2, 'a', 1);
    EXPECT_EQ(key_is_down(100019), 0);
    EXPECT_EQ(key_is_down('a'), 0);
}

TEST_F(Keyboard, PauseHoldsTheProgramUntilTheNextKey) {
    key_window_event(2, 100019, 1);
    key_window_event(2, 100019, -1);
    // Pause suspends the program and sets check_pending, so the program side notices.
    EXPECT_EQ(runtime_flags.suspended.load(), 1);
    EXPECT_EQ(runtime_flags.check_pending.load(), 1);
    // The next press only resumes the program; it never reaches the buffer.
    tap('x');  // consumed by the resume
    EXPECT_EQ(runtime_flags.suspended.load(), 0);
    tap('y');
    EXPECT_EQ(all_keys(), "y");

    // Ctrl with the Num Lock code pauses as well.
    key_down(100306);
    // 100306 held and then 100300 pressed also suspend.
    key_down(100300);
    EXPECT_EQ(runtime_flags.suspended.load(), 1);
}

TEST_F(Keyboard, TrappedKeyIsCountedAndItsReleaseSwallowed) {
    // The test treats entry 1 as the trap for 0x3B00. State 1 with a handler counts each press in
    // pending, and both the press and its release are kept out of the queue and the buffer.
    KeyTrap& f1 = traps.key_traps[1];
    f1.handler = 7;
    f1.state = 1;
    special_key_event(0x3B00, true);
    special_key_event(0x3B00, false);
    special_key_event(0x3B00, true);
    special_key_event(0x3B00, false);
    EXPECT_EQ(f1.pending.load(), 2);
    EXPECT_EQ(runtime_flags.check_pending.load(), 1);
    EXPECT_TRUE(key_hits().empty());
    EXPECT_EQ(all_keys(), "");
    // -1 here means no swallowed release is left waiting after both releases arrived.
    EXPECT_EQ(key_state.suppressed_top, -1);

    // A stopped trap keeps one event; an entry without handler lets the key through.
    f1.state = 2;
    tap(0x3B00);
    // A stopped trap (state 2) leaves pending at 1 rather than adding to it.
    EXPECT_EQ(f1.pending.load(), 1);
    f1.handler = 0;
    tap(0x3B00);
    // With handler 0, the entry no longer traps and the key reaches the queue.
    EXPECT_EQ(key_hits(), (std::vector<int32_t>{0x3B00, -0x3B00}));

    // The up-arrow entry also watches the keypad 8 key.
    KeyTrap& up = traps.key_traps[11];
    up.handler = 3;
    up.state = 1;
    tap(100264);
    tap(0x4800);
    EXPECT_EQ(up.pending.load(), 2);
}

TEST_F(Keyboard, UserKeyTrapMatchesScanCodeAndShiftFlags) {
    // A user trap matches both the scan code and the shift flags. Flags 4 need 100305 held, and
    // 128|32 need Num Lock on and the non-keypad key.
    KeyTrap& ctrl_a = traps.key_traps[15];
    ctrl_a.handler = 1;
    ctrl_a.state = 1;
    ctrl_a.user_scan_code = 0x1E;
    ctrl_a.user_shift_flags = 4;
    KeyTrap& grey_up = traps.key_traps[16];
    grey_up.handler = 2;
    grey_up.state = 1;
    grey_up.user_scan_code = 0x48;
    grey_up.user_shift_flags = 128 | 32;

    tap('a');  // no Ctrl: not this key
    EXPECT_EQ(ctrl_a.pending.load(), 0);
    key_down(100305);
    tap('a');
    EXPECT_EQ(ctrl_a.pending.load(), 1);
    tap('b');
    EXPECT_EQ(ctrl_a.pending.load(), 1);
    key_up(100305);

    tap(0x4800);  // Num Lock is off
    EXPECT_EQ(grey_up.pending.load(), 0);
    key_down(100300);
    tap(0x4800);
    tap(200008);  // keypad 8 is not an extended key
    EXPECT_EQ(grey_up.pending.load(), 1);
    // Worked: 'a' untrapped, then Ctrl+b as 0x02. The first "\0H" comes from 0x4800 with Num Lock
    // off and the second from keypad 8. The trapped Ctrl+a and the matching 0x4800 are missing.
    EXPECT_EQ(all_keys(), std::string("a\x02", 2) + std::string("\0H\0H", 4));
}

TEST_F(Keyboard, SoftKeyTextIsTypedInsteadOfTheKey) {
    const char* text = "RUN\r";
    set_soft_key_text(2, reinterpret_cast<const uint8_t*>(text), 4);
    special_key_event(0x3C00, true);
    special_key_event(0x3C00, false);
    EXPECT_EQ(all_keys(), "RUN\r");
    // Each character of the soft key text gets its own press and release in the queue, and 0x3C00
    // itself is never recorded down.
    EXPECT_EQ(key_hits(), (std::vector<int32_t>{'R', -'R', 'U', -'U', 'N', -'N', 13, -13}));
    EXPECT_EQ(key_is_down(0x3C00), 0);

    // A text that types its own key stops nesting instead of recursing for ever.
    traps.key_traps[3].bios_code = 'x';
    set_soft_key_text(3, reinterpret_cast<const uint8_t*>("xy"), 2);
    tap('x');
    EXPECT_EQ(all_keys(), "xyyyy");
}

TEST_F(Keyboard, KeyIsDownSeesTheKeypadKeyForItsPlainKey) {
    key_down(100261);
    EXPECT_EQ(key_is_down('5'), 1);
    // key_down_query answers -1 for a key that is down.
    EXPECT_EQ(key_down_query('5'), -1);
    key_up(100261);
    EXPECT_EQ(key_is_down('5'), 0);

    key_down(200005);
    EXPECT_EQ(key_is_down(0x4C00), 1);
    // Keypad minus counts as '-', not as 0x4A00, and 100271 counts as 13.
    key_down(100269);  // keypad -
    EXPECT_EQ(key_is_down(0x4A00), 0);
    EXPECT_EQ(key_is_down('-'), 1);
    key_down(100271);
    EXPECT_EQ(key_is_down(13), 1);
}

TEST_F(Keyboard, KeypadKeysUseTheirRowsAndNumLock) {
    tap(100257);               // keypad 1 with Num Lock on: the digit
    key_down(100304);
    tap(100257);               // with Shift: End
    key_up(100304);
    tap(200001);               // without Num Lock: End
    tap(100267);               // keypad /
    key_down(100308);
    tap(100267);               // Alt+keypad /
    // Worked: the digit "1"; "\0O" for Shift with keypad 1; "\0O" again from 200001; "/"; then
    // "\0\xA4" for Alt with keypad slash.
    EXPECT_EQ(all_keys(), std::string("1\0O\0O/\0\xA4", 8));
}

TEST_F(Keyboard, FlagBytesFollowModifiersAndLocks) {
    auto flags = [] {
        return std::vector<int>{conv_load8(0x417), conv_load8(0x418), conv_load8(0x496)};
    };
    // The three flag bytes start at 0x00, 0x00 and 0x10. Each held modifier sets its own bits and
    // releasing clears them.
    EXPECT_EQ(flags(), (std::vector<int>{0x00, 0x00, 0x10}));
    key_down(100303);
    key_down(100306);
    key_down(100307);
    EXPECT_EQ(flags(), (std::vector<int>{0x01 | 0x04 | 0x08, 0x01, 0x10 | 0x02}));
    key_up(100303);
    key_up(100306);
    key_up(100307);
    EXPECT_EQ(flags(), (std::vector<int>{0x00, 0x00, 0x10}));
    // Drains the queue so the lock-key entries below stand alone.
    key_hits();

    headless_platform.key_states[int(PlatformKey::caps_lock)] = key_state_toggled;
    headless_platform.key_states[int(PlatformKey::num_lock)] = key_state_toggled;
    headless_platform.key_states[int(PlatformKey::scroll_lock)] = key_state_toggled;
    sync_lock_keys();
    EXPECT_EQ(flags(), (std::vector<int>{0x10 | 0x20 | 0x40, 0x00, 0x10}));
    // Syncing all three locks on queues presses for 100301 and 100300 only; Scroll Lock adds no
    // entry.
    EXPECT_EQ(key_hits(), (std::vector<int32_t>{100301, 100300}));
    EXPECT_EQ(key_state.held_key_numbers[1], 301u);

    headless_platform.key_states[int(PlatformKey::caps_lock)] = 0;
    sync_lock_keys();
    EXPECT_EQ(flags()[0], 0x10 | 0x20);
    // Turning Caps Lock off queues its release. A second sync with no change queues nothing.
    EXPECT_EQ(key_hits(), (std::vector<int32_t>{-100301}));
    sync_lock_keys();  // nothing changed: no event
    EXPECT_TRUE(key_hits().empty());

    // Insert: the key while held, insert mode from each first press without modifiers.
    key_down(0x5200);
    // While Insert is held, 0x80 is set in the second byte. Its first press toggles 0x80 in the
    // first byte, a repeat does not, and a new tap toggles it back.
    EXPECT_EQ(flags()[1], 0x80);
    EXPECT_EQ(flags()[0] & 0x80, 0x80);
    key_down(0x5200);  // repeat
    key_up(0x5200);
    EXPECT_EQ(flags()[0] & 0x80, 0x80);
    EXPECT_EQ(flags()[1], 0x00);
    tap(0x5200);
    EXPECT_EQ(flags()[0] & 0x80, 0x00);

    // The Scroll Lock key: held bit, and the state flips on the first press only.
    key_down(100302);
    key_down(100302);
    EXPECT_EQ(flags()[1], 0x10);
    // The held bit shows in the second byte. The state bit, on since the sync, flipped once to off
    // and was not flipped back by the repeat.
    EXPECT_EQ(flags()[0] & 0x10, 0x00);
}

TEST_F(Keyboard, ScanCodeBufferDeliversMakeAndBreakCodes) {
    key_down('a');
    key_down('a');  // auto-repeat is not doubled
    key_up('a');
    // Make code 0x1E and break code 0x9E. An empty buffer repeats the last byte read.
    EXPECT_EQ(scan_code_port_read(), 0x1E);
    EXPECT_EQ(scan_code_port_read(), 0x9E);
    EXPECT_EQ(scan_code_port_read(), 0x9E);  // empty: the last byte again

    // A full buffer drops its oldest byte.
    for (int i = 0; i < 128; ++i) tap(i % 2 ? 'b' : 'a');
    key_down('a');
    EXPECT_EQ(scan_code_port_read(), 0x9E);  // the make code of the first 'a' is gone
    EXPECT_EQ(scan_code_port_read(), 0x30);

    clear_key_buffers(3, true);
    // Mode 3 empties this buffer, so the read repeats the last byte, 0x30.
    EXPECT_EQ(scan_code_port_read(), 0x30);
}

TEST_F(Keyboard, ClearKeyBuffersAndArgumentErrors) {
    tap('a');
    // Mode 2 clears the key-hit queue but keeps the typed keys.
    clear_key_buffers(2, true);
    EXPECT_TRUE(key_hits().empty());
    EXPECT_EQ(all_keys(), "a");

    tap('b');
    // 4 is out of range: error 5 is set and no buffer is cleared.
    clear_key_buffers(4, true);
    EXPECT_EQ(runtime_flags.pending_error.load(), 5);
    EXPECT_EQ(all_keys(), "");  // inkey answers nothing while an error is pending
    runtime_flags.pending_error = 0;
    EXPECT_EQ(all_keys(), "b");

    tap('c');
    // Mode 0 clears both buffers. The word at 0x41A then reads 0x1E.
    clear_key_buffers(0, false);
    EXPECT_EQ(all_keys(), "");
    EXPECT_TRUE(key_hits().empty());
    EXPECT_EQ(conv_load16(0x41A), 0x1E);

    // Code 0 is refused with error 5.
    EXPECT_EQ(key_down_query(0), 0);
    EXPECT_EQ(runtime_flags.pending_error.load(), 5);
}

TEST_F(Keyboard, LockKeyStateAndSetLockKey) {
    uint16_t& caps = headless_platform.key_states[int(PlatformKey::caps_lock)];
    caps = key_state_toggled;
    // lock_key_state answers -1 when on and 0 when off. It answers 32767 when the key is both
    // toggled and held.
    EXPECT_EQ(lock_key_state(PlatformKey::caps_lock), -1);
    // 1 turns the lock on, 2 turns it off, and any other value toggles; a request matching the
    // present state does no toggle.
    set_lock_key(PlatformKey::caps_lock, 1);  // already on
    EXPECT_EQ(headless_platform.lock_toggles, 0);
    set_lock_key(PlatformKey::caps_lock, 2);
    EXPECT_EQ(headless_platform.lock_toggles, 1);
    EXPECT_EQ(lock_key_state(PlatformKey::caps_lock), 0);
    set_lock_key(PlatformKey::caps_lock, 0);  // any other value toggles
    EXPECT_EQ(lock_key_state(PlatformKey::caps_lock), -1);
    caps = key_state_toggled | key_state_held;
    EXPECT_EQ(lock_key_state(PlatformKey::caps_lock), 32767);
}

TEST_F(Keyboard, StartupSeedsHeldAndToggledKeysWithoutReadableKeys) {
    headless_platform.key_states[int(PlatformKey::caps_lock)] = key_state_toggled;
    headless_platform.key_states[int(PlatformKey::num_lock)] = key_state_toggled;
    headless_platform.key_states[int(PlatformKey::left_control)] = key_state_held;
    headless_platform.key_states[int(PlatformKey::scroll_lock)] = key_state_toggled | key_state_held;
    tap('z');
    seed_startup_keys();
    // Toggled Scroll Lock shows as 200011 down, and held Scroll Lock shows as 100302 down.
    for (uint32_t code : {100301u, 100300u, 100306u, 100302u, 200011u}) EXPECT_EQ(key_is_down(code), 1) << code;
    EXPECT_EQ(conv_load8(0x417), 0x04 | 0x10 | 0x20 | 0x40);
    EXPECT_EQ(conv_load8(0x418), 0x01 | 0x10);
    // Seeding queues no hits and drops the 'z' typed before. Both buffer words read back the value
    // a clear leaves.
    EXPECT_TRUE(key_hits().empty());
    EXPECT_EQ(all_keys(), "");
    EXPECT_EQ(conv_load16(0x41A), 0x1E);
    EXPECT_EQ(conv_load16(0x41C), 0x1E);
    // Keys down at start are not presses: Ctrl with Num Lock on and Ctrl with the Scroll
    // Lock key neither pause nor stop the program.
    EXPECT_EQ(runtime_flags.suspended.load(), 0);
    EXPECT_EQ(runtime_flags.stop_requested.load(), 0);
}

TEST_F(Keyboard, KeyboardDeviceRecordsChangedButtonsOnly) {
    devices_reset();
    // Before devices_describe_standard no keyboard device exists, so nothing is recorded.
    window_message_filter(key_message_down, 0x1E);  // before the devices exist: nothing
    devices_describe_standard();
    window_message_filter(key_message_down, 0x1E);
    window_message_filter(key_message_down, 0x1E);
    window_message_filter(key_message_down, 0x11D);
    DeviceRecord& keyboard = device_table.devices[1];
    // The repeated down of 0x1E adds nothing. The two distinct downs bring the count to 4.
    EXPECT_EQ(keyboard.snapshot_count, 4);
    EXPECT_EQ(device_button(1, 3, 0x1E), 1);
    EXPECT_EQ(device_button(1, 3, 0x11D), 1);
    window_message_filter(key_message_up, 0x1E);
    window_message_filter(key_message_up, 0x1E);
    // Only the first up is a change, so one snapshot is added and 0x11D stays down in it.
    EXPECT_EQ(keyboard.snapshot_count, 5);
    EXPECT_EQ(device_button(1, 4, 0x1E), 0);
    EXPECT_EQ(device_button(1, 4, 0x11D), 1);
    devices_reset();
}

TEST_F(Keyboard, ScrollLockKeyKeepsTheSystemToggleInStep) {
    auto scroll_toggled = [] {
        return (platform_key_state(PlatformKey::scroll_lock) & key_state_toggled) != 0;
    };
    // The system toggle flips on the first press only; the repeat and the release leave it alone.
    // 200011 follows the new state, and a sync keeps it.
    key_scroll_lock_event(true);
    key_scroll_lock_event(true);  // auto-repeat
    key_scroll_lock_event(false);
    EXPECT_TRUE(scroll_toggled());
    EXPECT_EQ(key_is_down(200011), 1);
    sync_lock_keys();
    EXPECT_EQ(key_is_down(200011), 1);

    key_down(100306);
    // With 100306 held this press is Break: it requests a stop and leaves the toggle as it was.
    key_scroll_lock_event(true);  // Ctrl+Scroll Lock is Break, no toggle
    EXPECT_TRUE(scroll_toggled());
    EXPECT_EQ(runtime_flags.stop_requested.load(), 1);
    key_scroll_lock_event(false);
    key_up(100306);

    key_scroll_lock_event(true);
    key_scroll_lock_event(false);
    EXPECT_FALSE(scroll_toggled());
    sync_lock_keys();
    EXPECT_EQ(key_is_down(200011), 0);
    // Two toggles were made: the first press and the one after Break.
    EXPECT_EQ(headless_platform.lock_toggles, 2);
}

}  // namespace
