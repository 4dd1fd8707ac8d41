#include "runtime/language/events.h"

#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/core/traps.h"
#include "runtime/strings/basic_string.h"

namespace {

bool key_in_range(int32_t key) {
    if (key >= 1 && key < key_trap_count) return true;
    raise_error(ErrorCode::illegal_function_call);
    return false;
}

// An event kept while the trap was stopped is run by the next statement's frame: the
// frame looks at the traps only when asked, and the event's own request was spent while
// it could not run. A timer's kept event also holds its timer back until it has run.
void request_check_for_kept_event(bool kept) {
    if (kept) runtime_flags.check_pending.store(1);
}

}  // namespace

void timer_event_set(int32_t handler, double seconds) {
    if (error_pending()) return;
    if (!(seconds > 0 && seconds <= 86400)) return raise_error(ErrorCode::illegal_function_call);
    TimerTrap& t = traps.timer_traps[0];
    t.interval.store(seconds);
    t.argument = 0;
    t.in_use.store(1);
    t.handler.store(handler);
    if (traps.timer_handler_set) traps.timer_handler_set();
}

void timer_event_state(int32_t state) {
    if (error_pending()) return;
    TimerTrap& t = traps.timer_traps[0];
    // A timer switched off forgets a due event; one switched on from off starts a fresh
    // interval, counted before the state changes so that the timer thread, which reads
    // the state first, never sees it on with the old interval's start.
    if (state == event_off) t.pending.store(0);
    if (state == event_on && t.state.load() == event_off) t.switched_on.fetch_add(1);
    t.state.store(static_cast<uint8_t>(state));
    if (state == event_on) request_check_for_kept_event(t.pending.load() == 1);
}

void key_event_set(int32_t key, int32_t handler) {
    if (error_pending() || !key_in_range(key)) return;
    KeyTrap& t = traps.key_traps[key];
    t.argument = key;
    t.handler.store(handler);
}

void key_event_state(int32_t key, int32_t state) {
    if (error_pending() || !key_in_range(key)) return;
    KeyTrap& t = traps.key_traps[key];
    if (state == event_off) t.pending.store(0);
    t.state.store(static_cast<uint8_t>(state));
    if (state == event_on) request_check_for_kept_event(t.pending.load() != 0);
}

void key_text_set(int32_t key, const BasicString* text) {
    if (error_pending() || !key_in_range(key)) return;
    set_soft_key_text(key, text->chars, text->length);
}
