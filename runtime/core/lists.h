#pragma once
// StructList: a growable table of fixed-size records with stable 1-based handles, plus
// the mutex cells, the variable store, the memory-lock pool and small numeric helpers.

#include <cstdint>
#include <mutex>
#include <vector>

// A mutex cell; a list created with locks owns two of them.
struct MutexCell {
    std::recursive_mutex mutex;
};
MutexCell* mutex_new();
void mutex_wait(MutexCell* cell);     // nothing for a null cell
void mutex_release(MutexCell* cell);  // nothing for a null cell

struct StructList {
    uint64_t record_size = 0;
    uint64_t slot_size = 0;  // record_size + 8: each slot ends with its handle, 0 while free
    uint8_t* current_chunk = nullptr;
    int64_t chunk_used = 0;
    int64_t chunk_capacity = 0;
    int64_t* free_handles = nullptr;      // entries 1..free_count
    int64_t* old_free_handles = nullptr;  // kept one growth late for lock-free readers
    int64_t free_count = 0;
    int64_t free_capacity = 0;
    uint8_t* chunks[63] = {};
    uint64_t chunk_count = 0;
    uint8_t** index = nullptr;            // index[h] is the record of handle h
    uint8_t** old_index = nullptr;
    int64_t handle_count = 0;
    int64_t index_capacity = 0;
    MutexCell* add_lock = nullptr;
    MutexCell* remove_lock = nullptr;
};

StructList* list_new(uint64_t record_size);
StructList* list_new_locked(uint64_t record_size);
// Adds a zero-filled record and returns its handle; 0 when no memory could be had.
int64_t list_add(StructList* list);
// -1 when a live record was removed, 0 for a handle out of range or already free.
int64_t list_remove(StructList* list, int64_t handle);
// The record of a live handle, or null. Takes no lock.
void* list_get(StructList* list, int64_t handle);
// The handle stored behind a record (0 for a free slot).
int64_t list_handle_of(StructList* list, const void* record);
// Frees a list and everything it owns (tests).
void list_delete(StructList* list);

// ---------------------------------------------------------------- variable store

struct VariableStore {
    uint8_t* block_start = nullptr;
    uint8_t* position = nullptr;
    uint8_t* block_end = nullptr;
    // Every block ever taken: variables in earlier blocks stay in use for the rest of the
    // process, so none is freed (and the list itself outlives static destruction).
    std::vector<uint8_t*>* blocks = new std::vector<uint8_t*>;
};
extern VariableStore variable_store;
void store_init();                 // the first block of 1,048,576 bytes
void* store_alloc(uint64_t bytes); // not cleared; critical error 504 when exhausted

// ---------------------------------------------------------------- memory-lock pool

// Kinds of lock: over an address range, owning `data` (freed on release), over an
// image's pixels (kept by the image), marking a program scope.
enum : int32_t {
    lock_kind_range = 0,
    lock_kind_owned = 1,
    lock_kind_image = 2,
    lock_kind_scope = 3,
};

struct MemoryLock {
    uint64_t id = 0;     // 0 once released
    int32_t kind = 0;    // lock_kind_*
    void* data = nullptr;
};
MemoryLock* lock_take();
void lock_release(MemoryLock* lock);
void lock_pool_reset();  // tests: forget every block; the next id is 0x40000000 again

// ---------------------------------------------------------------- numeric helpers

// Milliseconds of wall time since the process started.
int64_t elapsed_ms();
// Nearest integer, ties to even; beyond the int32 range the nearest end of it, NaN 0.
int32_t round_to_int(double value);
// Nearest integer, ties to even, as 64 bits (a negative value as its two's complement);
// above 2^63 - 1, 2^63 is taken off first and the top bit set in the result. Below -2^63
// the result is 2^63 (the lowest int64's bits), at or above 2^64 it is 2^64 - 1, for NaN 0.
uint64_t long_double_to_uint64(long double value);
