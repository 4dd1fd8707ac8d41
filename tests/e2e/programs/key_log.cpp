// A program that writes what its keyboard buffers receive to the file named by
// $VARNO_KEY_LOG, one line per entry: "hit N" for the key-hit queue, "scan XX" for the
// scan-code buffer, "insert 0|1" when the Insert state (bit 7 of 0x417) changes. It ends
// when Escape is pressed.

#include <cstdio>
#include <cstdlib>

#include "program/frame.h"
#include "program/statements.h"
#include "runtime/core/flags.h"
#include "runtime/core/process.h"
#include "runtime/display/window_title.h"
#include "runtime/input/keyboard.h"
#include "runtime/lifecycle/startup.h"
#include "runtime/platform/time.h"

namespace {

void key_log_program() {
    program_prologue();
    set_window_title(literal<"Key Log">());
    frame_after_statement(1);
    const char* path = std::getenv("VARNO_KEY_LOG");
    std::FILE* log = std::fopen(path ? path : "/dev/null", "w");
    print_item(literal<"Logging keys">());
    frame_after_statement(2);
    int insert = conv_load8(bios_keyboard_flags_1) >> 7;
    for (bool running = true; running;) {
        while (int32_t hit = key_hit()) {
            std::fprintf(log, "hit %d\n", hit);
            if (hit == 27) running = false;
        }
        while (key_state.scan_read.load() != key_state.scan_write.load()) {
            std::fprintf(log, "scan %02x\n", scan_code_port_read());
        }
        int now = conv_load8(bios_keyboard_flags_1) >> 7;
        if (now != insert) std::fprintf(log, "insert %d\n", now);
        insert = now;
        std::fflush(log);
        platform_sleep_ms(5);
        frame_after_statement(3);
    }
    std::fclose(log);
    runtime_flags.stop_requested.store(1);
    park_program_thread();
}

}  // namespace

int main(int argc, char** argv) {
    register_program(key_log_program);
    return runtime_start(argc, argv);
}
