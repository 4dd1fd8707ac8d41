#include "runtime/core/lists.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "runtime/core/errors.h"
#include "runtime/platform/time.h"

// ---------------------------------------------------------------- mutex cells

MutexCell* mutex_new() { return new MutexCell; }

void mutex_wait(MutexCell* cell) {
    if (cell) cell->mutex.lock();
}

void mutex_release(MutexCell* cell) {
    if (cell) cell->mutex.unlock();
}

// ---------------------------------------------------------------- StructList

namespace {

// The handle behind a record; records of any size are packed, so the trailer may be
// unaligned.
int64_t read_trailer(const StructList* list, const uint8_t* record) {
    int64_t handle;
    std::memcpy(&handle, record + list->record_size, sizeof handle);
    return handle;
}

void write_trailer(const StructList* list, uint8_t* record, int64_t handle) {
    std::memcpy(record + list->record_size, &handle, sizeof handle);
}

// A new chunk of 2 * capacity + 1 usable slots (slot 0 of every chunk stays unused).
bool grow_chunk(StructList* list) {
    if (list->chunk_count >= std::size(list->chunks)) return false;
    int64_t capacity = 2 * list->chunk_capacity + 1;
    auto* chunk = static_cast<uint8_t*>(
        std::calloc(static_cast<size_t>(capacity + 1), static_cast<size_t>(list->slot_size)));
    if (!chunk) return false;
    list->current_chunk = chunk;
    list->chunk_capacity = capacity;
    list->chunk_used = 0;
    list->chunks[list->chunk_count++] = chunk;
    return true;
}

// The old index stays alive until the following growth, so that a reader that fetched
// the array pointer just before this growth still reads valid memory.
bool grow_index(StructList* list) {
    int64_t capacity = 2 * list->index_capacity + 1;
    auto* index = static_cast<uint8_t**>(std::calloc(static_cast<size_t>(capacity + 1), sizeof(uint8_t*)));
    if (!index) return false;
    std::memcpy(index, list->index, static_cast<size_t>(list->index_capacity + 1) * sizeof(uint8_t*));
    std::free(list->old_index);
    list->old_index = list->index;
    list->index = index;
    list->index_capacity = capacity;
    return true;
}

bool grow_free_stack(StructList* list) {
    int64_t capacity = 2 * list->free_capacity + 1;
    auto* stack = static_cast<int64_t*>(std::calloc(static_cast<size_t>(capacity + 1), sizeof(int64_t)));
    if (!stack) return false;
    std::memcpy(stack, list->free_handles, static_cast<size_t>(list->free_count + 1) * sizeof(int64_t));
    std::free(list->old_free_handles);
    list->old_free_handles = list->free_handles;
    list->free_handles = stack;
    list->free_capacity = capacity;
    return true;
}

}  // namespace

StructList* list_new(uint64_t record_size) {
    auto* list = new StructList;
    list->record_size = record_size;
    list->slot_size = record_size + 8;
    // Chunk 0 is a one-slot placeholder; the first add allocates the first real chunk.
    list->current_chunk = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(list->slot_size)));
    list->chunks[0] = list->current_chunk;
    list->chunk_count = 1;
    list->index = static_cast<uint8_t**>(std::calloc(1, sizeof(uint8_t*)));
    list->free_handles = static_cast<int64_t*>(std::calloc(1, sizeof(int64_t)));
    return list;
}

StructList* list_new_locked(uint64_t record_size) {
    StructList* list = list_new(record_size);
    list->add_lock = mutex_new();
    list->remove_lock = mutex_new();
    return list;
}

int64_t list_add(StructList* list) {
    mutex_wait(list->add_lock);
    int64_t handle;
    if (list->free_count > 0) {
        mutex_wait(list->remove_lock);
        handle = list->free_handles[list->free_count--];
        uint8_t* record = list->index[handle];
        std::memset(record, 0, static_cast<size_t>(list->record_size));
        write_trailer(list, record, handle);
        mutex_release(list->remove_lock);
    } else {
        if (list->chunk_used >= list->chunk_capacity && !grow_chunk(list)) {
            alert("list_add: failed to allocate new buffer, structure size:");
            alert_number(static_cast<int32_t>(list->slot_size));
            // With no chunk to place the record in, the add fails cleanly.
            mutex_release(list->add_lock);
            return 0;
        }
        if (list->handle_count + 1 > list->index_capacity && !grow_index(list)) {
            mutex_release(list->add_lock);
            return 0;
        }
        handle = ++list->handle_count;
        list->chunk_used++;
        uint8_t* record = list->current_chunk + list->chunk_used * static_cast<int64_t>(list->slot_size);
        write_trailer(list, record, handle);
        list->index[handle] = record;
    }
    mutex_release(list->add_lock);
    return handle;
}

int64_t list_remove(StructList* list, int64_t handle) {
    mutex_wait(list->remove_lock);
    int64_t result = 0;
    if (handle >= 1 && handle <= list->handle_count) {
        uint8_t* record = list->index[handle];
        if (read_trailer(list, record) != 0) {
            if (list->free_count >= list->free_capacity && !grow_free_stack(list)) {
                // Without room to remember the handle the record stays live.
                mutex_release(list->remove_lock);
                return 0;
            }
            list->free_handles[++list->free_count] = handle;
            write_trailer(list, record, 0);
            result = -1;
        }
    }
    mutex_release(list->remove_lock);
    return result;
}

