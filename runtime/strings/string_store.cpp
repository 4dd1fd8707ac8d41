// The string store: descriptors from a pool, characters in the StringHeap or in the
// conventional string area, and the temporary list that every statement releases.
#include "runtime/strings/string_store.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/platform/host.h"

StringStore string_store;
BasicString* shared_empty_string = nullptr;
BasicString* shared_blank_string = nullptr;

namespace {

// Critical codes of the store.
constexpr ErrorCode error_descriptor_stack = ErrorCode::string_descriptor_stack_full;
constexpr ErrorCode error_conventional_list = ErrorCode::string_conventional_list_full;
constexpr ErrorCode error_heap_list = ErrorCode::string_heap_list_full;
constexpr ErrorCode error_temporary_list = ErrorCode::string_temporary_list_full;
constexpr ErrorCode error_heap_growth = ErrorCode::string_heap_growth_failed;
constexpr ErrorCode error_conventional_full = ErrorCode::string_conventional_area_full;
constexpr ErrorCode error_conventional_words = ErrorCode::string_conventional_words_full;
constexpr ErrorCode error_fixed_view_words = ErrorCode::string_fixed_view_words_full;

// Slot 0 of the temporary list: never a string, never a hole.
BasicString temporary_floor{};

// A descriptor back in the pool is marked so that the invariant check can spot one that
// is still referenced; taking it from the pool clears it again.
constexpr int32_t pooled_length = -1;

[[noreturn]] void critical(ErrorCode code) {
    if (string_store.before_critical) string_store.before_critical(error_number(code));
    raise_error(code);
    // raise_error ends the process for every critical code.
    std::abort();
}

void* store_realloc(void* old, uint64_t bytes) {
    if (string_store.refuse_allocations || bytes > SIZE_MAX) return nullptr;
    return std::realloc(old, static_cast<size_t>(bytes));
}

// ---------------------------------------------------------------- descriptor pool

BasicString* take_descriptor() {
    DescriptorPool& pool = string_store.pool;
    if (pool.free_count > 0) {
        BasicString* d = pool.free_stack[--pool.free_count];
        *d = BasicString{};
        return d;
    }
    if (pool.block_used == string_descriptor_block) {
        // A block that cannot be had is out of memory like a stack that cannot grow.
        void* block = string_store.refuse_allocations
                          ? nullptr
                          : std::calloc(string_descriptor_block, sizeof(BasicString));
        if (!block) critical(error_descriptor_stack);
        pool.blocks.push_back(static_cast<BasicString*>(block));
        pool.block_used = 0;
    }
    return &pool.blocks.back()[pool.block_used++];
}

void return_descriptor(BasicString* d) {
    DescriptorPool& pool = string_store.pool;
    if (pool.free_count == pool.free_capacity) {
        uint64_t capacity = pool.free_capacity ? 2ull * pool.free_capacity : string_descriptor_block;
        void* grown = capacity > UINT32_MAX ? nullptr
                                            : store_realloc(pool.free_stack, capacity * sizeof(BasicString*));
        if (!grown) critical(error_descriptor_stack);
        pool.free_stack = static_cast<BasicString**>(grown);
        pool.free_capacity = static_cast<uint32_t>(capacity);
    }
    d->chars = nullptr;
    d->length = pooled_length;
    pool.free_stack[pool.free_count++] = d;
}

// ---------------------------------------------------------------- lists

bool list_init(StringList& list, uint32_t slots) {
    list.slots = static_cast<BasicString**>(std::calloc(slots, sizeof(BasicString*)));
    list.capacity = slots - 1;
    list.count = 0;
    return list.slots != nullptr;
}

// Room for capacity + 1 more slots: twice as many in all.
bool list_double(StringList& list) {
    uint64_t slots = 2ull * (uint64_t(list.capacity) + 1);
    if (slots - 1 > UINT32_MAX) return false;
    void* grown = store_realloc(list.slots, slots * sizeof(BasicString*));
    if (!grown) return false;
    list.slots = static_cast<BasicString**>(grown);
    list.capacity = static_cast<uint32_t>(slots - 1);
    return true;
}

// A full heap or conventional list first squeezes out its holes, keeping order; it only
// grows when it stays at least half full.
void list_make_room(StringList& list, ErrorCode error) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < list.count; ++i) {
        BasicString* s = list.slots[i];
        if (!s) continue;
        s->list_index = kept;
        list.slots[kept++] = s;
    }
    list.count = kept;
    if (kept >= (list.capacity + 1) / 2 && !list_double(list)) critical(error);
}

