#include "runtime/language/arithmetic.h"

#include "runtime/core/errors.h"

void language_overflow() { raise_error(ErrorCode::overflow); }
void language_division_by_zero() { raise_error(ErrorCode::division_by_zero); }
void language_illegal_call() { raise_error(ErrorCode::illegal_function_call); }
