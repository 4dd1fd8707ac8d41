/*
 * Holds the process-wide state the runtime queries: saved arguments, registered source name,
 * console mode, exit code and the statement check. Arguments and source name are plain fields. The
 * check is an atomic function pointer that wait_check loads on every pass where something is
 * pending.
 */
#include "runtime/core/process.h"

#include "runtime/core/flags.h"
#include "runtime/platform/time.h"

ProcessState process_state;

std::string command_argument_text(int32_t index) {
    const ProcessState& p = process_state;
    // A null argv or a null entry also gives empty text, so any index may be asked for.
    if (index < 0 || index >= p.saved_argc || !p.saved_argv || !p.saved_argv[index]) return "";
    return p.saved_argv[index];
}

void register_program_source(const char* name) { process_state.source_name = name ? name : ""; }

std::string program_display_name() {
    if (!process_state.source_name.empty()) return process_state.source_name;
    std::string name = command_argument_text(0);
    // Example: "C:\games\run.exe" becomes "run.exe"; a path without either separator is returned
    // whole.
    size_t cut = name.find_last_of("/\\");
    if (cut != std::string::npos) name = name.substr(cut + 1);
    return name;
}

[[noreturn]] void park_program_thread() {
    // Release: the exit sequence, which acquires this bit, then sees everything the
    // program thread wrote (it closes the program's files).
    runtime_flags.stopped_threads.fetch_or(1, std::memory_order_release);
    while (!runtime_flags.exit_requested.load(std::memory_order_relaxed)) platform_sleep_ms(16);
    for (;;) platform_sleep_ms(16);
}

void register_statement_check(StatementCheck check) { process_state.statement_check.store(check); }

void wait_check(int32_t line) {
    // With nothing pending, a wait pass costs this one relaxed load.
    if (runtime_flags.check_pending.load(std::memory_order_relaxed) == 0) return;
    if (StatementCheck check = process_state.statement_check.load()) {
        check(line, 0, nullptr);
    } else if (runtime_flags.exit_requested.load(std::memory_order_relaxed)) {
        park_program_thread();
    }
}

void process_state_reset() {
    process_state.saved_argc = 0;
    process_state.saved_argv = nullptr;
    process_state.statement_check.store(nullptr);
    process_state.source_name.clear();
    process_state.console_mode.store(false);
    process_state.exit_code.store(0);
}
