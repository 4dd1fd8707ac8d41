#include "program/frame.h"

#include <cmath>
#include <csignal>
#include <ctime>

#include "runtime/core/devices.h"
#include "runtime/core/errors.h"
#include "runtime/core/lists.h"
#include "runtime/core/process.h"
#include "runtime/core/traps.h"
#include "runtime/input/keyboard.h"
#include "runtime/language/traps.h"
#include "runtime/lifecycle/startup.h"
#include "runtime/platform/time.h"

uint32_t statement_mark = 0;

namespace {

struct FrameState {
    const TrapHandler* handlers = nullptr;
    int32_t handler_count = 0;
    MemoryLock* scope_lock = nullptr;
};
FrameState frame_state;

void run_handler(int32_t handler, int64_t argument) {
    if (handler > 0 && handler < frame_state.handler_count && frame_state.handlers[handler]) {
        frame_state.handlers[handler](argument);
        // A handler that ran ends a sleep, as a key press does.
        key_state.key_activity.store(1, std::memory_order_relaxed);
    }
}

// Division by zero in the program's arithmetic. A signal handler may do only what is
// safe there: the error is recorded, and the statement check reports it. A fault the
// processor raised would recur as soon as the handler returned, so the faulting thread
// waits here instead while the housekeeping thread reports the recorded error.
void floating_point_signal(int, siginfo_t* info, void*) {
    raise_error_from_signal(ErrorCode::division_by_zero);
    if (info && info->si_code > 0) {
        for (;;) {
            timespec pause{0, 10000000};
            nanosleep(&pause, nullptr);
        }
    }
}

// Scans the button traps of every game controller for the first entry that is due; true
// when a handler ran (the scan then starts again from the beginning).
bool dispatch_one_button_trap() {
    int controller = 0;
    for (int d = 1; d < device_table_size && controller < 256; ++d) {
        if (!device_table.devices[d].in_use || device_table.devices[d].kind != 1) continue;
        for (int b = 0; b < 256; ++b) {
            ButtonTrap& t = button_traps[controller * 256 + b];
            if (t.handler.load() == 0 || t.state.load() != 1 || t.pending.load() == 0 ||
                traps.button_dispatch_busy.load() != 0) {
                continue;
            }
            traps.button_dispatch_busy = 1;
            t.pending.fetch_sub(1);
            run_handler(t.handler.load(), t.argument);
            traps.button_dispatch_busy = 0;
            return true;
        }
        ++controller;
    }
    return false;
}

bool dispatch_one_key_trap() {
    for (int i = 1; i < key_trap_count; ++i) {
        KeyTrap& t = traps.key_traps[i];
        if (t.handler.load() == 0 || t.state.load() != 1 || t.pending.load() == 0 ||
            traps.key_dispatch_busy.load() != 0) {
            continue;
        }
        traps.key_dispatch_busy = 1;
        t.pending.fetch_sub(1);
        run_handler(t.handler.load(), t.argument);
        traps.key_dispatch_busy = 0;
        return true;
    }
    return false;
}

}  // namespace

void register_trap_handlers(const TrapHandler* handlers, int32_t count) {
    frame_state.handlers = handlers;
    frame_state.handler_count = count;
}

// With no handler registered, statement_check runs nothing of the program.
void statement_check_without_handlers(int32_t line, int32_t include_line, const char* include_name) {
    statement_check(line, include_line, include_name);
}

void statement_check(int32_t line, int32_t include_line, const char* include_name) {
    runtime_flags.check_pending.store(0, std::memory_order_relaxed);
    for (;;) {
        if (runtime_flags.exit_requested.load(std::memory_order_relaxed)) park_program_thread();
        if (!runtime_flags.suspended.load(std::memory_order_relaxed)) break;
        platform_sleep_ms(10);
    }
    if (runtime_flags.pending_error.load(std::memory_order_relaxed) != 0) {
        // An error that a program's handler will take is left to the frame of the
        // statement (a wait inside it checks too, and must not report it).
        if (error_trap_catches()) {
            runtime_flags.check_pending.store(1, std::memory_order_relaxed);
            return;
        }
        error_position.error_line = line;
        error_position.error_include_line = include_line;
        error_position.error_include_name = include_name ? include_name : "";
        report_error();
        return;
    }
    dispatch_traps();
}

void dispatch_traps() {
    while (dispatch_one_button_trap()) {
    }
    while (dispatch_one_key_trap()) {
    }
    for (int i = 0; i < traps.timer_trap_count; ++i) {
        TimerTrap& t = traps.timer_traps[i];
        if (!t.in_use.load() || t.handler.load() == 0 || t.state.load() != 1 || t.pending.load() != 1) continue;
        t.pending = 2;
        run_handler(t.handler.load(), t.argument);
        t.pending = 0;
    }
}

bool timer_traps_armed() {
    for (int i = 0; i < traps.timer_trap_count; ++i) {
        const TimerTrap& t = traps.timer_traps[i];
        if (t.in_use.load() && t.handler.load() != 0 && t.state.load() != 0) return true;
    }
    return false;
}

void timer_traps_tick(double now) {
    for (int i = 0; i < traps.timer_trap_count; ++i) {
        TimerTrap& t = traps.timer_traps[i];
        if (!t.in_use.load() || t.handler.load() == 0 || t.state.load() == 0) continue;
        if (const uint32_t on = t.switched_on.load(); on != t.switched_on_seen) {
            t.switched_on_seen = on;
            t.last_fired = 0;
        }
        if (t.pending.load() != 0) continue;
        double interval = t.interval.load();
        if (now - t.last_fired <= interval) continue;
        if (t.last_fired == 0) {
            // The first interval starts now; nothing fires yet.
            t.last_fired = now;
            continue;
        }
        t.last_fired += interval;
        // A thread that fell a whole interval behind starts counting afresh.
        if (std::abs(now - t.last_fired) >= interval) t.last_fired = now;
        t.pending = 1;
        runtime_flags.check_pending.store(1, std::memory_order_relaxed);
    }
}

void timer_thread_body() {
    for (;;) {
        timer_traps_tick(static_cast<double>(elapsed_ms()) * 0.001);
        // Every millisecond while a timer can fire; while none has a handler, a slow pace
        // keeps an idle program from waking the processor: a timer switched on is noticed
        // within 100 ms, and its first interval counts from then. (At 50 ms a window
        // program's idle prompt took about 0.2 % more of a core, for no faster keys.)
        platform_sleep_ms(timer_traps_armed() ? 1 : 100);
        if (runtime_flags.exit_requested.load(std::memory_order_relaxed)) {
            runtime_flags.stopped_threads.fetch_or(2, std::memory_order_relaxed);
            return;
        }
    }
}

void register_program(void (*program_body)()) {
    runtime_set_program(program_body, timer_thread_body);
    register_statement_check(statement_check);
}

void program_prologue() {
    struct sigaction action {};
    action.sa_sigaction = floating_point_signal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGFPE, &action, nullptr);
    statement_mark = temporary_mark();
    if (!frame_state.scope_lock) {
        frame_state.scope_lock = lock_take();
        frame_state.scope_lock->kind = lock_kind_scope;
    }
}

