#include "program/main_program.h"

#include "runtime/lifecycle/startup.h"

void main_program() {}

void register_main_program() {}

int runtime_start(int, char**) { return 0; }
