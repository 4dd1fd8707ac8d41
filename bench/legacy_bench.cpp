// The machine-code interpreter through the call-absolute statement: a loop-free routine
// of 10^6 moves and pushes filling conventional memory below the stack segment, and a
// routine of moves with memory operands; instructions per second, against the floor of
// as many words pushed onto a std::vector.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "runtime/legacy/legacy.h"
#include "runtime/platform/headless.h"
#include "runtime/screen/image.h"

namespace {

constexpr int64_t routine_instructions = 1000000;

// The stack lives at FFFF:xxxx, linear 0xFFFF0 and up: the code stays below.
constexpr uint32_t stack_linear = 0xFFFF0;

// Writes the routine at the start of a segment and answers its instruction count.
int64_t place_routine(uint16_t segment, const std::vector<uint8_t>& group, int instructions_per_group,
                      int64_t groups) {
    size_t at = static_cast<size_t>(segment) * 16;
    set_memory_segment(segment, true);
    for (int64_t g = 0; g < groups; ++g) {
        std::memcpy(conventional_memory + at, group.data(), group.size());
        at += group.size();
    }
    conventional_memory[at] = 0xCB;  // retf
    return groups * instructions_per_group + 1;
}

void run_routine(benchmark::State& state, int64_t instructions) {
    for (auto _ : state) {
        call_absolute(0, 0);
        benchmark::DoNotOptimize(legacy_state.machine.registers);
    }
    state.SetItemsProcessed(state.iterations() * instructions);
    state.counters["instructions/s"] =
        benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsIterationInvariantRate);
}

void set_up() {
    std::memset(conventional_memory, 0, conventional_memory_size);
    platform_use_headless(true);
    screen_reset_for_tests();
    legacy_reset();
}

// One move and 24 pushes of every register: 26 bytes for 25 instructions, so that 10^6
// of them fit below the stack segment at linear 0xFFFF0.
void moves_and_pushes(benchmark::State& state) {
    set_up();
    std::vector<uint8_t> group = {0x88, 0xC3};  // mov bl, al
    for (int i = 0; i < 24; ++i) group.push_back(static_cast<uint8_t>(0x50 + i % 8));  // push ax .. push di
    static_assert(routine_instructions % 25 == 0 && routine_instructions / 25 * 26 < stack_linear);
    int64_t instructions = place_routine(0, group, 25, routine_instructions / 25);
    run_routine(state, instructions);
}
BENCHMARK(moves_and_pushes)->Unit(benchmark::kMillisecond);

// Moves through the addressing modes: a store with [bx+si], a load with [bx+di+4], an
// immediate, a 32-bit store with a SIB byte, a push and a pop. The data they touch lies
// below 0x3000 (DS is 0x50), the code from segment 0x300 up to the stack.
void memory_moves(benchmark::State& state) {
    set_up();
    const std::vector<uint8_t> group = {
        0x89, 0x00,                    // mov [bx+si], ax
        0x8B, 0x41, 0x04,              // mov ax, [bx+di+4]
        0xB9, 0x34, 0x12,              // mov cx, 0x1234
        0x66, 0x67, 0x89, 0x0C, 0x48,  // mov [eax+ecx*2], ecx
        0x50,                          // push ax
        0x5A,                          // pop dx
    };
    int64_t instructions =
        place_routine(0x300, group, 6, (stack_linear - 0x3000 - 1) / static_cast<int64_t>(group.size()));
    run_routine(state, instructions);
}
BENCHMARK(memory_moves)->Unit(benchmark::kMillisecond);

// The floor: as many words pushed onto a vector that already has the room.
void vector_push_floor(benchmark::State& state) {
    std::vector<uint16_t> stack;
    stack.reserve(routine_instructions);
    for (auto _ : state) {
        stack.clear();
        for (int64_t i = 0; i < routine_instructions; ++i) stack.push_back(static_cast<uint16_t>(i));
        benchmark::DoNotOptimize(stack.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * routine_instructions);
    state.counters["instructions/s"] =
        benchmark::Counter(static_cast<double>(routine_instructions), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(vector_push_floor)->Unit(benchmark::kMillisecond);

}  // namespace
