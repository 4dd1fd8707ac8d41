#pragma once
// Event traps of translated programs: ON TIMER(n) GOSUB, TIMER ON/OFF/STOP, ON KEY(n)
// GOSUB, KEY(n) ON/OFF/STOP and KEY n, text, on the runtime's trap tables. A handler is
// the number the translator gives the GOSUB's label; the statement frame runs it.

#include <cstdint>

struct BasicString;

enum : int32_t {
    event_off = 0,
    event_on = 1,
    event_stopped = 2,  // events are kept, not run, until the trap is on again
};

// ON TIMER(seconds) GOSUB: error 5 unless 0 < seconds <= 86400.
void timer_event_set(int32_t handler, double seconds);
void timer_event_state(int32_t state);
// ON KEY(key) GOSUB and KEY(key) ON|OFF|STOP: key 1 to 31, else error 5.
void key_event_set(int32_t key, int32_t handler);
void key_event_state(int32_t key, int32_t state);
// KEY key, text: the text a function key types (1 to 31; an empty text clears it).
void key_text_set(int32_t key, const BasicString* text);