void list_append(StringList& list, BasicString* s, ErrorCode error) {
    if (list.count > list.capacity) list_make_room(list, error);
    list.slots[list.count] = s;
    s->list_index = list.count++;
}

// Leaves a hole where the string stands; a slot that no longer holds it is left alone.
void list_unlink(StringList& list, BasicString* s) {
    if (s->list_index <= list.capacity && list.slots[s->list_index] == s) list.slots[s->list_index] = nullptr;
}

void add_temporary(BasicString* s) {
    StringList& temps = string_store.temporaries;
    if (temps.count > temps.capacity && !list_double(temps)) critical(error_temporary_list);
    temps.slots[temps.count] = s;
    s->temp_index = temps.count++;
    s->is_temporary = 1;
}

// ---------------------------------------------------------------- conventional words

uint32_t segment_offset(const uint8_t* p) {
    return static_cast<uint32_t>(p - string_store.conventional.segment);
}

void write_conventional_words(BasicString* s) {
    uint32_t length = static_cast<uint32_t>(s->length);
    uint32_t offset = segment_offset(s->chars);
    s->conv_words[0] = static_cast<uint8_t>(length);
    s->conv_words[1] = static_cast<uint8_t>(length >> 8);
    s->conv_words[2] = static_cast<uint8_t>(offset);
    s->conv_words[3] = static_cast<uint8_t>(offset >> 8);
}

void allocate_conventional_words(BasicString* s, ErrorCode error) {
    ConventionalArea& area = string_store.conventional;
    area.top_mark -= 4;
    if (area.top_mark < area.fill_mark) critical(error);
    s->conv_words = area.segment + area.top_mark;
    s->conv_words_offset = static_cast<uint16_t>(area.top_mark);
    write_conventional_words(s);
}

// ---------------------------------------------------------------- making room

// Compacts the heap and, when that leaves too little, enlarges it. Afterwards
// fill mark + needed never exceeds the heap size.
void heap_make_room(uint64_t needed) {
    StringHeap& heap = string_store.heap;
    StringList& list = string_store.heap_list;
    if (list.count > 0) {
        ++string_store.compactions;
        heap.fill_mark = 0;
        uint8_t* cursor = heap.base;
        for (uint32_t i = 0; i < list.count; ++i) {
            BasicString* s = list.slots[i];
            if (!s) continue;
            // A string close behind its predecessor stays put: moving it would win little.
            if (s->chars - cursor > static_cast<ptrdiff_t>(string_spare_bytes)) {
                if (s->length) std::memmove(cursor, s->chars, static_cast<size_t>(s->length));
                s->chars = cursor;
            }
            cursor = s->chars + s->length;
            heap.fill_mark = static_cast<uint32_t>(cursor - heap.base);
        }
    }
    if (needed + 2ull * heap.fill_mark + string_spare_bytes < heap.size) return;

    // The size is a 32-bit count: past 4 GB the heap takes what still fits.
    uint64_t size = needed + 2ull * heap.size;
    if (size > UINT32_MAX) {
        if (heap.fill_mark + needed > UINT32_MAX) critical(error_heap_growth);
        size = UINT32_MAX;
    }
    // A new block takes the characters up to the fill mark; the strings follow them there.
    uint8_t* grown = static_cast<uint8_t*>(store_realloc(nullptr, size));
    if (!grown) critical(error_heap_growth);
    ++string_store.growths;
    std::memcpy(grown, heap.base, heap.fill_mark);
    for (uint32_t i = 0; i < list.count; ++i) {
        BasicString* s = list.slots[i];
        if (s) s->chars = grown + (s->chars - heap.base);
    }
    std::free(heap.base);
    heap.base = grown;
    heap.size = static_cast<uint32_t>(size);
}

