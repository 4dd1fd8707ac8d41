// Starfield: stars fly out of the middle of a mode 13 screen. The random numbers are
// seeded from TIMER, the frame-rate limiter keeps 60 frames a second, each frame starts
// at a vertical retrace read from port 0x3DA, the stars' colours are a ramp written into
// the palette through the colour-register ports, and the nearest stars pulse as one
// palette entry changes every frame. Any key ends the program.
//
// The BASIC program, line by line:
//   10 (the window's title becomes "Starfield")
//   20 SCREEN 13
//   30 RANDOMIZE TIMER
//   40 OUT &H3C8, 16
//   50 FOR i = 0 TO 15: OUT &H3C9, i * 2: OUT &H3C9, i * 3: OUT &H3C9, 21 + i * 2: NEXT
//   60 FOR s = 1 TO 300: GOSUB 500: z(s) = RND * 4 + 0.1: NEXT
//   100 (the frame-rate limit: at most 60 frames a second)
//   110 WAIT &H3DA, 8
//   120 FOR s = 1 TO 300: PSET (px(s), py(s)), 0: z(s) = z(s) - 0.04
//   130 IF z(s) <= 0.1 THEN GOSUB 500
//   140 sx = 160 + x(s) / z(s) * 160: sy = 100 + y(s) / z(s) * 100
//   150 IF sx < 0 OR sx > 319 OR sy < 0 OR sy > 199 THEN GOSUB 500 ELSE px(s) = sx: py(s) = sy: PSET (sx, sy), 31 - z(s) * 4
//   160 NEXT
//   170 OUT &H3C8, 31: p = ABS(frame MOD 64 - 32): OUT &H3C9, 31 + p: OUT &H3C9, 31 + p: OUT &H3C9, 63
//   180 IF INKEY$ = "" THEN frame = frame + 1: GOTO 100
//   190 SYSTEM
//   500 x(s) = RND * 2 - 1: y(s) = RND * 2 - 1: z(s) = 4: RETURN

#include <cstdlib>

#include "program/frame.h"
#include "program/statements.h"
#include "runtime/core/flags.h"
#include "runtime/core/process.h"
#include "runtime/display/window_title.h"
#include "runtime/input/keyboard.h"
#include "runtime/input/ports.h"
#include "runtime/lifecycle/startup.h"
#include "runtime/screen/colours.h"
#include "runtime/screen/image.h"
#include "runtime/screen/screen_lock.h"
#include "runtime/strings/math_timing.h"

namespace {

constexpr int32_t star_count = 300;
constexpr int32_t ramp_first = 16;
constexpr int32_t ramp_last = 31;

struct Star {
    float x, y, z;
    int32_t px, py;  // where the star was drawn, -1 before it was
};
Star stars[star_count + 1];

void place_star(Star& s) {  // 500
    s.x = rnd_next(1, false) * 2 - 1;
    s.y = rnd_next(1, false) * 2 - 1;
    s.z = 4;
}

void move_stars() {  // 120-160
    ScreenLock guard(screen_lock());
    for (int32_t i = 1; i <= star_count; ++i) {
        Star& s = stars[i];
        if (s.px >= 0) put_pixel(s.px, s.py, 0);
        s.px = -1;
        s.z -= 0.04f;
        if (s.z <= 0.1f) place_star(s);
        float sx = 160 + s.x / s.z * 160;
        float sy = 100 + s.y / s.z * 100;
        if (sx < 0 || sx > 319 || sy < 0 || sy > 199) {
            place_star(s);
            continue;
        }
        s.px = static_cast<int32_t>(sx);
        s.py = static_cast<int32_t>(sy);
        int32_t colour = ramp_last - static_cast<int32_t>(s.z * 4);
        put_pixel(s.px, s.py, static_cast<uint32_t>(colour < ramp_first ? ramp_first : colour));
    }
}

bool key_waiting() {
    uint32_t mark = temporary_mark();
    return release_temporaries(mark, string_not_equal(inkey(), shared_empty_string)) != 0;
}

void starfield_program() {
    program_prologue();
    set_window_title(literal<"Starfield">());                                         // 10
    frame_after_statement(10);
    screen_statement(13, 0, 0, screen_given_mode);                                  // 20
    frame_after_statement(20);
    rnd_seed_from(timer_seconds(0, false), rnd_seed_keep_low_byte);                 // 30
    frame_after_statement(30);
    port_out(0x3C8, ramp_first);                                                    // 40
    frame_after_statement(40);
    for (int32_t i = 0; i <= ramp_last - ramp_first; ++i) {                         // 50
        port_out(0x3C9, i * 2);
        port_out(0x3C9, i * 3);
        port_out(0x3C9, 21 + i * 2);
        frame_after_statement(50);
    }
    for (int32_t i = 1; i <= star_count; ++i) {                                     // 60
        place_star(stars[i]);
        stars[i].z = rnd_next(1, false) * 4 + 0.1f;
        stars[i].px = -1;
        frame_after_statement(60);
    }
    for (int32_t frame = 0;; ++frame) {
        limit_rate(60);                                                             // 100
        frame_after_statement(100);
        port_wait(0x3DA, 8, 0, false);                                              // 110
        frame_after_statement(110);
        move_stars();                                                               // 120-160
        frame_after_statement(160);
        int32_t pulse = std::abs(frame % 64 - 32);                                  // 170
        port_out(0x3C8, ramp_last);
        port_out(0x3C9, 31 + pulse);
        port_out(0x3C9, 31 + pulse);
        port_out(0x3C9, 63);
        frame_after_statement(170);
        if (key_waiting()) break;                                                   // 180
        frame_after_statement(180);
    }
    // 190 SYSTEM: the program ends at once, without the end prompt.
    runtime_flags.stop_requested.store(1, std::memory_order_relaxed);
    park_program_thread();
}

}  // namespace

int main(int argc, char** argv) {
    register_program(starfield_program);
    return runtime_start(argc, argv);
}
