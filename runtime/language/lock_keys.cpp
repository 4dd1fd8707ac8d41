/*
 * Maps lock numbers 1 to 3 onto platform lock keys, then passes on the query or the switch. A bad
 * number raises error 5 in lock_key_of and stops the call before the keyboard layer is reached.
 */
#include "runtime/language/lock_keys.h"

#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/input/keyboard.h"

namespace {

bool lock_key_of(int32_t which, PlatformKey& key) {
    switch (which) {
    case 1: key = PlatformKey::caps_lock; return true;
    case 2: key = PlatformKey::num_lock; return true;
    case 3: key = PlatformKey::scroll_lock; return true;
    default: break;
    }
    // Reached for every number other than 1 to 3, including 0 and negatives.
    raise_error(ErrorCode::illegal_function_call);
    return false;
}

}  // namespace

int32_t lock_key_query(int32_t which) {
    PlatformKey key;
    if (error_pending() || !lock_key_of(which, key)) return 0;
    return lock_key_state(key);
}

void lock_key_switch(int32_t which, int32_t how) {
    PlatformKey key;
    if (error_pending() || !lock_key_of(which, key)) return;
    set_lock_key(key, how);
}