// Moves the conventional strings down together; the area never grows.
void conventional_compact(uint64_t needed) {
    ConventionalArea& area = string_store.conventional;
    StringList& list = string_store.conventional_list;
    ++string_store.conventional_compactions;
    uint32_t cursor = conventional_first_offset;
    for (uint32_t i = 0; i < list.count; ++i) {
        BasicString* s = list.slots[i];
        if (!s) continue;
        if (s->chars != area.segment + cursor) {
            if (s->length) std::memmove(area.segment + cursor, s->chars, static_cast<size_t>(s->length));
            s->chars = area.segment + cursor;
            if (s->conv_words) write_conventional_words(s);
        }
        cursor += static_cast<uint32_t>(s->length);
    }
    area.fill_mark = cursor;
    if (area.top_mark < area.fill_mark + needed) critical(error_conventional_full);
}

void copy_chars(uint8_t* to, const uint8_t* from, int32_t length) {
    if (length <= 0 || to == from) return;
    // Short texts, the usual ones, go through two registers: both words are read before
    // either is written, so overlapping ranges copy as memmove would.
    if (length >= 8 && length <= 16) {
        uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + length - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + length - 8, &tail, 8);
        return;
    }
    std::memmove(to, from, static_cast<size_t>(length));
}

// The area a growing destination lives in, seen the same way for both kinds.
struct Area {
    StringList& list;
    uint8_t* base;
    uint32_t& fill_mark;
    uint32_t limit;  // heap size, or the conventional top mark
};

Area area_of(const BasicString* s) {
    if (s->in_conventional) {
        ConventionalArea& c = string_store.conventional;
        return {string_store.conventional_list, c.segment, c.fill_mark, c.top_mark};
    }
    StringHeap& h = string_store.heap;
    return {string_store.heap_list, h.base, h.fill_mark, h.size};
}

// Gives the destination a place of new_length characters at the fill mark and copies the
// source there. Making room may move the source, so its characters are read afterwards.
void relocate(BasicString* d, const BasicString* source, uint32_t new_length) {
    bool conventional = d->in_conventional;
    StringList& list = conventional ? string_store.conventional_list : string_store.heap_list;
    list_unlink(list, d);
    if (conventional) {
        ConventionalArea& c = string_store.conventional;
        if (uint64_t(c.fill_mark) + new_length > c.top_mark) conventional_compact(new_length);
        list_append(list, d, error_conventional_list);
        d->chars = c.segment + c.fill_mark;
        c.fill_mark += new_length;
    } else {
        StringHeap& h = string_store.heap;
        if (uint64_t(h.fill_mark) + new_length > h.size) heap_make_room(new_length);
        list_append(list, d, error_heap_list);
        d->chars = h.base + h.fill_mark;
        h.fill_mark += new_length;
    }
    copy_chars(d->chars, source->chars, static_cast<int32_t>(new_length));
    d->length = static_cast<int32_t>(new_length);
}

// A destination that must take a longer value grows in place when the bytes after it are
// free, and moves to the fill mark otherwise.
void assign_growing(BasicString* d, const BasicString* source) {
    Area area = area_of(d);
    uint32_t new_length = static_cast<uint32_t>(source->length);
    uint64_t new_end = static_cast<uint64_t>(d->chars - area.base) + new_length;
    uint32_t slot = d->list_index;
    bool set_fill = false;
    if (slot + 1 == area.list.count) {
        if (new_end > area.limit) return relocate(d, source, new_length);
        set_fill = true;
    } else {
        uint32_t next = slot + 1;
        while (next < area.list.count &&
               (!area.list.slots[next] || (source->is_temporary && area.list.slots[next] == source))) {
            ++next;
        }
        if (next < area.list.count) {
            if (area.list.slots[next]->chars < d->chars + new_length) return relocate(d, source, new_length);
        } else {
            // Only holes follow: they are dropped and the destination ends the list.
            area.list.count = slot + 1;
            if (new_end > area.limit) return relocate(d, source, new_length);
            set_fill = true;
        }
    }
    copy_chars(d->chars, source->chars, source->length);
    d->length = source->length;
    if (set_fill) area.fill_mark = static_cast<uint32_t>(new_end);
}

