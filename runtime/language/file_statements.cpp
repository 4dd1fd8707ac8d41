/*
 * Connects the file statements to the file layer. A record variable is copied piece by piece into
 * a packed byte image, and that image is written or read as one block. A string variable goes
 * either as raw characters or through the variable-length string calls. TAB and SPC point the
 * print-tab measure at the file for the span of one call. The record entries and WRITE's screen
 * item return at once while an error is pending.
 */
#include "runtime/language/file_statements.h"

#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/flags.h"
#include "runtime/files/files.h"
#include "runtime/screen/print.h"
#include "runtime/screen/print_tabs.h"
#include "runtime/strings/basic_string.h"

// Each piece copies its size bytes from its struct offset to its image offset, so struct padding
// never reaches the image. For example, a 2-byte field at member 0 and a 4-byte field at member 4
// land at image 0 and 2. A count of 0 copies nothing.
void record_to_bytes(const void* record, const RecordPiece* pieces, int32_t count, uint8_t* image) {
    const uint8_t* from = static_cast<const uint8_t*>(record);
    for (int32_t i = 0; i < count; ++i) std::memcpy(image + pieces[i].image, from + pieces[i].member, pieces[i].size);
}

// The reverse of record_to_bytes: bytes in the struct that no piece covers, such as padding, are
// left as they were.
void record_from_bytes(void* record, const RecordPiece* pieces, int32_t count, const uint8_t* image) {
    uint8_t* to = static_cast<uint8_t*>(record);
    for (int32_t i = 0; i < count; ++i) std::memcpy(to + pieces[i].member, image + pieces[i].image, pieces[i].size);
}

void file_put_record(int32_t number, int64_t position, const void* record, const RecordPiece* pieces, int32_t count,
                     int32_t size, bool position_given) {
    if (error_pending()) return;
    // The vector starts zero-filled, so any image byte no piece covers is written as 0.
    std::vector<uint8_t> image(static_cast<size_t>(size));
    record_to_bytes(record, pieces, count, image.data());
    file_put(number, position, image.data(), size, position_given);
}

void file_get_record(int32_t number, int64_t position, void* record, const RecordPiece* pieces, int32_t count,
                     int32_t size, bool position_given) {
    if (error_pending()) return;
    std::vector<uint8_t> image(static_cast<size_t>(size));
    file_get(number, position, image.data(), size, position_given);
    // The record is touched only after a GET without error, so a failing GET leaves it whole.
    if (!error_pending()) record_from_bytes(record, pieces, count, image.data());
}

void file_put_variable_string(int32_t number, int64_t position, const BasicString* s, bool position_given) {
    // A fixed-length string goes as exactly its length of characters, with nothing recording that
    // length in the file.
    if (s->is_fixed) return file_put(number, position, s->chars, s->length, position_given);
    file_put_string(number, position, s, position_given);
}

void file_get_variable_string(int32_t number, int64_t position, BasicString* s, bool position_given) {
    if (!s->is_fixed) return file_get_string(number, position, s, position_given);
    // Only the fixed-length path checks here; the variable-length path is left to file_get_string.
    if (error_pending()) return;
    // The characters are read in place: the string's length never changes.
    string_before_write(s);
    file_get(number, position, s->chars, s->length, position_given);
}

namespace {

// TAB and SPC measure the file's column while the statement prints to it.
BasicString* measured_for_file(int32_t number, BasicString* (*function)(int32_t), int32_t argument) {
    // The target must be set before the call, because tab_function and space_function read it
    // while measuring. Afterwards it is set back to 1, not to whatever it held before.
    print_tabs.print_target = 2;
    print_tabs.print_file_number = number;
    BasicString* s = function(argument);
    print_tabs.print_target = 1;
    return s;
}

}  // namespace

BasicString* file_tab(int32_t number, int32_t column) { return measured_for_file(number, tab_function, column); }

BasicString* file_spaces(int32_t number, int32_t count) { return measured_for_file(number, space_function, count); }

void screen_write_item(const BasicString* text, bool quoted, bool last) {
    if (error_pending()) return;
    std::string item = write_item_text(text, quoted, last);
    print_bytes(reinterpret_cast<const uint8_t*>(item.data()), static_cast<int32_t>(item.size()), last ? 1 : 0);
}
