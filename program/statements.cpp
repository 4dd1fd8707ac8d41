#include "program/statements.h"

void print_item(BasicString*) {}
void print_empty_line() {}
void line_input_string(BasicString*, BasicString*) {}
void line_input_int16(BasicString*, int16_t*) {}