bool is_heap_string(const BasicString* s) { return !s->is_fixed && !s->is_read_only && !s->in_conventional; }

// Gives the pending view characters of its own at the fill mark, as an ordinary heap
// temporary. Its base is still the last heap string and still where it was; while room
// is made the base covers the view's extra bytes, so that compaction moves them along.
void settle_view() {
    BasicString* view = string_store.pending_view;
    if (!view) return;
    BasicString* base = string_store.view_base;
    string_store.pending_view = nullptr;
    string_store.view_base = nullptr;
    StringHeap& heap = string_store.heap;
    int32_t base_length = base->length;
    base->length = view->length;
    uint64_t needed = uint64_t(view->length) + string_spare_bytes;
    if (heap.fill_mark + needed > heap.size) heap_make_room(needed);
    view->chars = heap.base + heap.fill_mark;
    heap.fill_mark += static_cast<uint32_t>(needed);
    std::memcpy(view->chars, base->chars, static_cast<size_t>(view->length));
    base->length = base_length;
    view->is_read_only = 0;
    list_append(string_store.heap_list, view, error_heap_list);
}

// The + of a variable that is the last heap string and a non-empty right operand that
// fits behind it: no copy of the variable.
BasicString* concat_in_place(BasicString* left, BasicString* right) {
    StringHeap& heap = string_store.heap;
    StringList& list = string_store.heap_list;
    if (left->is_temporary || !is_heap_string(left) || left->list_index + 1 != list.count ||
        list.slots[left->list_index] != left) {
        return nullptr;
    }
    uint64_t end = uint64_t(left->chars - heap.base) + uint64_t(left->length);
    if (end + uint64_t(right->length) > heap.size) return nullptr;
    // Nothing lives behind the last heap string: the right operand's bytes go there.
    std::memcpy(left->chars + left->length, right->chars, static_cast<size_t>(right->length));
    BasicString* view = take_descriptor();
    view->chars = left->chars;
    view->length = left->length + right->length;
    view->is_read_only = 1;
    add_temporary(view);
    uint32_t view_end = static_cast<uint32_t>(end) + static_cast<uint32_t>(right->length);
    if (heap.fill_mark < view_end) heap.fill_mark = view_end;
    string_store.pending_view = view;
    string_store.view_base = left;
    if (right->is_temporary) string_free(right);
    return view;
}

void release_structures() {
    StringStore& st = string_store;
    for (BasicString* block : st.pool.blocks) std::free(block);
    std::free(st.pool.free_stack);
    std::free(st.heap.base);
    std::free(st.heap_list.slots);
    std::free(st.conventional_list.slots);
    std::free(st.temporaries.slots);
}

}  // namespace

// ---------------------------------------------------------------- creation

BasicString* string_new(uint32_t length, bool temporary) {
    settle_view();
    StringHeap& heap = string_store.heap;
    // The length is a signed 32-bit count; a longer string cannot be held.
    if (length > INT32_MAX) critical(error_heap_growth);
    uint64_t needed = uint64_t(length) + string_spare_bytes;
    if (heap.fill_mark + needed > heap.size) heap_make_room(needed);
    BasicString* s = take_descriptor();
    s->length = static_cast<int32_t>(length);
    s->chars = heap.base + heap.fill_mark;
    heap.fill_mark += static_cast<uint32_t>(needed);
    list_append(string_store.heap_list, s, error_heap_list);
    if (temporary) add_temporary(s);
    return s;
}

BasicString* string_new_conventional(uint32_t length, bool temporary) {
    ConventionalArea& area = string_store.conventional;
    if (uint64_t(area.fill_mark) + length > area.top_mark) conventional_compact(length);
    BasicString* s = take_descriptor();
    s->length = static_cast<int32_t>(length);
    s->chars = area.segment + area.fill_mark;
    area.fill_mark += length;
    s->in_conventional = 1;
    list_append(string_store.conventional_list, s, error_conventional_list);
    if (temporary) {
        add_temporary(s);
    } else {
        allocate_conventional_words(s, error_conventional_words);
    }
    return s;
}

