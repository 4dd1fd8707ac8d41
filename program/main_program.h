#pragma once
// The translated VarnoOS program.

// Registers the program and timer thread bodies with the runtime.
void register_main_program();
// The main program: prologue, then every statement in order. Never returns.
void main_program();
