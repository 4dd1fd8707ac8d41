#pragma once
// Numbered files and devices: OPEN in its five modes, CLOSE, GET and PUT, FIELD with its
// write-through, PRINT #, WRITE #, INPUT$, LINE INPUT #, SEEK, LOC, LOF, EOF, LOCK and
// UNLOCK, serial ports "COMn:" and the screen device "SCRN:". Program thread only; every
// operation does nothing while a run-time error is pending.
//
// Sequential files are buffered: what PRINT # writes reaches the host file when the
// buffer fills, at CLOSE, SEEK, LOF, LOCK, before anything else reads the same file, and
// at every end of the program (END, the exit sequence, and any other way the process
// ends through platform_exit). Binary and random files are read and written directly.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/platform/files.h"

struct BasicString;

// `mode` of a file record; append is kept as output once the file is open.
enum : uint8_t {
    file_mode_random = 1,
    file_mode_binary = 2,
    file_mode_input = 3,
    file_mode_output = 4,
    file_mode_append = 5,
};

// The access clause of OPEN.
enum : int32_t {
    file_access_none = 0,
    file_access_read_write = 1,
    file_access_read = 2,
    file_access_write = 3,
};

// The lock clause of OPEN.
enum : int32_t {
    file_lock_none = 0,
    file_lock_shared = 1,
    file_lock_read_write = 2,
    file_lock_read = 3,
    file_lock_write = 4,
};

// Bits of file_lock's and file_unlock's `given`.
enum : int32_t {
    lock_given_first = 1,
    lock_given_last = 2,
};

constexpr int64_t default_record_length = 128;

// The options of a serial port after its name ("COM1:9600,N,8,1,RS,DS0").
struct SerialOptions {
    SerialSettings settings;
    bool binary = true;      // BIN (the default) or ASC
    bool line_feed = false;  // LF: a line feed follows every carriage return sent
    int32_t cd_ms = 0;
    int32_t cs_ms = 1000;    // write time-out
    int32_t ds_ms = 1000;    // total read time-out; 0 takes only what has arrived
    int32_t op_ms = 10000;
};

// A string bound to a field of a random file's record buffer (owned by the string).
struct FieldBinding {
    int32_t file_number = 0;
    uint64_t serial = 0;  // the file record's serial when it was bound
    int64_t length = 0;
    int64_t offset = 0;
};

// Memory from calloc, given back with free: a large record buffer costs no time at OPEN,
// since its zeroed pages are only made when a byte of them is used.
struct FreeBytes {
    void operator()(uint8_t* bytes) const { std::free(bytes); }
};
using ZeroedBytes = std::unique_ptr<uint8_t[], FreeBytes>;

// A range locked by the LOCK statement, kept so that UNLOCK must name one exactly and
// a second LOCK of overlapping bytes fails as it would against another program.
struct LockedRange {
    int64_t offset = 0;
    int64_t length = 0;
};

struct FileRecord {
    uint64_t serial = 0;
    uint8_t is_open = 0;
    uint8_t can_read = 0;
    uint8_t can_write = 0;
    uint8_t lock_read = 0;
    uint8_t lock_write = 0;
    int64_t position = 0;  // byte offset of the next read or write
    uint8_t eof_hit = 0;
    int32_t file_number = 0;
    uint8_t mode = 0;
    int64_t record_length = 0;
    ZeroedBytes record_buffer;  // record_length bytes
    std::vector<BasicString*> field_strings;
    int64_t column = 1;
    int32_t com_port = 0;
    SerialOptions serial_options;
    uint8_t is_screen = 0;
    // A serial port cannot step back: the last byte it gave, and whether it was put back
    // to be read again.
    int32_t last_port_byte = -1;
    bool port_byte_unread = false;

    // The sequential buffer: bytes written and not yet in the host file (output), or a
    // window of the file read ahead (input). io[0] stands for byte io_start of the file.
    std::vector<uint8_t> io;
    int64_t io_start = 0;
    size_t io_fill = 0;
    bool io_dirty = false;
    std::vector<LockedRange> locks;
};

struct FilesState {
    // number_map[n]: the record index of file number n, -1 when it is not open. Numbers
    // past the map (a program may use any positive number) live in large_numbers.
    std::vector<int32_t> number_map;
    std::unordered_map<int32_t, int32_t> large_numbers;
    std::vector<FileRecord> records;
    std::vector<HostFile> hosts;  // parallel to records
    std::vector<int32_t> free_indexes;
    uint64_t next_serial = 0;
    size_t buffer_size = 65536;
    // FIELD in progress: the record and the offset of the next field.
    int32_t field_index = -1;
    int64_t field_offset = 0;
    // INPUT$ without a file number: one key from the keyboard as a temporary string,
    // empty when none is waiting (filled in by start-up).
    BasicString* (*keyboard_key)() = nullptr;
};
extern FilesState files_state;

