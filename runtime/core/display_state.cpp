/*
 * Puts every shared display counter and flag back to the start values of DisplayState's member
 * initialisers, so that start-up and tests begin with frame numbering at 1 and automatic display
 * on.
 */
#include "runtime/core/display_state.h"

DisplayState display_state;

void display_state_reset() {
    DisplayState& d = display_state;
    d.next_frame_number = 1;
    d.latest_frame_number = 0;
    d.blink_counter = 0;
    d.text_blink_enabled = 1;
    d.auto_display = 1;
    d.display_update_done = 0;
    d.display_pause = 0;
    d.previous_frame_valid = 0;
    d.frame_refresh_requested = 0;
    d.software_layer_position = 1;
    d.window_hidden = 0;
    d.retrace_started = 0;
    d.retrace_active = 0;
    d.display_rate = 60.0;
    d.frame_wanted = 0;
    d.retrace_read = 0;
    d.composer_waiting = 0;
}
