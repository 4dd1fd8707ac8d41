#include "runtime/files/files.h"

void close_all_files() {}
