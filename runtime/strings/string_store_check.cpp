// string_store_check: walks every structure of the string store and describes the first
// broken invariant. Used by tests after each step and handy in a debugger.
#include <cstdio>
#include <string>

#include "runtime/strings/string_store.h"

namespace {

// Formats a message with two numbers in brackets. The 160-byte buffer cuts longer text short,
// since snprintf truncates rather than overflows.
std::string describe(const char* what, uint64_t a, uint64_t b) {
    char text[160];
    std::snprintf(text, sizeof text, "%s (%llu, %llu)", what, static_cast<unsigned long long>(a),
                  static_cast<unsigned long long>(b));
    return text;
}

// A string in a list or the temporary list must be a live descriptor pointing back.
std::string check_temporary(const BasicString* s) {
    const StringList& temps = string_store.temporaries;
    // A temp_index of 0 means "no temporary slot", because slot 0 of the temporary list holds the
    // floor marker and never a string.
    if (!s->temp_index) return s->is_temporary ? "temporary string without a temporary slot" : "";
    if (!s->is_temporary) return describe("temporary slot on a string not marked temporary", s->temp_index, 0);
    // The index is checked against count before slots is read, so a stale index can't read past
    // the used slots.
    if (s->temp_index >= temps.count || temps.slots[s->temp_index] != s) {
        return describe("temporary slot does not point back", s->temp_index, temps.count);
    }
    return "";
}

std::string check_heap() {
    const StringHeap& heap = string_store.heap;
    const StringList& list = string_store.heap_list;
    if (!heap.base) return "no heap";
    if (heap.fill_mark > heap.size) return describe("heap fill mark beyond the heap", heap.fill_mark, heap.size);
    // Capacity is the highest usable index, so a full list has count == capacity + 1 and passes.
    if (list.count > list.capacity + 1) return describe("heap list count beyond capacity", list.count, list.capacity);
    uint64_t end = 0;
    // Holes are skipped. end carries the end offset of the previous live string, so each string
    // must start at or after it. A zero-length string at the same offset still passes.
    for (uint32_t i = 0; i < list.count; ++i) {
        const BasicString* s = list.slots[i];
        if (!s) continue;
        // A negative length marks a descriptor that has gone back to the pool; check_pool expects
        // exactly -1 there.
        if (s->length < 0) return describe("heap list holds a pooled descriptor", i, 0);
        if (s->list_index != i) return describe("heap string list index wrong", i, s->list_index);
        if (s->in_conventional || s->is_fixed || s->is_read_only) return describe("heap list holds a non-heap string", i, 0);
        if (s->chars < heap.base) return describe("heap string before the heap", i, 0);
        // Offsets are widened to 64 bits so start + length cannot wrap before it is compared with
        // the heap size.
        uint64_t start = static_cast<uint64_t>(s->chars - heap.base);
        if (start + static_cast<uint64_t>(s->length) > heap.size) return describe("heap string past the heap end", i, start);
        if (start < end) return describe("heap strings out of address order or overlapping", i, start);
        end = start + static_cast<uint64_t>(s->length);
        std::string t = check_temporary(s);
        if (!t.empty()) return "heap string: " + t;
    }
    // Bytes behind the last live string may be free, so the fill mark only has to reach its end.
    // For example, a last string at offset 500 with length 20 needs a fill mark of at least 520.
    if (heap.fill_mark < end) return describe("heap fill mark before the end of the last string", heap.fill_mark, end);
    return "";
}

std::string check_conventional() {
    const ConventionalArea& area = string_store.conventional;
    const StringList& list = string_store.conventional_list;
    // Characters grow up from conventional_first_offset and descriptor words grow down from the
    // top mark, so the fill mark must lie between the two.
    if (area.fill_mark < conventional_first_offset || area.fill_mark > area.top_mark) {
        return describe("conventional fill mark out of place", area.fill_mark, area.top_mark);
    }
    if (area.top_mark > conventional_reserved_top) return describe("conventional top mark above its start", area.top_mark, 0);
    // Scans the reserved bytes 65528 to 65535, which must all stay zero.
    for (uint32_t i = conventional_reserved_top; i < conventional_segment_size; ++i) {
        if (area.segment[i]) return describe("reserved top of the conventional segment is not zero", i, area.segment[i]);
    }
    uint64_t end = conventional_first_offset;
    for (uint32_t i = 0; i < list.count; ++i) {
        const BasicString* s = list.slots[i];
        if (!s) continue;
        if (s->length < 0) return describe("conventional list holds a pooled descriptor", i, 0);
        if (s->list_index != i) return describe("conventional string list index wrong", i, s->list_index);
        if (!s->in_conventional || s->is_fixed || s->is_read_only) return describe("conventional list holds another kind", i, 0);
        if (s->chars < area.segment + conventional_first_offset) return describe("conventional string below the area", i, 0);
        uint64_t start = static_cast<uint64_t>(s->chars - area.segment);
        if (start < end) return describe("conventional strings out of address order or overlapping", i, start);
        end = start + static_cast<uint64_t>(s->length);
        // Strings are bounded by the fill mark, not by the segment end, because everything above
        // the fill mark belongs to the free gap or the descriptor words.
        if (end > area.fill_mark) return describe("conventional string past the fill mark", i, end);
        // Only strings with descriptor words get the word check. A temporary may have none, but
        // any other conventional string must have them.
        if (s->conv_words) {
            std::string w = string_store_check_words(s);
            if (!w.empty()) return w;
        } else if (!s->is_temporary) {
            return describe("non-temporary conventional string without descriptor words", i, 0);
        }
        std::string t = check_temporary(s);
        if (!t.empty()) return "conventional string: " + t;
    }
    return "";
}

std::string check_temporaries() {
    const StringList& temps = string_store.temporaries;
    // The count is at least 1 because slot 0 always holds the floor marker.
    if (temps.count < 1 || temps.count > temps.capacity + 1) return describe("temporary count out of range", temps.count, temps.capacity);
    if (!temps.slots[0]) return "temporary slot 0 is a hole";
    // Starts at 1 so the floor marker, which is not a string, is never examined.
    for (uint32_t i = 1; i < temps.count; ++i) {
        const BasicString* s = temps.slots[i];
        if (!s) continue;
        if (s->length < 0) return describe("temporary list holds a pooled descriptor", i, 0);
        if (!s->is_temporary || s->temp_index != i) return describe("temporary slot does not point back", i, s->temp_index);
    }
    return "";
}

// A pending view covers its base, the last heap string, and bytes behind it that the
// fill mark keeps free.
std::string check_view() {
    const BasicString* view = string_store.pending_view;
    const BasicString* base = string_store.view_base;
    // Both null means no view is pending. Exactly one being set is a broken pair.
    if (!view && !base) return "";
    if (!view || !base) return "pending view without its base, or the other way round";
    const StringHeap& heap = string_store.heap;
    const StringList& list = string_store.heap_list;
    if (!view->is_temporary || !view->is_read_only || view->length < 0) return "pending view is not a read-only temporary";
    // The base must fill the very last used slot of the heap list (list_index + 1 == count). That
    // is what makes the bytes behind it free for the view to use.
    if (base->list_index + 1 != list.count || list.slots[base->list_index] != base) return "view base is not the last heap string";
    if (view->chars != base->chars || view->length < base->length) return "pending view does not cover its base";
    // The view's end is its offset from the heap base plus its length. For example, a base of 10
    // characters at offset 100 with "abc" appended gives a view of length 13 ending at 113, so the
    // fill mark must be at least 113.
    uint64_t end = static_cast<uint64_t>(view->chars - heap.base) + static_cast<uint64_t>(view->length);
    if (end > heap.fill_mark) return describe("pending view reaches past the fill mark", end, heap.fill_mark);
    return "";
}

std::string check_pool() {
    const DescriptorPool& pool = string_store.pool;
    if (pool.free_count > pool.free_capacity) return "free stack overfull";
    for (uint32_t i = 0; i < pool.free_count; ++i) {
        if (pool.free_stack[i]->length != -1) return describe("free stack holds a descriptor in use", i, 0);
    }
    return "";
}

}  // namespace

