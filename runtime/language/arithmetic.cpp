#include "runtime/language/arithmetic.h"

#include "runtime/core/errors.h"

void language_overflow() { raise_error(ErrorCode::overflow); }
// Division by zero ends the program, but through the statement check, so that its report
// names the statement's line.
void language_division_by_zero() { raise_error_from_signal(ErrorCode::division_by_zero); }
void language_illegal_call() { raise_error(ErrorCode::illegal_function_call); }
