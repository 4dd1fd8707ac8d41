#pragma once
// The event-trap tables: controller buttons, keys and timers. The program thread turns
// traps on and off and dispatches them after statements; the window thread (keys,
// buttons) and the timer thread mark events, so every field another thread reads is an
// atomic. Key traps also hold the definitions of user keys and soft keys.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// state: 0 off; 1 on (recorded and dispatched); any other nonzero value stopped
// (recorded, not dispatched).
struct ButtonTrap {
    std::atomic<int32_t> handler{0};  // the program's handler number, 0 for none
    int64_t argument = 0;             // handed to the handler (program thread only)
    std::atomic<uint8_t> state{0};
    std::atomic<uint8_t> pending{0};  // undelivered events
};

struct KeyTrap {
    std::atomic<int32_t> handler{0};
    int64_t argument = 0;
    std::atomic<uint8_t> state{0};
    std::atomic<uint8_t> pending{0};
    std::atomic<int32_t> bios_code{0};         // scan code x 256 of the watched key
    std::atomic<int32_t> key_code{0};          // runtime key code of the watched key
    std::atomic<uint8_t> user_scan_code{0};    // for keys the program defines by scan code
    std::atomic<uint8_t> user_shift_flags{0};  // 1|2 Shift, 4 Ctrl, 8 Alt, 32 Num, 64 Caps, 128 extended
    // The soft-key text, a private copy of the program's string: the key handler reads
    // it on the window thread while the string store belongs to the program thread.
    // Guarded by TrapTables::soft_key_lock.
    std::string soft_key_text;
};

struct TimerTrap {
    std::atomic<int32_t> handler{0};
    int64_t argument = 0;
    std::atomic<uint8_t> state{0};
    std::atomic<uint8_t> pending{0};  // 0 idle, 1 due, 2 running
    std::atomic<uint8_t> in_use{0};
    std::atomic<double> interval{0};  // seconds
    double last_fired = 0;            // seconds; timer thread only
    // Counts the times the trap was switched on from off: each starts a fresh interval.
    // The program thread counts, the timer thread compares with what it saw last.
    std::atomic<uint32_t> switched_on{0};
    uint32_t switched_on_seen = 0;  // timer thread only
};

constexpr int button_trap_count = 65536;  // 256 buttons for each of 256 controllers
constexpr int key_trap_count = 32;        // entries 1..31 used
constexpr int timer_trap_capacity = 1;

// The button traps stand alone: made only of atomics and numbers that start at zero, the
// table is zero-filled by the loader, while a table inside TrapTables (whose soft-key texts
// need a constructor) would be written over at start-up, 1.5 MB of the process's own
// memory that nothing uses without a game controller.
extern ButtonTrap button_traps[button_trap_count];

struct TrapTables {
    KeyTrap key_traps[key_trap_count];
    TimerTrap timer_traps[timer_trap_capacity];
    int32_t timer_trap_count = timer_trap_capacity;
    std::atomic<int32_t> button_dispatch_busy{0};
    std::atomic<int32_t> key_dispatch_busy{0};
    std::mutex soft_key_lock;
    // Called when a timer trap is given a handler. Start-up sets it to start the timer
    // thread then: a program that never sets a timer runs without that thread and its
    // wake-ups. Set before any thread runs; traps_reset keeps it.
    void (*timer_handler_set)() = nullptr;
};
extern TrapTables traps;

// Every trap off, without handler, definition or soft key (tests).
void traps_reset();

// Start-up: the keys that key traps 1-14, 30 and 31 watch, and timer trap 0 in use.
void seed_key_traps();

// Sets or clears (empty text) the soft-key text of a key-trap entry.
void set_soft_key_text(int32_t entry, const uint8_t* chars, int32_t length);

// Marks one event of a key or button trap: an entry that is on counts it, a stopped
// entry keeps just one. The count saturates instead of wrapping to 0.
void trap_mark_pending(std::atomic<uint8_t>& pending, uint8_t state);
