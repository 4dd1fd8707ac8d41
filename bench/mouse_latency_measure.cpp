// Measures the time from a mouse movement to mouse_input seeing it, through a real
// window on the X display: the runtime's window runs its event loop on a thread of its
// own while this thread, as the program thread, polls the mouse queue. The floor is the
// same movement seen by a plain X client that selected the window's motion events: what
// the display server alone takes to deliver it.

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "runtime/core/mouse_queue.h"
#include "runtime/core/runtime_lists.h"
#include "runtime/display/mouse.h"
#include "runtime/display/renderer.h"
#include "runtime/lifecycle/startup.h"
#include "runtime/platform/host.h"
#include "support/x11_test_support.h"

namespace {

using clock_type = std::chrono::steady_clock;

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5)];
}

double ms_between(clock_type::time_point a, clock_type::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

}  // namespace

int main(int argc, char** argv) {
    Display* d = test_display();
    if (!d) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    runtime_prepare(argc, argv);
    std::thread([argc, argv] { runtime_run_window(argc, argv); }).detach();
    auto started = clock_type::now();
    while (renderer_state.window_handle.load() == 0) {
        if (ms_between(started, clock_type::now()) > 20000) {
            std::fprintf(stderr, "the window did not open\n");
            platform_exit(1);
        }
        pause_ms(10);
    }
    const Window w = static_cast<Window>(renderer_state.window_handle.load());
    // The window library takes the input extension's motion events on its window, which
    // then delivers no core motion events to anyone: the floor client asks for the same.
    int xi_opcode = 0, xi_event = 0, xi_error = 0;
    XQueryExtension(d, "XInputExtension", &xi_opcode, &xi_event, &xi_error);
    int major = 2, minor = 2;
    XIQueryVersion(d, &major, &minor);
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_Motion);
    XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
    XISelectEvents(d, w, &mask, 1);
    XSync(d, False);
    pause_ms(300);

    MouseQueue* queue = mouse_queue_get(runtime_lists.mouse_read_queue);
    std::vector<double> runtime_ms, floor_ms;
    constexpr int moves = 400;
    for (int i = 0; i < moves; ++i) {
        const int x = 100 + (i % 2) * 50 + (i % 100);
        const int y = 100 + (i % 7);
        while (mouse_input(0, false)) {
        }
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
        }
        const auto sent = clock_type::now();
        XTestFakeMotionEvent(d, DefaultScreen(d), x, y, 0);
        XFlush(d);
        bool seen_runtime = false, seen_floor = false;
        while (!(seen_runtime && seen_floor) && ms_between(sent, clock_type::now()) < 1000) {
            if (!seen_runtime && mouse_input(0, false)) {
                MouseEvent e = mouse_queue_current(*queue);
                if (e.x == x && e.y == y && e.movement_x == 0 && e.movement_y == 0) {
                    runtime_ms.push_back(ms_between(sent, clock_type::now()));
                    seen_runtime = true;
                }
            }
            while (!seen_floor && XPending(d)) {
                XEvent e;
                XNextEvent(d, &e);
                if (e.type == GenericEvent && e.xcookie.extension == xi_opcode && XGetEventData(d, &e.xcookie)) {
                    const auto* motion = static_cast<const XIDeviceEvent*>(e.xcookie.data);
                    if (e.xcookie.evtype == XI_Motion && int(motion->event_x) == x && int(motion->event_y) == y) {
                        floor_ms.push_back(ms_between(sent, clock_type::now()));
                        seen_floor = true;
                    }
                    XFreeEventData(d, &e.xcookie);
                }
            }
            std::this_thread::yield();
        }
        pause_ms(2);
    }
    if (runtime_ms.size() < moves / 2 || floor_ms.size() < moves / 2) {
        std::fprintf(stderr, "too few movements arrived (%zu runtime, %zu floor)\n", runtime_ms.size(),
                     floor_ms.size());
        platform_exit(1);
    }
    const double p95 = percentile(runtime_ms, 0.95);
    const double floor_p95 = percentile(floor_ms, 0.95);
    std::printf("mouse movement to mouse_input (%zu of %d): p50 %.2f ms, p95 %.2f ms, max %.2f ms\n",
                runtime_ms.size(), moves, percentile(runtime_ms, 0.5), p95,
                *std::max_element(runtime_ms.begin(), runtime_ms.end()));
    std::printf("floor, the same movement to a plain X client: p50 %.2f ms, p95 %.2f ms\n", percentile(floor_ms, 0.5),
                floor_p95);
    std::printf("ratio p95 runtime / floor: %.2f\n", floor_p95 > 0 ? p95 / floor_p95 : 0.0);
    std::fflush(stdout);
    platform_exit(0);
}
