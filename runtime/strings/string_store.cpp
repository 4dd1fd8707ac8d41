// Provisional string store: one allocation per string. The pooled store replaces it.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/strings/basic_string.h"

BasicString* shared_empty_string = nullptr;
BasicString* shared_blank_string = nullptr;

namespace {
std::vector<BasicString*> temporaries{nullptr};

BasicString* take() { return static_cast<BasicString*>(std::calloc(1, sizeof(BasicString))); }

void add_temporary(BasicString* s) {
    s->is_temporary = 1;
    s->temp_index = static_cast<uint32_t>(temporaries.size());
    temporaries.push_back(s);
}
}  // namespace

BasicString* string_new(uint32_t length, bool temporary) {
    BasicString* s = take();
    s->chars = static_cast<uint8_t*>(std::malloc(length + 1));
    s->length = static_cast<int32_t>(length);
    if (temporary) add_temporary(s);
    return s;
}
BasicString* string_new_conventional(uint32_t length, bool temporary) { return string_new(length, temporary); }
BasicString* string_from_text(const char* text, int32_t length) {
    BasicString* s = take();
    s->chars = reinterpret_cast<uint8_t*>(const_cast<char*>(text));
    s->length = length;
    s->is_read_only = 1;
    add_temporary(s);
    return s;
}
BasicString* string_from_zstr(const char* text) {
    return string_from_text(text, text ? static_cast<int32_t>(std::strlen(text)) : 0);
}
BasicString* string_over_memory(uint8_t* address, int32_t length, bool temporary) {
    BasicString* s = take();
    s->chars = address;
    s->length = length;
    s->is_fixed = 1;
    if (temporary) add_temporary(s);
    return s;
}
BasicString* string_make_temporary(BasicString* s) { add_temporary(s); return s; }
void string_free(BasicString* s) {
    if (s->temp_index) temporaries[s->temp_index] = nullptr;
    while (temporaries.size() > 1 && !temporaries.back()) temporaries.pop_back();
    if (!s->is_fixed && !s->is_read_only) std::free(s->chars);
    std::free(s);
}
BasicString* string_assign(BasicString* d, BasicString* s) {
    if (d->is_fixed) {
        int32_t n = s->length < d->length ? s->length : d->length;
        std::memmove(d->chars, s->chars, static_cast<size_t>(n));
        std::memset(d->chars + n, ' ', static_cast<size_t>(d->length - n));
    } else {
        uint8_t* c = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(s->length) + 1));
        if (s->length) std::memcpy(c, s->chars, static_cast<size_t>(s->length));
        std::free(d->chars);
        d->chars = c;
        d->length = s->length;
    }
    if (s->is_temporary && s != d) string_free(s);
    return d;
}
BasicString* string_concat(BasicString* a, BasicString* b) {
    if (!b->length) return a;
    if (!a->length) return b;
    BasicString* r = string_new(static_cast<uint32_t>(a->length + b->length), true);
    std::memcpy(r->chars, a->chars, static_cast<size_t>(a->length));
    std::memcpy(r->chars + a->length, b->chars, static_cast<size_t>(b->length));
    if (a->is_temporary) string_free(a);
    if (b->is_temporary) string_free(b);
    return r;
}
static int compare(const BasicString* a, const BasicString* b) {
    int32_t n = a->length < b->length ? a->length : b->length;
    int c = n ? std::memcmp(a->chars, b->chars, static_cast<size_t>(n)) : 0;
    if (c) return c < 0 ? -1 : 1;
    return a->length < b->length ? -1 : a->length > b->length ? 1 : 0;
}
int32_t string_equal(const BasicString* a, const BasicString* b) { return compare(a, b) == 0 ? -1 : 0; }
int32_t string_not_equal(const BasicString* a, const BasicString* b) { return compare(a, b) != 0 ? -1 : 0; }
int32_t string_less(const BasicString* a, const BasicString* b) { return compare(a, b) < 0 ? -1 : 0; }
int32_t string_greater(const BasicString* a, const BasicString* b) { return compare(a, b) > 0 ? -1 : 0; }
int32_t string_less_equal(const BasicString* a, const BasicString* b) { return compare(a, b) <= 0 ? -1 : 0; }
int32_t string_greater_equal(const BasicString* a, const BasicString* b) { return compare(a, b) >= 0 ? -1 : 0; }
uint32_t temporary_mark() { return static_cast<uint32_t>(temporaries.size()); }
int32_t release_temporaries(uint32_t mark, int32_t value) {
    while (temporaries.size() > mark) {
        BasicString* s = temporaries.back();
        temporaries.pop_back();
        if (s) { s->temp_index = 0; string_free(s); }
    }
    return value;
}
void string_store_reset() { temporaries.assign(1, nullptr); }
void strings_create_shared() {
    shared_empty_string = string_new_conventional(0, false);
    shared_blank_string = string_new_conventional(1, false);
    shared_blank_string->chars[0] = ' ';
}
