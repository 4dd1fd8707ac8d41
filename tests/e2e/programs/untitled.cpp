// A program that never sets a title: its window keeps the start-up title "Untitled".
// It prints one line and ends.

#include "program/frame.h"
#include "program/statements.h"
#include "runtime/lifecycle/program_end.h"
#include "runtime/lifecycle/startup.h"

namespace {

void untitled_program() {
    program_prologue();
    print_item(literal<"No title here">());
    frame_after_statement(1);
    end_program();
}

}  // namespace

int main(int argc, char** argv) {
    register_program(untitled_program);
    return runtime_start(argc, argv);
}