// Closes everything without writing anything and forgets every record (tests).
void files_reset();
// Installs what the layers below need of files: the FIELD hooks of the string store,
// the file column for TAB, the buffers' last flush when the process ends.
void files_connect();

// ---------------------------------------------------------------- OPEN and CLOSE

// OPEN name FOR mode [ACCESS ...] [lock] AS #number [LEN = record_length].
void file_open(const BasicString* name, int32_t mode, int32_t access, int32_t lock, int32_t number,
               int64_t record_length, bool length_given);
// OPEN with a mode letter: "R", "B", "I", "O" or "A" (its first character, any case).
void file_open_letter(const BasicString* mode, int32_t number, const BasicString* name, int64_t record_length,
                      bool length_given);
// CLOSE #number; without a number, every open file. A failure to write what was
// buffered is the statement's run-time error.
void file_close(int32_t number, bool number_given);
// Closes every open file at END and in the exit sequence, also while an error is
// pending. A failure to write what was buffered can no longer be reported by a
// statement: it is shown in a box of its own.
void close_all_files();
// Writes out every buffer without closing anything (the last step before the process
// ends, on whatever thread ends it); a buffer that cannot be written is told on standard
// error ("File #n could not be written to the end: ...").
void flush_all_files();
// FREEFILE: the lowest number not open.
int32_t file_free_number();

// ---------------------------------------------------------------- GET and PUT

// PUT #number, [position], data; positions are 1-based record numbers (random) or byte
// numbers (binary).
void file_put(int32_t number, int64_t position, const void* data, int64_t length, bool position_given);
// GET #number, [position], data: a read past the end zeroes the rest and sets EOF.
void file_get(int32_t number, int64_t position, void* data, int64_t length, bool position_given);
// PUT and GET of a variable-length string: in a random record with its length prefix,
// in a binary file as its characters alone (GET reads the string's own length).
void file_put_string(int32_t number, int64_t position, const BasicString* text, bool position_given);
void file_get_string(int32_t number, int64_t position, BasicString* destination, bool position_given);

// ---------------------------------------------------------------- FIELD

void field_begin(int32_t number);
// One field of the statement: error 5 for a negative width, 50 past the record's end,
// 14 for a width of 2^31 or more (longer than any string).
void field_item(int64_t width, BasicString* s);
// GET # and PUT # of the record buffer of a random file.
void field_get(int32_t number, int64_t record, bool record_given);
void field_put(int32_t number, int64_t record, bool record_given);

// ---------------------------------------------------------------- sequential text

// PRINT #: the text, then a blank (blank), the next print zone (zone) or a line end.
void file_print(int32_t number, const BasicString* text, int32_t blank, int32_t zone, int32_t line_end);
void file_print_bytes(int32_t number, const uint8_t* chars, int64_t length, int32_t blank, int32_t zone,
                      int32_t line_end);
// WRITE #: one item, a string in double quotes or a number's text as it is, followed by
// a comma or, after the last item, a line end.
void file_write_item(int32_t number, const BasicString* text, bool quoted, bool last);
// INPUT$(count, #number); without a number, keys from the keyboard.
BasicString* file_input_chars(int64_t count, int32_t number, bool number_given);
// LINE INPUT #number, destination.
void file_line_input(int32_t number, BasicString* destination);

// ---------------------------------------------------------------- position and state

void file_seek(int32_t number, int64_t position);
int64_t file_seek_position(int32_t number);
int64_t file_loc(int32_t number);
int64_t file_lof(int32_t number);
int32_t file_eof(int32_t number);
void file_lock(int32_t number, int64_t first, int64_t last, int32_t given);
void file_unlock(int32_t number, int64_t first, int64_t last, int32_t given);

// The output column of an open file for TAB: -1 when the number is not open, 0 for the
// screen device (TAB then measures the screen).
int64_t file_column(int32_t number);

// ---------------------------------------------------------------- for the INPUT # readers
//
// The readers of numbers and strings from sequential files take their characters from
// here: file_input_record checks the number (52 not open, 54 not a sequential input
// file (or serial port), 75 no read access) and gives the record index, or -1 after
// raising the error. file_read_char then gives one byte at a time from the file's
// read-ahead window: -1 at the end of the file, and also at a Ctrl-Z byte (26), where the
// position stays before it and EOF turns true; -2 after a host failure, whose run-time
// error is raised. file_unread_char steps back one byte, to put back the character that
// ended a field.

int32_t file_input_record(int32_t number);
int32_t file_read_char(int32_t index);
void file_unread_char(int32_t index);

// ---------------------------------------------------------------- for the chain hand-over

// Deletes the files a pattern matches ('*' and '?' in its last part); the number of
// files deleted. Nothing matched: 53; a deletion refused: 55, or 53 for other reasons.
int32_t delete_files(const BasicString* pattern);
int32_t delete_files_named(const std::string& pattern);

// The record index of an open number, or -1.
int32_t file_index_of(int32_t number);