BasicString* string_from_text(const char* text, int32_t length) {
    BasicString* s = take_descriptor();
    s->chars = reinterpret_cast<uint8_t*>(const_cast<char*>(text));
    s->length = text && length > 0 ? length : 0;
    s->is_read_only = 1;
    add_temporary(s);
    return s;
}

BasicString* string_from_zstr(const char* text) {
    return string_from_text(text, text ? static_cast<int32_t>(std::strlen(text)) : 0);
}

BasicString* string_over_memory(uint8_t* address, int32_t length, bool temporary) {
    BasicString* s = take_descriptor();
    s->chars = address;
    s->length = length > 0 ? length : 0;
    s->is_fixed = 1;
    if (temporary) {
        add_temporary(s);
        return s;
    }
    uint8_t* segment = string_store.conventional.segment;
    if (address > segment && address < segment + conventional_segment_size) {
        allocate_conventional_words(s, error_fixed_view_words);
    }
    return s;
}

BasicString* string_make_temporary(BasicString* s) {
    // A literal stays shared: the temporary is a view of its text.
    if (s->is_constant) return string_from_text(reinterpret_cast<const char*>(s->chars), s->length);
    // A string already in the temporary list keeps its one slot: two slots would free it twice.
    if (!s->temp_index) add_temporary(s);
    return s;
}

// ---------------------------------------------------------------- freeing and assignment

StringFieldHooks string_field_hooks;

void string_unbind_field(BasicString* s) {
    if (string_field_hooks.unbind) {
        string_field_hooks.unbind(s);
    } else {
        s->field_binding = nullptr;
    }
}

void string_free(BasicString* s) {
    // A literal's descriptor belongs to the program text.
    if (s->is_constant) return;
    if (s == string_store.pending_view) {
        string_store.pending_view = nullptr;
        string_store.view_base = nullptr;
    } else if (is_heap_string(s)) {
        // Freeing a heap string moves the fill mark and may free the view's base.
        settle_view();
    }
    if (s->field_binding) string_unbind_field(s);
    if (s->temp_index) {
        StringList& temps = string_store.temporaries;
        temps.slots[s->temp_index] = nullptr;
        while (!temps.slots[temps.count - 1]) --temps.count;
    }
    if (s->is_fixed || s->is_read_only) {
        return_descriptor(s);
        return;
    }
    if (s->in_conventional) {
        StringList& list = string_store.conventional_list;
        list_unlink(list, s);
        if (s->list_index + 1 == list.count) --list.count;
    } else {
        StringList& list = string_store.heap_list;
        StringHeap& heap = string_store.heap;
        list_unlink(list, s);
        while (list.count > 0 && !list.slots[list.count - 1]) --list.count;
        if (list.count > 0) {
            const BasicString* last = list.slots[list.count - 1];
            uint64_t fill = uint64_t(last->chars - heap.base) + uint64_t(last->length) + string_spare_bytes;
            heap.fill_mark = static_cast<uint32_t>(fill < heap.size ? fill : heap.size);
        } else {
            heap.fill_mark = 0;
        }
    }
    return_descriptor(s);
}

