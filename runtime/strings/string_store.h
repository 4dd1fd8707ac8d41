#pragma once
// The string store's state: descriptor pool, StringHeap, the heap and conventional string
// lists, the conventional string area and the temporary list. The operations on it are
// declared in basic_string.h; this header exposes the state itself for the runtime's own
// diagnostics and for tests.

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/strings/basic_string.h"

// Descriptors come in zero-filled blocks of this many, never given back.
constexpr uint32_t string_descriptor_block = 65536;
// Room after every string placed by string_new, so it can grow in place.
constexpr uint32_t string_spare_bytes = 32;
constexpr uint32_t string_heap_initial_size = 0x100000;
// The conventional string area: a 64 KB segment inside conventional_memory.
constexpr uint32_t conventional_segment_size = 65536;
constexpr uint32_t conventional_first_offset = 256;    // characters start here
constexpr uint32_t conventional_reserved_top = 65528;  // the top eight bytes stay zero
// Slots at start in each list; the recorded capacity is the highest usable index.
constexpr uint32_t string_list_initial_slots = 65536;

// The heap list, the conventional list and the temporary list: slots holding descriptors
// or holes (null). Slot 0 of the temporary list holds a floor marker instead, which is
// neither a string nor a hole, so that every backward scan stops there.
struct StringList {
    BasicString** slots = nullptr;
    uint32_t capacity = 0;  // highest usable index
    uint32_t count = 0;
};

struct StringHeap {
    uint8_t* base = nullptr;
    uint32_t size = 0;
    uint32_t fill_mark = 0;  // offset from base of the next string's characters
};

struct ConventionalArea {
    uint8_t* segment = nullptr;  // conventional_memory + conventional_string_segment
    uint32_t fill_mark = conventional_first_offset;
    uint32_t top_mark = conventional_reserved_top;  // descriptor words grow down from here
};

struct DescriptorPool {
    std::vector<BasicString*> blocks;
    uint32_t block_used = string_descriptor_block;  // descriptors handed out of the last block
    BasicString** free_stack = nullptr;
    uint32_t free_count = 0;
    uint32_t free_capacity = 0;
};

struct StringStore {
    DescriptorPool pool;
    StringHeap heap;
    StringList heap_list;
    ConventionalArea conventional;
    StringList conventional_list;
    StringList temporaries;
    // A concatenation onto the last heap string (s$ + "x") writes the right operand into
    // the free bytes behind it and returns a read-only temporary view over both: the
    // view's base keeps its own length. Assigning the view back to its base only takes the
    // new length; any other store operation first gives the view characters of its own.
    BasicString* pending_view = nullptr;
    BasicString* view_base = nullptr;
    // How often the heap was compacted and enlarged (diagnostics and tests).
    uint64_t compactions = 0;
    uint64_t growths = 0;
    uint64_t conventional_compactions = 0;
    // Tests: while set, every allocation the store makes for its own structures fails.
    bool refuse_allocations = false;
    // Tests: called with the code just before a critical error ends the process.
    void (*before_critical)(int32_t code) = nullptr;
};
extern StringStore string_store;

// The first broken invariant of the store, described, or "" when all hold: each list is
// in address order without overlaps and every live string lies in its area, the fill
// marks lie at or beyond the last live string, list and temporary slots point back at
// their strings, descriptor words match, and no listed string sits in the free stack.
std::string string_store_check();
// The same check of one string's descriptor words against its length and place, for
// strings the store does not list (fixed views inside the segment).
std::string string_store_check_words(const BasicString* s);

// The conventional top mark, which a procedure saves on entry and restores on exit to
// give back the descriptor words of its local strings.
uint32_t conventional_top_mark();
void conventional_restore_top_mark(uint32_t mark);

// Strings bound to a field of a file's record buffer (FIELD) belong to the file layer,
// which sits above the store and sets these at start-up (files_connect). They outlive
// string_store_reset.
struct StringFieldHooks {
    void (*unbind)(BasicString* s) = nullptr;   // the bound string is being freed
    void (*written)(BasicString* s) = nullptr;  // LSET or RSET wrote the bound string
};
extern StringFieldHooks string_field_hooks;

// string_free unbinds a bound string here first: the file forgets it and its binding
// record is freed.
void string_unbind_field(BasicString* s);
