#pragma once
// Error traps of translated programs: ON ERROR GOTO, RESUME, ERR, ERL and ERROR. Each
// translated function (the module's code, a SUB, a FUNCTION, a DEF FN) keeps a TrapScope
// linked into a chain while it runs. After a statement that left an error pending, the
// statement frame asks trap_frame what to do: nothing (no handler: the error is
// reported as always), go to this function's handler, or leave this function so that a
// caller's handler takes the error at the statement that called it.

#include <cstdint>

struct TrapScope {
    int32_t handler = 0;        // the handler ON ERROR GOTO named here, 0 for none
    int32_t resume_point = 0;   // the statement whose error the handler is taking
    bool in_handler = false;    // between the jump to the handler and its RESUME
    TrapScope* outer = nullptr; // the caller's scope
};

enum : int32_t {
    trap_go_on = 0,       // nothing to do here (no error, or it was reported)
    trap_to_handler = 1,  // go to this function's handler
    trap_leave = 2,       // leave this function: a caller takes the error
};

void trap_scope_enter(TrapScope& scope);
void trap_scope_leave(TrapScope& scope);

// The statement frame of a program with error traps; line is the statement's source
// line, erl the line number ERL reports for it.
int32_t trap_frame(TrapScope& scope, int32_t line, int32_t erl);

// RESUME: the handler is done; error 20 ("RESUME without error"), and false, when the
// scope is not handling an error.
bool trap_resume(TrapScope& scope);
// ON ERROR GOTO 0: no handler from now on; inside a handler, the error it is taking is
// reported now.
void trap_handler_off(TrapScope& scope);
// The program's end reached inside a handler: error 19 ("No RESUME").
void trap_program_end(TrapScope& scope);

// ERR and ERL of the error a handler is taking (0 outside one).
int32_t error_code_value();
int32_t error_line_value();
// ERROR n: raises error n (1 to 255, else error 5).
void error_statement(int32_t number);

// True when a pending error would be taken by a handler: the statement check of a wait
// leaves it for the statement's own frame.
bool error_trap_catches();

// Forgets every scope and error (tests).
void error_traps_reset();
