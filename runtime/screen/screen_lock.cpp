/*
 * One process-wide recursive mutex, made on first call, shared by all callers.
 */
#include "runtime/screen/screen_lock.h"

std::recursive_mutex& screen_lock() {
    static std::recursive_mutex lock;
    return lock;
}
