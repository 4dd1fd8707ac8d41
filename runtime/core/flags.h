#pragma once
// The flags through which the runtime's four threads cooperate, and the emulated
// conventional memory of a real-mode PC. Each flag is written by its owner and polled
// by the others; they are atomics so that polling is well defined, with relaxed order
// wherever a flag is only polled.

#include <atomic>
#include <cstddef>
#include <cstdint>

struct RuntimeFlags {
    std::atomic<int32_t> check_pending{0};   // the statement frame must run statement_check
    std::atomic<int32_t> pending_error{0};   // error code waiting to be reported, 0 none
    std::atomic<int32_t> suspended{0};       // the Pause key holds the program thread
    std::atomic<int32_t> stop_requested{0};  // the program is finished: start the exit sequence
    std::atomic<int32_t> close_requests{0};  // bit 0 close button, bit 1 Break while handled
    std::atomic<int32_t> exit_requested{0};  // every thread must wind down now
    std::atomic<int32_t> stopped_threads{0}; // bit value 1 program thread, 2 timer thread
    std::atomic<int32_t> display_thread_started{0};
    std::atomic<int32_t> window_exists{0};
    std::atomic<int32_t> framebuffer_objects{0};
    std::atomic<int32_t> program_handles_exit{0};  // the program reads close requests itself
};
extern RuntimeFlags runtime_flags;

// Sets every flag back to its start value (tests).
void runtime_flags_reset();

// A relaxed read of one of the flags above, for the tests a translated program makes
// after every statement. The compiler takes any atomic access, relaxed or not, as one
// that may touch all memory, so a program's variables could not stay in registers across
// a statement; this read is a single aligned 32-bit load, which the processors the
// runtime is built for make atomically, and which the compiler sees as reading the flag
// alone (volatile: it is made every time, never moved out of a loop). Under the thread
// checker it is the atomic load, which the checker understands.
#if defined(__SANITIZE_THREAD__)
#define RUNTIME_THREAD_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define RUNTIME_THREAD_CHECKER 1
#endif
#endif
inline int32_t read_flag(const std::atomic<int32_t>& flag) {
#if (defined(__x86_64__) || defined(__aarch64__)) && !defined(RUNTIME_THREAD_CHECKER)
    static_assert(sizeof(flag) == sizeof(int32_t) && std::atomic<int32_t>::is_always_lock_free);
    int32_t value;
#if defined(__x86_64__)
    asm volatile("movl %1, %0" : "=r"(value) : "m"(*reinterpret_cast<const int32_t*>(&flag)));
#else
    asm volatile("ldr %w0, %1" : "=r"(value) : "m"(*reinterpret_cast<const int32_t*>(&flag)));
#endif
    return value;
#else
    return flag.load(std::memory_order_relaxed);
#endif
}

// True while a run-time error waits to be reported: every runtime operation then
// returns at once without effect.
inline bool error_pending() { return read_flag(runtime_flags.pending_error) != 0; }

// ---------------------------------------------------------------- conventional memory

// 1,114,099 zero bytes standing for a real-mode PC's memory, addressed by linear offset.
constexpr size_t conventional_memory_size = 1114099;
alignas(16) extern uint8_t conventional_memory[conventional_memory_size];

// Offsets in use.
constexpr uint32_t bios_keyboard_flags_1 = 0x417;
constexpr uint32_t bios_keyboard_flags_2 = 0x418;
constexpr uint32_t bios_keyboard_flags_3 = 0x496;
constexpr uint32_t bios_keyboard_head = 0x41A;
constexpr uint32_t bios_keyboard_tail = 0x41C;
constexpr uint32_t bios_keyboard_buffer = 0x400;  // slots at 0x400 + 0x1E .. 0x400 + 0x3C
constexpr uint32_t bios_tick_count = 0x46C;
constexpr uint32_t conventional_string_segment = 0x500;
constexpr uint32_t text_video_memory = 0xB8000;
constexpr uint32_t graphics_video_memory = 0xA0000;

// Values in conventional memory that two threads share (the keyboard ring, the ticks,
// the flag bytes) are read and written through these, never by plain access.
inline uint8_t conv_load8(uint32_t offset) {
    return std::atomic_ref<uint8_t>(conventional_memory[offset]).load(std::memory_order_acquire);
}
inline void conv_store8(uint32_t offset, uint8_t value) {
    std::atomic_ref<uint8_t>(conventional_memory[offset]).store(value, std::memory_order_release);
}
inline uint16_t conv_load16(uint32_t offset) {
    return std::atomic_ref<uint16_t>(*reinterpret_cast<uint16_t*>(conventional_memory + offset))
        .load(std::memory_order_acquire);
}
inline void conv_store16(uint32_t offset, uint16_t value) {
    std::atomic_ref<uint16_t>(*reinterpret_cast<uint16_t*>(conventional_memory + offset))
        .store(value, std::memory_order_release);
}
