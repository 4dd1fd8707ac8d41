#include "runtime/language/traps.h"

#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/core/process.h"

namespace {

struct ErrorTrapState {
    TrapScope* innermost = nullptr;
    TrapScope* target = nullptr;  // the scope taking the pending error, while callers are left
    int32_t err = 0;
    int32_t erl = 0;
};
ErrorTrapState trap_state;

// The scope whose handler takes an error raised here: the innermost with a handler that
// is not already taking one.
TrapScope* handler_scope() {
    for (TrapScope* s = trap_state.innermost; s; s = s->outer) {
        if (s->handler != 0 && !s->in_handler) return s;
        if (s->in_handler) return nullptr;
    }
    return nullptr;
}

// Division by zero in the program's arithmetic can be trapped; the runtime's own
// critical errors (exhausted memory) cannot.
bool trappable(int32_t code) {
    return code == error_number(ErrorCode::division_by_zero) || !error_is_critical(static_cast<ErrorCode>(code));
}

void run_statement_check(int32_t line) {
    StatementCheck check = process_state.statement_check.load();
    if (check) check(line, 0, nullptr);
}

}  // namespace

void trap_scope_enter(TrapScope& scope) {
    scope.outer = trap_state.innermost;
    trap_state.innermost = &scope;
}

void trap_scope_leave(TrapScope& scope) {
    if (trap_state.innermost == &scope) trap_state.innermost = scope.outer;
    if (trap_state.target == &scope) trap_state.target = nullptr;
}

int32_t trap_frame(TrapScope& scope, int32_t line, int32_t erl) {
    int32_t code = runtime_flags.pending_error.load(std::memory_order_relaxed);
    if (code != 0 && !trap_state.target) {
        TrapScope* taker = trappable(code) ? handler_scope() : nullptr;
        if (!taker) {
            // No handler: reported as in a program without traps.
            run_statement_check(line);
            return trap_go_on;
        }
        trap_state.target = taker;
        trap_state.err = code;
        trap_state.erl = erl;
    }
    if (trap_state.target == &scope) {
        trap_state.target = nullptr;
        runtime_flags.pending_error.store(0, std::memory_order_relaxed);
        runtime_flags.check_pending.store(0, std::memory_order_relaxed);
        scope.in_handler = true;
        return trap_to_handler;
    }
    if (trap_state.target) {
        // The error stays pending, so that nothing more of the statements runs while the
        // functions between here and the handler are left.
        runtime_flags.check_pending.store(1, std::memory_order_relaxed);
        return trap_leave;
    }
    run_statement_check(line);
    return trap_go_on;
}

bool trap_resume(TrapScope& scope) {
    if (!scope.in_handler) {
        raise_error(ErrorCode::resume_without_error);
        return false;
    }
    scope.in_handler = false;
    trap_state.err = 0;
    trap_state.erl = 0;
    return true;
}

void trap_handler_off(TrapScope& scope) {
    scope.handler = 0;
    if (scope.in_handler) {
        scope.in_handler = false;
        raise_error_number(trap_state.err);
    }
}

void trap_program_end(TrapScope& scope) {
    if (scope.in_handler) {
        // Reported, not trapped: the handler is what ended without RESUME.
        scope.in_handler = false;
        scope.handler = 0;
        raise_error(ErrorCode::no_resume);
    }
}

int32_t error_code_value() { return trap_state.err; }
int32_t error_line_value() { return trap_state.erl; }

void error_statement(int32_t number) {
    if (error_pending()) return;
    if (number < 1 || number > 255) return raise_error(ErrorCode::illegal_function_call);
    // ERROR 11 is the arithmetic's division by zero, which a handler can take; raised as
    // an ordinary error it would end the program at once.
    if (number == error_number(ErrorCode::division_by_zero)) {
        return raise_error_from_signal(ErrorCode::division_by_zero);
    }
    raise_error_number(number);
}

bool error_trap_catches() {
    int32_t code = runtime_flags.pending_error.load(std::memory_order_relaxed);
    return code != 0 && (trap_state.target || (trappable(code) && handler_scope()));
}

void error_traps_reset() { trap_state = ErrorTrapState{}; }
