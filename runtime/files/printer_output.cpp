#include "runtime/files/printer_output.h"

void printer_idle_check() {}
void printer_flush_if_dirty() {}
