// FIELD: strings bound to the record buffer of a random file, refreshed from it after
// every GET and every LSET or RSET, and written through to it by LSET and RSET.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/files/file_internal.h"
#include "runtime/files/files.h"
#include "runtime/strings/basic_string.h"

namespace {

// The record a binding belongs to, or null when that file was closed (or its number
// opened again) since the binding was made.
FileRecord* bound_record(const FieldBinding& binding) {
    int32_t index = file_index_of(binding.file_number);
    if (index < 0) return nullptr;
    FileRecord& r = files_state.records[static_cast<size_t>(index)];
    return r.serial == binding.serial ? &r : nullptr;
}

}  // namespace

void refresh_fields(FileRecord& record) {
    for (BasicString* s : record.field_strings) {
        const FieldBinding* b = s->field_binding;
        if (!b) continue;
        // A read-only view of the field; the assignment gives the string its own copy
        // of exactly the field's width.
        string_assign(s, string_from_text(reinterpret_cast<const char*>(record.record_buffer.get() + b->offset),
                                          static_cast<int32_t>(b->length)));
    }
}

void field_unbind_string(BasicString* s) {
    FieldBinding* binding = s->field_binding;
    s->field_binding = nullptr;
    if (!binding) return;
    if (FileRecord* r = bound_record(*binding)) {
        auto& list = r->field_strings;
        list.erase(std::remove(list.begin(), list.end(), s), list.end());
    }
    delete binding;
}

void field_write_through(BasicString* s) {
    FieldBinding* binding = s->field_binding;
    if (!binding) return;
    FileRecord* r = bound_record(*binding);
    if (!r) {
        // The string is an ordinary string again.
        s->field_binding = nullptr;
        delete binding;
        return;
    }
    int64_t n = std::min<int64_t>(binding->length, s->length);
    if (n > 0) std::memcpy(r->record_buffer.get() + binding->offset, s->chars, static_cast<size_t>(n));
    refresh_fields(*r);
}

void field_begin(int32_t number) {
    if (error_pending()) return;
    files_state.field_index = -1;
    int32_t index;
    FileRecord* r = checked_record(number, index);
    if (!r) return;
    if (r->mode != file_mode_random) return raise_error(ErrorCode::bad_file_mode);
    files_state.field_index = index;
    files_state.field_offset = 0;
}

void field_item(int64_t width, BasicString* s) {
    if (error_pending() || !s) return;
    FilesState& f = files_state;
    if (f.field_index < 0 || !f.records[static_cast<size_t>(f.field_index)].is_open) {
        return raise_error(ErrorCode::bad_file_name_or_number);
    }
    FileRecord& r = f.records[static_cast<size_t>(f.field_index)];
    if (width < 0) return raise_error(ErrorCode::illegal_function_call);
    if (width > r.record_length - f.field_offset) return raise_error(ErrorCode::field_overflow);
    // A record may be longer than the longest string: such a field has no string to be.
    if (width > INT32_MAX) return raise_error(ErrorCode::out_of_string_space);
    if (s->field_binding) field_unbind_string(s);
    s->field_binding = new FieldBinding{r.file_number, r.serial, width, f.field_offset};
    r.field_strings.push_back(s);
    refresh_fields(r);
    f.field_offset += width;
}

void field_get(int32_t number, int64_t record, bool record_given) {
    if (error_pending()) return;
    int32_t index;
    FileRecord* r = checked_record(number, index);
    if (!r) return;
    if (r->mode != file_mode_random) return raise_error(ErrorCode::bad_file_mode);
    file_get(number, record, r->record_buffer.get(), r->record_length, record_given);
    if (!error_pending()) refresh_fields(*r);
}

void field_put(int32_t number, int64_t record, bool record_given) {
    if (error_pending()) return;
    int32_t index;
    FileRecord* r = checked_record(number, index);
    if (!r) return;
    if (r->mode != file_mode_random) return raise_error(ErrorCode::bad_file_mode);
    file_put(number, record, r->record_buffer.get(), r->record_length, record_given);
}
