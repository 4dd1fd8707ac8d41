#pragma once
// What the file statements of translated programs need beyond the file layer: GET and
// PUT of a record variable through its byte image, GET and PUT of a string variable as
// its kind of string asks, TAB and SPC in PRINT #, and WRITE to the screen.

#include <cstdint>

struct BasicString;

// A record variable is a C++ struct with the natural alignment of its members; in a file
// it is its byte image, the fields back to back without padding. One piece for each
// field that is not itself a record (nested records are given piece by piece): where it
// lies in the struct, where in the image, and its bytes there (10 for a PRECISE value,
// the length of a fixed-length string).
struct RecordPiece {
    uint32_t member;
    uint32_t image;
    uint32_t size;
};

// The record's byte image into `image` (the record's LEN bytes), and back.
void record_to_bytes(const void* record, const RecordPiece* pieces, int32_t count, uint8_t* image);
void record_from_bytes(void* record, const RecordPiece* pieces, int32_t count, const uint8_t* image);

// PUT #number, [position], record and GET: the record's byte image of `size` bytes is
// written or read as one view (file_put, file_get). A GET that fails leaves the record
// as it was; one that reaches the end of the file fills the rest of the image with zeros.
void file_put_record(int32_t number, int64_t position, const void* record, const RecordPiece* pieces, int32_t count,
                     int32_t size, bool position_given);
void file_get_record(int32_t number, int64_t position, void* record, const RecordPiece* pieces, int32_t count,
                     int32_t size, bool position_given);

// PUT and GET of a string variable: a fixed-length string (a STRING * n variable or
// field) is its characters, exactly its length of them; any other string is a
// variable-length string (file_put_string, file_get_string).
void file_put_variable_string(int32_t number, int64_t position, const BasicString* s, bool position_given);
void file_get_variable_string(int32_t number, int64_t position, BasicString* s, bool position_given);

// TAB(column) and SPC(count) in PRINT #number: the blanks (or line end and blanks) the
// file's column asks for, as a temporary string.
BasicString* file_tab(int32_t number, int32_t column);
BasicString* file_spaces(int32_t number, int32_t count);

// WRITE without a file number: one item on the screen, a string in double quotes or a
// number's text, followed by a comma or, after the last item, a line end.
void screen_write_item(const BasicString* text, bool quoted, bool last);
