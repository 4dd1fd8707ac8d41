// INPUT #: the field syntax over a source of characters, and the source that hands out
// a numbered file's characters through the layer's character reader.

#include "runtime/files/file_input.h"

#include <limits>

#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/files/files.h"
#include "runtime/strings/basic_string.h"
#include "runtime/strings/data_reader.h"
#include "runtime/strings/number_token.h"

namespace {

constexpr int32_t carriage_return = 13;
constexpr int32_t line_feed = 10;

bool is_line_end(int32_t c) { return c == carriage_return || c == line_feed; }

// After a line end character has been taken: its partner of the other kind belongs to
// the same line end (CR LF and LF CR), anything else stays for the next field.
void take_line_end_partner(NumberSource& s, int32_t first) {
    if (source_peek(s) == (first == carriage_return ? line_feed : carriage_return)) ++s.at;
}

// What follows a number: see file_input.h.
void end_number_field(NumberSource& s) {
    for (;;) {
        int32_t c = source_peek(s);
        if (c < 0) return;
        ++s.at;
        if (c == ',') return;
        if (is_line_end(c)) return take_line_end_partner(s, c);
        if (c != ' ') continue;
        while ((c = source_peek(s)) == ' ') ++s.at;
        if (c == ',') {
            ++s.at;
        } else if (is_line_end(c)) {
            ++s.at;
            take_line_end_partner(s, c);
        }
        // Anything else after the blanks begins the next field and stays unread.
        return;
    }
}

// A string longer than the store can hold.
constexpr size_t longest_field = static_cast<size_t>(std::numeric_limits<int32_t>::max());

// A numbered file as a source: one character at a time from the file layer's reader,
// which keeps its own read-ahead window.
struct FileChars {
    int32_t index;
    uint8_t byte;
};

bool next_file_char(NumberSource& s) {
    FileChars& f = *static_cast<FileChars*>(s.context);
    int32_t c = file_read_char(f.index);
    if (c < 0) {
        // The error of a failed read is raised; it stays failed.
        if (c == -2) s.failed = true;
        return false;
    }
    f.byte = static_cast<uint8_t>(c);
    s.at = &f.byte;
    s.end = &f.byte + 1;
    return true;
}

NumberSource file_source(FileChars& chars) {
    return NumberSource{&chars.byte, &chars.byte, next_file_char, &chars, false};
}

// The characters handed out but not taken go back to the file, so that the next
// statement reads them.
void put_back(NumberSource& s, int32_t index) {
    for (; s.at != s.end; ++s.at) file_unread_char(index);
}

// The scan's status as INPUT #'s error; true when a token was read.
bool field_scanned(int32_t number) {
    switch (scan_file_number(number)) {
    case scan_token_read: return true;
    case scan_too_many_digits: raise_error(ErrorCode::overflow); return false;
    case scan_nothing_left: raise_error(ErrorCode::input_past_end_of_file); return false;
    default: return false;  // raised already
    }
}

}  // namespace

int32_t scan_number_field(NumberSource& s, NumberToken& token) {
    int32_t status = scan_number(s, NumberSyntax::file, token);
    if (status == scan_malformed) return status;
    end_number_field(s);
    return s.failed ? int32_t{scan_malformed} : status;
}

bool scan_string_field(NumberSource& s, std::string& field) {
    field.clear();
    int32_t c;
    while ((c = source_peek(s)) == ' ' || c == '\t') ++s.at;
    if (c < 0) return false;
    if (c == '"') {
        ++s.at;
        while ((c = source_peek(s)) >= 0 && c != '"') {
            if (field.size() < longest_field) field += static_cast<char>(c);
            ++s.at;
        }
        if (c == '"') ++s.at;
        // Whatever follows the closing quote up to the separator is dropped.
        while ((c = source_peek(s)) >= 0) {
            ++s.at;
            if (c == ',') break;
            if (is_line_end(c)) {
                take_line_end_partner(s, c);
                break;
            }
        }
    } else {
        while ((c = source_peek(s)) >= 0 && c != ',' && !is_line_end(c)) {
            if (field.size() < longest_field) field += static_cast<char>(c);
            ++s.at;
        }
        while (!field.empty() && (field.back() == ' ' || field.back() == '\t')) field.pop_back();
        if (c >= 0) {
            ++s.at;
            if (is_line_end(c)) take_line_end_partner(s, c);
        }
    }
    return !s.failed;
}

int32_t scan_file_number(int32_t number) {
    token_clear(number_token);
    if (error_pending()) return scan_malformed;
    int32_t index = file_input_record(number);
    if (index < 0) return scan_malformed;
    FileChars chars{index, 0};
    NumberSource source = file_source(chars);
    int32_t status = scan_number_field(source, number_token);
    put_back(source, index);
    return status;
}

int64_t input_file_int64(int32_t number) {
    if (error_pending() || !field_scanned(number)) return 0;
    int64_t value = 0;
    if (!token_to_int64(number_token, value)) raise_error(ErrorCode::overflow);
    return value;
}

uint64_t input_file_uint64(int32_t number) {
    if (error_pending() || !field_scanned(number)) return 0;
    uint64_t value = 0;
    if (!token_to_uint64(number_token, value)) raise_error(ErrorCode::overflow);
    return value;
}

long double input_file_number(int32_t number, uint32_t type) {
    if (error_pending() || !field_scanned(number)) return 0;
    long double value = 0;
    if (!token_to_target(number_token, type, value)) raise_error(ErrorCode::overflow);
    return value;
}

void input_file_string(int32_t number, BasicString* destination) {
    if (error_pending() || !destination) return;
    int32_t index = file_input_record(number);
    if (index < 0) return;
    FileChars chars{index, 0};
    NumberSource source = file_source(chars);
    std::string field;
    bool found = scan_string_field(source, field);
    put_back(source, index);
    if (source.failed) return;
    if (!found) {
        string_assign(destination, string_from_text(nullptr, 0));
        return raise_error(ErrorCode::input_past_end_of_file);
    }
    if (field.size() >= longest_field) return raise_error(ErrorCode::out_of_string_space);
    string_assign(destination, string_from_text(field.data(), static_cast<int32_t>(field.size())));
}