void* list_get(StructList* list, int64_t handle) {
    if (handle < 1 || handle > list->handle_count) return nullptr;
    uint8_t* record = list->index[handle];
    return read_trailer(list, record) ? record : nullptr;
}

int64_t list_handle_of(StructList* list, const void* record) {
    return read_trailer(list, static_cast<const uint8_t*>(record));
}

void list_delete(StructList* list) {
    if (!list) return;
    for (uint64_t i = 0; i < list->chunk_count; ++i) std::free(list->chunks[i]);
    std::free(list->index);
    std::free(list->old_index);
    std::free(list->free_handles);
    std::free(list->old_free_handles);
    delete list->add_lock;
    delete list->remove_lock;
    delete list;
}

// ---------------------------------------------------------------- variable store

VariableStore variable_store;

void store_init() {
    constexpr size_t first_block = 1048576;
    // Earlier blocks stay allocated: variables in them remain in use.
    auto* block = static_cast<uint8_t*>(std::malloc(first_block));
    if (!block) raise_error(ErrorCode::variable_store_full);
    variable_store.blocks->push_back(block);
    variable_store.block_start = block;
    variable_store.position = block;
    variable_store.block_end = block + first_block;
}

void* store_alloc(uint64_t bytes) {
    if (!variable_store.block_start) store_init();
    uint64_t m = (bytes + 7) & ~uint64_t{7};
    uint8_t* start = variable_store.position;
    if (start + m >= variable_store.block_end) {
        uint64_t old_size = static_cast<uint64_t>(variable_store.block_end - variable_store.block_start);
        uint64_t size = m + 2 * old_size;
        auto* block = static_cast<uint8_t*>(std::malloc(size));
        if (!block) raise_error(ErrorCode::variable_store_full);
        variable_store.blocks->push_back(block);
        variable_store.block_start = block;
        variable_store.block_end = block + size;
        start = block;
    }
    variable_store.position = start + m;
    return start;
}

// ---------------------------------------------------------------- memory-lock pool

namespace {

struct LockPool {
    // Blocks and images keep pointers to lock records, and other threads still run while
    // static destructors do: the records, and the lists that reach them, are never
    // destroyed.
    std::vector<MemoryLock*>* blocks = new std::vector<MemoryLock*>;  // of 10,000 records each
    int32_t used_in_block = 10000;    // records taken from the newest block
    std::vector<MemoryLock*>* free_stack = new std::vector<MemoryLock*>;
    uint64_t last_id = 0x3FFFFFFF;    // the first id issued is 0x40000000
};
LockPool lock_pool;

}  // namespace

MemoryLock* lock_take() {
    LockPool& p = lock_pool;
    MemoryLock* lock;
    if (!p.free_stack->empty()) {
        lock = p.free_stack->back();
        p.free_stack->pop_back();
    } else {
        if (p.used_in_block == 10000) {
            // Raw room: a record is made when it is taken, so the block's pages are
            // touched only as far as records are used.
            p.blocks->push_back(static_cast<MemoryLock*>(::operator new(10000 * sizeof(MemoryLock))));
            p.used_in_block = 0;
            if (p.free_stack->capacity() < 1000) p.free_stack->reserve(1000);
        }
        lock = &p.blocks->back()[p.used_in_block++];
    }
    lock = new (lock) MemoryLock{};
    lock->id = ++p.last_id;
    return lock;
}

void lock_release(MemoryLock* lock) {
    lock->id = 0;
    if (lock->kind == lock_kind_owned) std::free(lock->data);
    lock->data = nullptr;
    lock_pool.free_stack->push_back(lock);
}

void lock_pool_reset() {
    LockPool& p = lock_pool;
    for (MemoryLock* block : *p.blocks) ::operator delete(block);
    p.blocks->clear();
    p.free_stack->clear();
    p.used_in_block = 10000;
    p.last_id = 0x3FFFFFFF;
}

// ---------------------------------------------------------------- numeric helpers

int64_t elapsed_ms() { return platform_elapsed_ms(); }

int32_t round_to_int(double value) {
    if (std::isnan(value)) return 0;
    // Compared after rounding, so that a value that rounds to an end of the range is that
    // end; anything beyond is held there rather than converted out of range.
    double rounded = std::nearbyint(value);
    if (rounded >= 2147483647.0) return INT32_MAX;
    if (rounded <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(rounded);
}

uint64_t long_double_to_uint64(long double value) {
    constexpr long double two_63 = 9223372036854775808.0L;
    if (std::isnan(value)) return 0;
    if (value <= two_63 - 1) {
        // The nearest integer as its 64 bits; below -2^63 the lowest one.
        long double rounded = std::nearbyintl(value);
        if (rounded < -two_63) return uint64_t{1} << 63;
        return static_cast<uint64_t>(static_cast<int64_t>(rounded));
    }
    // Exact: value and 2^63 lie within a factor of two of each other.
    long double rounded = std::nearbyintl(value - two_63);
    if (rounded >= two_63) return UINT64_MAX;
    return static_cast<uint64_t>(static_cast<int64_t>(rounded)) | (uint64_t{1} << 63);
}