BasicString* string_assign(BasicString* d, BasicString* source) {
    // Nothing of a failed statement is stored. A string assigned to itself keeps its value;
    // it must not be stolen from or freed by its own assignment.
    if (error_pending() || d == source) return d;
    if (source == string_store.pending_view) {
        if (d == string_store.view_base) {
            // s$ = s$ + "x": the characters are in place already; the base is the last
            // heap string and ends where the view ends.
            d->length = source->length;
            string_free(source);
            string_store.heap.fill_mark = static_cast<uint32_t>(d->chars - string_store.heap.base) +
                                          static_cast<uint32_t>(d->length);
            return d;
        }
    }
    if (string_store.pending_view) settle_view();

    if (d->is_fixed) {
        if (source->length >= d->length) {
            copy_chars(d->chars, source->chars, d->length);
        } else {
            copy_chars(d->chars, source->chars, source->length);
            std::memset(d->chars + source->length, ' ', static_cast<size_t>(d->length - source->length));
        }
    } else if (source->is_temporary && !source->is_fixed && !source->is_read_only &&
               source->in_conventional == d->in_conventional) {
        // Stealing: the destination takes over the temporary's characters and list slot.
        StringList& list = d->in_conventional ? string_store.conventional_list : string_store.heap_list;
        list_unlink(list, d);
        list.slots[source->list_index] = d;
        d->list_index = source->list_index;
        StringList& temps = string_store.temporaries;
        temps.slots[source->temp_index] = nullptr;
        if (source->temp_index + 1 == temps.count) --temps.count;
        d->chars = source->chars;
        d->length = source->length;
        return_descriptor(source);
        if (d->conv_words) write_conventional_words(d);
        return d;
    } else if (source->length <= d->length) {
        copy_chars(d->chars, source->chars, source->length);
        d->length = source->length;
    } else {
        assign_growing(d, source);
    }

    if (source->is_temporary) string_free(source);
    if (d->conv_words) write_conventional_words(d);
    return d;
}

// ---------------------------------------------------------------- concatenation, comparison

BasicString* string_concat(BasicString* left, BasicString* right) {
    if (right->length == 0) return left;
    if (left->length == 0) return right;
    uint64_t total = uint64_t(left->length) + uint64_t(right->length);
    if (total > INT32_MAX) critical(error_heap_growth);
    settle_view();
    if (BasicString* view = concat_in_place(left, right)) return view;
    // Making room for the result may move both operands: their characters are read after.
    BasicString* result = string_new(static_cast<uint32_t>(total), true);
    std::memcpy(result->chars, left->chars, static_cast<size_t>(left->length));
    std::memcpy(result->chars + left->length, right->chars, static_cast<size_t>(right->length));
    if (left->is_temporary) string_free(left);
    // The same temporary on both sides is freed once.
    if (right->is_temporary && right != left) string_free(right);
    return result;
}

BasicString* string_append(BasicString* d, BasicString* right) {
    if (error_pending()) return d;
    if (string_store.pending_view) settle_view();
    StringHeap& heap = string_store.heap;
    StringList& list = string_store.heap_list;
    // Only a plain heap variable that ends the heap takes the fast way: fixed strings,
    // FIELD buffers and strings with conventional words have more to do on a write.
    bool plain = d != right && !d->is_temporary && is_heap_string(d) && !d->field_binding && !d->conv_words &&
                 d->list_index + 1 == list.count && list.slots[d->list_index] == d;
    if (plain && right->length > 0) {
        uint64_t end = uint64_t(d->chars - heap.base) + uint64_t(d->length);
        uint64_t total = uint64_t(d->length) + uint64_t(right->length);
        if (end + uint64_t(right->length) <= heap.size && total <= INT32_MAX &&
            !(right->chars >= heap.base + end && right->chars < heap.base + heap.size)) {
            // Most appends are a character or a few: copied here rather than by a call.
            uint8_t* to = d->chars + d->length;
            if (right->length == 1) {
                *to = *right->chars;
            } else {
                std::memcpy(to, right->chars, static_cast<size_t>(right->length));
            }
            d->length = static_cast<int32_t>(total);
            uint32_t new_end = static_cast<uint32_t>(end) + static_cast<uint32_t>(right->length);
            if (heap.fill_mark < new_end) heap.fill_mark = new_end;
            if (right->is_temporary) string_free(right);
            return d;
        }
    }
    return string_assign(d, string_concat(d, right));
}

namespace {
int compare(const BasicString* a, const BasicString* b) {
    int32_t n = a->length < b->length ? a->length : b->length;
    int32_t from = 0;
    // The first eight characters decide most comparisons: read as big-endian words they
    // order as the bytes do, without a call.
    if (n >= 8) {
        uint64_t x, y;
        std::memcpy(&x, a->chars, 8);
        std::memcpy(&y, b->chars, 8);
        if constexpr (std::endian::native == std::endian::little) {
            x = __builtin_bswap64(x);
            y = __builtin_bswap64(y);
        }
        if (x != y) return x < y ? -1 : 1;
        from = 8;
    }
    int c = n > from ? std::memcmp(a->chars + from, b->chars + from, static_cast<size_t>(n - from)) : 0;
    if (c) return c < 0 ? -1 : 1;
    return a->length < b->length ? -1 : a->length > b->length ? 1 : 0;
}
}  // namespace

