#pragma once
// KEYLOCK and KEYLOCKSET of translated programs: the lock keys by the numbers a program
// names them with, 1 Caps Lock, 2 Num Lock, 3 Scroll Lock. Any other number is error 5
// (Illegal function call).

#include <cstdint>

// The lock's state as lock_key_state answers it: -1 on, 0 off (0 for a bad number).
int32_t lock_key_query(int32_t which);
// how 1 on, 2 off, anything else toggles, as set_lock_key does.
void lock_key_switch(int32_t which, int32_t how);
