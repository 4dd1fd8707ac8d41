#pragma once
// BasicString: the descriptor of every string value, and the core operations of the
// string store (creation, assignment, concatenation, comparison, freeing, temporaries).
// Characters are bytes 0..255, counted by `length`, never terminated. The store is used
// by one thread at a time (start-up, then the program thread) and is not reentrant.

#include <cstddef>
#include <cstdint>

struct FieldBinding;  // a string bound to a field of a file's record buffer

struct BasicString {
    uint8_t* chars;               // first character; may be null when length is 0
    int32_t length;
    uint8_t in_conventional;      // characters live in the conventional string area
    uint8_t* conv_words;          // the string's descriptor words in that segment, or null
    uint16_t conv_words_offset;
    uint32_t list_index;          // slot in the string list of its area
    uint8_t is_temporary;
    uint32_t temp_index;          // slot in the temporary list, 0 when not in it
    uint8_t is_fixed;             // fixed length: assignment pads or truncates
    uint8_t is_read_only;         // characters belong to someone else
    FieldBinding* field_binding;  // or null
    uint8_t is_constant;          // a program's string literal: read-only, never freed
};

// A string literal of the program as one constant descriptor over its text, made when the
// program is compiled: using it takes no descriptor and frees none. Each distinct text
// has one descriptor, shared by every place that names it; it is read-only like every
// view and is never in the temporary list, so nothing consumes or frees it.
template <size_t N>
struct LiteralText {
    uint8_t bytes[N];
    constexpr LiteralText(const char (&text)[N]) {
        for (size_t i = 0; i < N; ++i) bytes[i] = static_cast<uint8_t>(text[i]);
    }
};

template <LiteralText text>
inline constinit BasicString constant_string_of{
    const_cast<uint8_t*>(text.bytes), static_cast<int32_t>(sizeof(text.bytes) - 1), 0, nullptr, 0, 0, 0, 0, 0, 1,
    nullptr, 1};

// Creation.
BasicString* string_new(uint32_t length, bool temporary);
BasicString* string_new_conventional(uint32_t length, bool temporary);
BasicString* string_from_text(const char* text, int32_t length);  // temporary read-only view
BasicString* string_from_zstr(const char* text);                  // view of strlen(text), 0 for null
BasicString* string_over_memory(uint8_t* address, int32_t length, bool temporary);  // fixed view
BasicString* string_make_temporary(BasicString* s);

// Freeing and assignment. The destination of an assignment is a string variable (heap or
// conventional) or a fixed view; while a run-time error is pending, or when a string is
// assigned to itself, the destination is returned unchanged. A temporary source is
// consumed: stolen when it lies in the destination's area, freed after copying otherwise.
void string_free(BasicString* s);
BasicString* string_assign(BasicString* destination, BasicString* source);

// The + operator. With an empty operand the other operand itself is returned; otherwise a
// new temporary, and the temporary operands are freed. The result of a variable + text,
// when the variable's characters end the heap, is a read-only temporary over the
// variable's characters and the text written behind them; assigned back to the variable
// it costs no copy.
BasicString* string_concat(BasicString* left, BasicString* right);

// The statement d = d + right, for a string variable d, as one step: when d's characters
// end the heap and the right operand fits behind them, it is copied there and nothing
// else happens; otherwise it is the assignment of the concatenation. A temporary right
// operand is consumed.
BasicString* string_append(BasicString* d, BasicString* right);

// Relational operators: -1 true, 0 false. They never free their operands.
int32_t string_equal(const BasicString* a, const BasicString* b);
int32_t string_not_equal(const BasicString* a, const BasicString* b);
int32_t string_less(const BasicString* a, const BasicString* b);
int32_t string_greater(const BasicString* a, const BasicString* b);
int32_t string_less_equal(const BasicString* a, const BasicString* b);
int32_t string_greater_equal(const BasicString* a, const BasicString* b);

// Code that writes a string variable's characters in place without the store (the MID$
// statement) calls this first: the result of a + just made from that variable may still
// share its characters.
void string_before_write(BasicString* destination);

// Temporaries: a statement takes the mark before it runs and releases back to it after.
int32_t release_temporaries_to(uint32_t mark, int32_t value);
// The count of the temporary list (its address never changes), so that the release after
// every statement, and the mark a procedure takes, cost no call.
extern const uint32_t* const string_temporary_count;
inline uint32_t temporary_mark() { return *string_temporary_count; }
inline int32_t release_temporaries(uint32_t mark, int32_t value) {
    if (*string_temporary_count <= mark) return value;
    return release_temporaries_to(mark, value);
}

// The program-wide strings made at start-up, in the conventional string area.
extern BasicString* shared_empty_string;  // length 0
extern BasicString* shared_blank_string;  // one space

// Prepares an empty store: descriptor pool, heap of 1 MB, lists, temporary list, and the
// conventional string area inside conventional_memory. Called by start-up and by tests;
// it forgets every string made before.
void string_store_reset();
// Makes shared_empty_string and shared_blank_string.
void strings_create_shared();
// Whether the store is as string_store_reset and strings_create_shared left it: no
// string made, freed or moved since (start-up then needs no second reset).
bool string_store_untouched();
