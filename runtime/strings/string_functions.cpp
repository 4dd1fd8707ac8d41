// The string functions and statements. Substrings and trims of a consumable temporary
// only move its `chars` and `length`; case conversion of one works on its own
// characters; nothing is allocated in these cases.
#include "runtime/strings/string_functions.h"

#include <cstring>

#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/strings/basic_string.h"
#include "runtime/strings/string_store.h"

bool string_consumable(const BasicString* s) {
    return s->is_temporary && !s->is_fixed && !s->is_read_only && !s->in_conventional;
}

namespace {

// A new temporary holding count characters of s from offset `from`; a temporary s is
// freed. Making the new string may move s (compaction, or a pending + result getting
// characters of its own), so s's characters are read afterwards.
BasicString* copy_part(BasicString* s, int32_t from, int32_t count) {
    BasicString* result = string_new(static_cast<uint32_t>(count), true);
    if (count > 0) std::memcpy(result->chars, s->chars + from, static_cast<size_t>(count));
    if (s->is_temporary) string_free(s);
    return result;
}

// The part [from, from + count) of s: in place when s is consumable, copied otherwise.
BasicString* part(BasicString* s, int32_t from, int32_t count) {
    if (from == 0 && count == s->length) return s;
    if (string_consumable(s)) {
        s->chars += from;
        s->length = count;
        return s;
    }
    return copy_part(s, from, count);
}

int32_t clamp_count(int32_t n, int32_t length) {
    if (n > length) n = length;
    return n < 0 ? 0 : n;
}

// s with the ASCII letters from `low` (a or A) on turned to the other case.
BasicString* change_case(BasicString* s, uint8_t low, bool to_upper) {
    if (error_pending() || s->length == 0) return s;
    if (!string_consumable(s)) s = copy_part(s, 0, s->length);
    for (int32_t i = 0; i < s->length; ++i) {
        uint8_t c = s->chars[i];
        if (static_cast<uint8_t>(c - low) < 26) s->chars[i] = to_upper ? c & 0xDF : c | 0x20;
    }
    return s;
}

BasicString* filled(int32_t n, uint8_t byte) {
    if (n < 0 || error_pending()) n = 0;
    BasicString* s = string_new(static_cast<uint32_t>(n), true);
    if (n > 0) std::memset(s->chars, byte, static_cast<size_t>(n));
    return s;
}

// Whether a destination's characters may be written: not a literal or host text (their
// characters are not the store's to change).
bool writable(const BasicString* d) { return !d->is_read_only && d->length > 0; }

// After LSET, RSET or the MID$ statement: a destination bound to a file field writes
// through.
void field_written(BasicString* d) {
    if (d->field_binding && string_field_hooks.written) string_field_hooks.written(d);
}

}  // namespace

// ---------------------------------------------------------------- substrings and trims

BasicString* string_mid(BasicString* s, int32_t start, int32_t count, bool count_given) {
    if (error_pending()) return s;
    int64_t length = s->length;
    int64_t first = start;
    int64_t n = count;
    if (count_given) {
        if (first < 1) {
            n += first - 1;
            first = 1;
        }
        if (n < 1 || first > length) {
            first = 1;
            n = 0;
        } else if (first + n - 1 > length) {
            n = length - first + 1;
        }
    } else {
        if (first < 1) first = 1;
        if (first <= length) {
            n = length - first + 1;
        } else {
            first = 1;
            n = 0;
        }
    }
    return part(s, static_cast<int32_t>(first - 1), static_cast<int32_t>(n));
}

BasicString* string_left(BasicString* s, int32_t n) {
    if (error_pending()) return s;
    return part(s, 0, clamp_count(n, s->length));
}

BasicString* string_right(BasicString* s, int32_t n) {
    if (error_pending()) return s;
    n = clamp_count(n, s->length);
    return part(s, s->length - n, n);
}

BasicString* string_ltrim(BasicString* s) {
    if (error_pending()) return s;
    int32_t skip = 0;
    while (skip < s->length && s->chars[skip] == ' ') ++skip;
    return part(s, skip, s->length - skip);
}

BasicString* string_rtrim(BasicString* s) {
    if (error_pending()) return s;
    int32_t keep = s->length;
    while (keep > 0 && s->chars[keep - 1] == ' ') --keep;
    return part(s, 0, keep);
}

BasicString* string_trim(BasicString* s) { return string_rtrim(string_ltrim(s)); }

BasicString* string_upper(BasicString* s) { return change_case(s, 'a', true); }
BasicString* string_lower(BasicString* s) { return change_case(s, 'A', false); }

// ---------------------------------------------------------------- new strings

BasicString* string_chr(int32_t code) {
    if (error_pending()) return string_new(0, true);
    if (code < 0 || code > 255) {
        raise_error(ErrorCode::illegal_function_call);
        return string_new(0, true);
    }
    return filled(1, static_cast<uint8_t>(code));
}

BasicString* string_space(int32_t n) { return filled(n, ' '); }

BasicString* string_repeat(int32_t n, int32_t code) { return filled(n, static_cast<uint8_t>(code)); }

BasicString* string_pack3(uint8_t byte, uint16_t value) {
    BasicString* s = string_new(error_pending() ? 0 : 3, true);
    if (s->length == 3) {
        s->chars[0] = byte;
        s->chars[1] = static_cast<uint8_t>(value);
        s->chars[2] = static_cast<uint8_t>(value >> 8);
    }
    return s;
}

// ---------------------------------------------------------------- searches

