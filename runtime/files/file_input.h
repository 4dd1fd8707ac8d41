#pragma once
// INPUT #: the fields of a sequential input file (or a serial port) read as numbers and
// strings. Numbers go through the shared number scanner (runtime/strings/number_token.h)
// in its file syntax and the converters READ uses, so DATA items and file fields follow
// one set of digit rules.
//
// A numeric field: blanks before it are skipped; the number ends at the first character
// that does not fit it; then the separator: a line end (CR LF and LF CR count as one) or
// a comma ends the field, and so does the end of the file; after a run of blanks any
// other character starts the next field and is left for it; any other character right
// after the number is skipped ("12abc,5" reads 12, then 5). A string field: blanks and
// tabs before it are skipped; a double quote opens a quoted field that runs to the next
// quote (commas and line ends belong to it), after which everything up to a comma or a
// line end is skipped; an unquoted field runs to a comma or a line end, without its
// trailing blanks and tabs. A Ctrl-Z byte ends the input as the end of the file does.
//
// Errors: 52 a number that is not open, 54 a file not open for input, 75 one opened
// without read access; 62 "Input past end of file" when the file ends before the field;
// 6 "Overflow" for a number with too many digits or one that does not fit its target; a
// failed read raises the file layer's error. The file position is not put back after an
// error. Every operation does nothing and returns 0 while a run-time error is pending.
// Program thread only: the scan fills the shared number_token.

#include <cstdint>
#include <string>

struct BasicString;
struct NumberSource;
struct NumberToken;

// Scans the next numeric field of the file into number_token: scan_token_read,
// scan_too_many_digits (the field was read all the same), scan_nothing_left (the file
// had ended), scan_malformed (the file is not open for input, or a read failed: the
// error is raised; also while an error is pending).
int32_t scan_file_number(int32_t number);

// INPUT # into 64-bit integers: a fraction rounds by its first dropped digit, away from
// zero; prefixed numbers (&H, &O, &B) are bit patterns.
int64_t input_file_int64(int32_t number);
uint64_t input_file_uint64(int32_t number);
// INPUT # into any other numeric variable, described by its target type code
// (runtime/strings/data_reader.h), with READ's rounding and range rules.
long double input_file_number(int32_t number, uint32_t type);
// INPUT # into a string variable. At the end of the file the destination is emptied.
void input_file_string(int32_t number, BasicString* destination);

// ---------------------------------------------------------------- the field syntax alone
//
// The same readers over any source of characters, for readers of file text that is not
// in a numbered file (and for tests): each leaves `source.at` on the first character of
// the next field. A failed refill (`source.failed`) stops them.

// A numeric field into the token, with the separator after it; the scan's status.
int32_t scan_number_field(NumberSource& source, NumberToken& token);
// A string field into `field`; false when the input ended before it (or a read failed).
bool scan_string_field(NumberSource& source, std::string& field);
