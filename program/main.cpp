/*
 * Registers the translated program with the runtime, then starts the runtime.
 */
#include "program/main_program.h"
#include "runtime/lifecycle/startup.h"

int main(int argc, char** argv) {
    register_main_program();
    return runtime_start(argc, argv);
}