int32_t string_instr(int32_t start, const BasicString* s, const BasicString* find, bool start_given) {
    if (error_pending()) return 0;
    if (!start_given) start = 1;
    if (s->length == 0) return 0;
    if (start <= 0) {
        start = 1;
        if (find->length == 0) return 0;
    }
    if (start > s->length) return 0;
    if (find->length == 0) return start;
    if (int64_t(start) + find->length - 1 > s->length) return 0;
    // memmem finds the first whole match from the start position, as a search for the
    // first byte followed by a comparison of the rest would.
    const uint8_t* from = s->chars + (start - 1);
    const void* hit = memmem(from, static_cast<size_t>(s->length - (start - 1)), find->chars,
                             static_cast<size_t>(find->length));
    if (!hit) return 0;
    return static_cast<int32_t>(static_cast<const uint8_t*>(hit) - s->chars) + 1;
}

int32_t string_instr_rev(int32_t start, const BasicString* s, const BasicString* find, bool start_given) {
    if (error_pending()) return 0;
    int32_t length = s->length;
    int32_t n = find->length;
    if (length == 0 || length < n) return 0;
    const int32_t last_possible = length - n + 1;
    if (!start_given) {
        if (n == length && std::memcmp(s->chars, find->chars, static_cast<size_t>(n)) == 0) return 1;
        start = last_possible;
    }
    if (start < 1 || start > length) start = last_possible;
    if (n == 0) return start - 1;
    if (int64_t(start) + n - 1 > length) start = last_possible;
    // The last match beginning at or before start: backwards over the first byte.
    const uint8_t first = find->chars[0];
    const uint8_t* base = s->chars;
    size_t span = static_cast<size_t>(start);  // candidates at offsets 0 .. start - 1
    while (span > 0) {
        const void* hit = memrchr(base, first, span);
        if (!hit) return 0;
        size_t at = static_cast<size_t>(static_cast<const uint8_t*>(hit) - base);
        if (std::memcmp(base + at, find->chars, static_cast<size_t>(n)) == 0) return static_cast<int32_t>(at) + 1;
        span = at;
    }
    return 0;
}

int32_t string_asc(const BasicString* s) {
    if (error_pending()) return 0;
    if (s->length == 0) {
        raise_error(ErrorCode::illegal_function_call);
        return 0;
    }
    return s->chars[0];
}

int32_t string_asc_at(const BasicString* s, int32_t position) {
    if (error_pending()) return 0;
    if (position < 1 || position > s->length) {
        raise_error(ErrorCode::illegal_function_call);
        return 0;
    }
    return s->chars[position - 1];
}

int32_t string_len(const BasicString* s) {
    if (error_pending()) return 0;
    return s->length;
}

// ---------------------------------------------------------------- comparisons

int32_t string_compare(const BasicString* a, const BasicString* b) {
    if (error_pending()) return 0;
    int32_t n = a->length < b->length ? a->length : b->length;
    int c = n > 0 ? std::memcmp(a->chars, b->chars, static_cast<size_t>(n)) : 0;
    if (c) return c < 0 ? -1 : 1;
    return a->length < b->length ? -1 : a->length > b->length ? 1 : 0;
}

int32_t string_compare_nocase(const BasicString* a, const BasicString* b) {
    if (error_pending()) return 0;
    int32_t n = a->length < b->length ? a->length : b->length;
    for (int32_t i = 0; i < n; ++i) {
        uint8_t x = a->chars[i];
        uint8_t y = b->chars[i];
        if (static_cast<uint8_t>(x - 'A') < 26) x |= 0x20;
        if (static_cast<uint8_t>(y - 'A') < 26) y |= 0x20;
        if (x != y) return x < y ? -1 : 1;
    }
    return a->length < b->length ? -1 : a->length > b->length ? 1 : 0;
}

// ---------------------------------------------------------------- statements

void string_mid_store(BasicString* d, int32_t start, int32_t count, const BasicString* source, bool count_given) {
    if (error_pending()) return;
    int64_t n = count_given ? count : source->length;
    if (d == shared_empty_string || !writable(d)) return;
    int64_t first = start;
    int64_t skip = 0;
    if (first <= 0) {
        skip = 1 - first;
        n += first - 1;
        first = 1;
    }
    if (n <= 0 || first > d->length) return;
    if (first + n - 1 > d->length) n = d->length - first + 1;
    if (skip >= source->length) return;
    if (n > source->length - skip) n = source->length - skip;
    // The destination may still share its characters with a + result made from it; it
    // gets its own first (which may move the source, so its characters are read after).
    string_before_write(d);
    uint8_t* to = d->chars + (first - 1);
    const uint8_t* from = source->chars + skip;
    if (to != from) std::memmove(to, from, static_cast<size_t>(n));
    // A string FIELD binds to a record buffer is that buffer's field: it changes with it.
    field_written(d);
}

void string_lset(BasicString* d, const BasicString* source) {
    if (error_pending() || !writable(d)) return;
    string_before_write(d);
    if (source->length < d->length) {
        std::memmove(d->chars, source->chars, static_cast<size_t>(source->length));
        std::memset(d->chars + source->length, ' ', static_cast<size_t>(d->length - source->length));
    } else {
        std::memmove(d->chars, source->chars, static_cast<size_t>(d->length));
    }
    field_written(d);
}

void string_rset(BasicString* d, const BasicString* source) {
    if (error_pending() || !writable(d)) return;
    string_before_write(d);
    if (source->length < d->length) {
        int32_t pad = d->length - source->length;
        std::memmove(d->chars + pad, source->chars, static_cast<size_t>(source->length));
        std::memset(d->chars, ' ', static_cast<size_t>(pad));
    } else {
        std::memmove(d->chars, source->chars, static_cast<size_t>(d->length));
    }
    field_written(d);
}

void string_set_spaces(BasicString* variable, int32_t n) {
    if (error_pending()) return;
    string_assign(variable, string_space(n));
}