std::string string_store_check_words(const BasicString* s) {
    const ConventionalArea& area = string_store.conventional;
    if (s->conv_words != area.segment + s->conv_words_offset) return "descriptor words pointer and offset disagree";
    // The four word bytes must lie between the top mark and the reserved top. An offset of 65524
    // is the highest that fits, since 65524 + 4 = 65528.
    if (s->conv_words_offset < area.top_mark || s->conv_words_offset + 4u > conventional_reserved_top) {
        return describe("descriptor words outside the word area", s->conv_words_offset, area.top_mark);
    }
    const uint8_t* w = s->conv_words;
    // The words hold a little-endian 16-bit length followed by a 16-bit character offset within
    // the segment.
    uint32_t length = w[0] | (w[1] << 8);
    uint32_t offset = w[2] | (w[3] << 8);
    // Only the low 16 bits of the length can be stored, so the comparison is made modulo 65536.
    if (length != (static_cast<uint32_t>(s->length) & 0xFFFF)) return describe("descriptor words: wrong length", length, s->length);
    if (offset != static_cast<uint32_t>(s->chars - area.segment)) {
        return describe("descriptor words: wrong offset", offset, static_cast<uint64_t>(s->chars - area.segment));
    }
    return "";
}

std::string string_store_check() {
    // The parts run in this order and the first non-empty description is returned. Later parts are
    // not run once one has failed.
    for (std::string (*part)() : {check_pool, check_temporaries, check_heap, check_conventional, check_view}) {
        std::string broken = part();
        if (!broken.empty()) return broken;
    }
    return "";
}
