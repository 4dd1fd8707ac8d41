#pragma once
// The headless backend: tests switch the services that need a desktop (message boxes,
// key states) to recordings and fakes.

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/platform/user_interface.h"

// Every message box shown while the headless backend is on.
struct RecordedMessageBox {
    std::string text;
    std::string title;
    uint32_t flags = 0;
};

// While `enabled`, message boxes are recorded instead of shown and answered from
// `answers` (front first; `default_answer` once it is empty), and key states come from
// `key_states` instead of the display server. Tests lock `mutex` around their reads.
struct HeadlessPlatform {
    bool enabled = false;
    std::mutex mutex;
    std::vector<RecordedMessageBox> boxes;
    std::deque<int> answers;
    int default_answer = box_answer_ok;
    uint16_t key_states[9] = {};
    int lock_toggles = 0;  // calls of platform_toggle_lock_key
};
extern HeadlessPlatform headless_platform;

// Switches the headless backend on (clearing what it recorded) or off.
void platform_use_headless(bool on);
