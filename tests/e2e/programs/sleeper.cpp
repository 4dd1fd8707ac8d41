// A program that sleeps until a key: it prints "Sleeping", sleeps without a time limit,
// then prints "Awake" and ends.

#include "program/frame.h"
#include "program/statements.h"
#include "runtime/input/console_input.h"
#include "runtime/lifecycle/program_end.h"
#include "runtime/lifecycle/startup.h"

namespace {

void sleeper_program() {
    program_prologue();
    print_item(literal<"Sleeping">());
    frame_after_statement(1);
    sleep_for(0, false);
    frame_after_statement(2);
    print_item(literal<"Awake">());
    frame_after_statement(3);
    end_program();
}

}  // namespace

int main(int argc, char** argv) {
    register_program(sleeper_program);
    return runtime_start(argc, argv);
}