int32_t string_equal(const BasicString* a, const BasicString* b) {
    if (a->length != b->length) return 0;
    return compare(a, b) == 0 ? -1 : 0;
}
int32_t string_not_equal(const BasicString* a, const BasicString* b) { return ~string_equal(a, b); }
int32_t string_less(const BasicString* a, const BasicString* b) { return compare(a, b) < 0 ? -1 : 0; }
int32_t string_greater(const BasicString* a, const BasicString* b) { return compare(a, b) > 0 ? -1 : 0; }
int32_t string_less_equal(const BasicString* a, const BasicString* b) { return ~string_greater(a, b); }
int32_t string_greater_equal(const BasicString* a, const BasicString* b) { return ~string_less(a, b); }

// ---------------------------------------------------------------- temporaries

void string_before_write(BasicString* destination) {
    if (destination == string_store.view_base) settle_view();
}

const uint32_t* const string_temporary_count = &string_store.temporaries.count;

int32_t release_temporaries_to(uint32_t mark, int32_t value) {
    StringList& temps = string_store.temporaries;
    while (temps.count > mark) {
        BasicString* s = temps.slots[--temps.count];
        if (s) string_free(s);
    }
    return value;
}

// ---------------------------------------------------------------- set-up

void string_store_reset() {
    release_structures();
    StringStore& st = string_store;
    void (*before_critical)(int32_t) = st.before_critical;
    st = StringStore{};
    st.before_critical = before_critical;
    shared_empty_string = nullptr;
    shared_blank_string = nullptr;

    st.pool.free_stack = static_cast<BasicString**>(std::malloc(string_descriptor_block * sizeof(BasicString*)));
    st.pool.free_capacity = string_descriptor_block;
    st.heap.base = static_cast<uint8_t*>(std::malloc(string_heap_initial_size));
    st.heap.size = string_heap_initial_size;
    bool ok = st.pool.free_stack && st.heap.base && list_init(st.heap_list, string_list_initial_slots) &&
              list_init(st.conventional_list, string_list_initial_slots) &&
              list_init(st.temporaries, string_list_initial_slots);
    // Without its first heap and lists no string can be made.
    if (!ok) critical(error_heap_growth);
    st.temporaries.slots[0] = &temporary_floor;
    st.temporaries.count = 1;

    st.conventional.segment = conventional_memory + conventional_string_segment;
    // Handing the pages back zeroes them without touching them.
    platform_zero_memory(st.conventional.segment, conventional_segment_size);
    st.conventional.fill_mark = conventional_first_offset;
    st.conventional.top_mark = conventional_reserved_top;
}

void strings_create_shared() {
    shared_empty_string = string_new_conventional(0, false);
    shared_blank_string = string_new_conventional(1, false);
    shared_blank_string->chars[0] = ' ';
}

bool string_store_untouched() {
    const StringStore& st = string_store;
    // Every string made takes a descriptor and a list entry, a freed one returns its
    // descriptor: the two shared strings are the only ones when these hold.
    return shared_empty_string && shared_blank_string && st.pool.blocks.size() == 1 && st.pool.block_used == 2 &&
           st.pool.free_count == 0 && st.heap.fill_mark == 0 && st.heap_list.count == 0 &&
           st.conventional_list.count == 2 && st.temporaries.count == 1 && st.pending_view == nullptr &&
           st.compactions == 0 && st.growths == 0 && st.conventional_compactions == 0;
}

uint32_t conventional_top_mark() { return string_store.conventional.top_mark; }
void conventional_restore_top_mark(uint32_t mark) { string_store.conventional.top_mark = mark; }

// The store is ready before main, so that every program and test starts with an empty
// store; start-up prepares it afresh in its place in the order of things.
[[maybe_unused]] static const bool string_store_ready = (string_store_reset(), strings_create_shared(), true);
