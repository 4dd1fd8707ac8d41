// The statements that move bytes: GET and PUT, PRINT # and WRITE #, INPUT$, LINE INPUT #,
// the character reader of INPUT #, SEEK, LOC, LOF, EOF, LOCK and UNLOCK.

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/core/process.h"
#include "runtime/files/file_internal.h"
#include "runtime/files/files.h"
#include "runtime/platform/time.h"
#include "runtime/screen/print.h"
#include "runtime/strings/basic_string.h"

namespace {

// Bound for the overflow check in offset_of: a 1-based position times its unit must stay at or
// below it.
constexpr int64_t int64_max = std::numeric_limits<int64_t>::max();

// Does no range check: callers pass an index that checked_record or file_input_record has already
// returned. After host calls the code fetches the record again through this accessor instead of
// reusing an earlier reference.
FileRecord& record_at(int32_t index) { return files_state.records[static_cast<size_t>(index)]; }

// The byte offset of a 1-based position: a record number of a random file, a byte
// number otherwise; the current position when none was given. Raises 63.
bool offset_of(const FileRecord& r, int64_t position, bool given, int64_t& offset) {
    // No position given: GET, PUT and their string forms continue from the record's current byte
    // offset.
    if (!given) {
        offset = r.position;
        return true;
    }
    // Positions start at 1, so 0 and negatives raise 63 before any offset is formed.
    if (position < 1) {
        raise_error(ErrorCode::bad_record_number);
        return false;
    }
    // A random file counts in records, every other mode in bytes. For example, record length 128
    // and position 3 give offset 2 × 128 = 256.
    int64_t unit = r.mode == file_mode_random ? r.record_length : 1;
    // Tested by division so that (position - 1) * unit itself can never overflow int64.
    if (position - 1 > int64_max / unit) {
        raise_error(ErrorCode::bad_record_number);
        return false;
    }
    offset = (position - 1) * unit;
    return true;
}

// The record of GET and PUT: an open binary or random file with the access needed.
FileRecord* block_record(int32_t number, int32_t& index, bool write) {
    FileRecord* r = checked_record(number, index);
    if (!r) return nullptr;
    // Only random and binary files take GET and PUT. The screen and the sequential modes raise 54.
    if (r->is_screen || (r->mode != file_mode_random && r->mode != file_mode_binary)) {
        raise_error(ErrorCode::bad_file_mode);
        return nullptr;
    }
    // The record's access flags are checked against the direction, so a file opened without the
    // needed access raises 75.
    if (write ? !r->can_write : !r->can_read) {
        raise_error(ErrorCode::path_file_access_error);
        return nullptr;
    }
    return r;
}

// ---------------------------------------------------------------- the read-ahead window

bool in_window(const FileRecord& r) {
    // The window covers the half-open range [io_start, io_start + io_fill). With io_start 1000 and
    // io_fill 512, positions 1000 to 1511 are served from memory. A set io_dirty forces a refill
    // whatever the position.
    return !r.io_dirty && r.position >= r.io_start && r.position < r.io_start + static_cast<int64_t>(r.io_fill);
}

// Reads the window afresh from the current position; false after a failure (raised).
bool refill(int32_t index) {
    FileRecord& r = record_at(index);
    // The buffer takes the layer's current buffer size at each refill, so a changed size applies
    // from the next refill on.
    if (r.io.size() != files_state.buffer_size) r.io.resize(files_state.buffer_size);
    // The fill is emptied before the read, so a failed read leaves an empty window and the next
    // peek tries the host again.
    r.io_fill = 0;
    r.io_start = r.position;
    size_t got = 0;
    if (!host_read(index, r.position, r.io.data(), r.io.size(), got)) return false;
    // The record is fetched again after host_read instead of reusing r.
    record_at(index).io_fill = got;
    return true;
}

// The byte at the position of a sequential input file without taking it: -1 at the end
// of the file, -2 after a failure.
int32_t peek_byte(int32_t index) {
    FileRecord& r = record_at(index);
    if (!in_window(r)) {
        // After a fresh refill the position is still outside the window only when the read
        // returned no bytes, which is the end of the file.
        if (!refill(index)) return -2;
        if (!in_window(r)) return -1;
    }
    // Peeks only: the position is not advanced, and callers move it themselves.
    return r.io[static_cast<size_t>(r.position - r.io_start)];
}

// One byte of a serial port, waiting as long as its read time-out allows; -1 when none.
int32_t serial_byte(int32_t index) {
    FileRecord& r = record_at(index);
    // A byte put back by file_unread_char is handed out again from last_port_byte, and the
    // position moves forward as for a new byte.
    if (r.port_byte_unread) {
        r.port_byte_unread = false;
        ++r.position;
        return r.last_port_byte;
    }
    uint8_t byte = 0;
    size_t got = 0;
    // Reads one byte, waiting up to the port's ds_ms read time-out. The wait calls serial_wait,
    // which can end it early when the program is to end.
    HostError error = platform_serial_read(files_state.hosts[static_cast<size_t>(index)], &byte, 1,
                                           r.serial_options.ds_ms, got, serial_wait);
    if (error != HostError::none) {
        raise_io_error(error);
        return -2;
    }
    // A read with no error but no byte means the time-out ran out; callers treat -1 as the end of
    // input.
    if (got == 0) return -1;
    // The record is fetched again after the blocking read before it is updated.
    FileRecord& after = record_at(index);
    ++after.position;
    after.last_port_byte = byte;
    return byte;
}

// The byte count is cast to uint32_t for string_new, and the bytes are copied in only when there
// are any.
BasicString* temporary_from(const uint8_t* bytes, size_t n) {
    BasicString* s = string_new(static_cast<uint32_t>(n), true);
    if (n) std::memcpy(s->chars, bytes, n);
    return s;
}

void assign_bytes(BasicString* destination, const uint8_t* bytes, size_t n) {
    // The length is narrowed to int32, so callers keep n within the string store's limit.
    string_assign(destination, string_from_text(reinterpret_cast<const char*>(bytes), static_cast<int32_t>(n)));
}

// The output column after text: one per character, a carriage return back to 1, a line
// feed leaves it.
int64_t column_after(int64_t column, const uint8_t* chars, size_t n) {
    // Only the text after the last carriage return counts. A return resets the column to 1, and
    // line feeds in that tail add nothing. For example, column 5 with "ab", CR, "cd", LF: the tail
    // after the CR is "cd" plus LF, three bytes less one feed, giving 1 + 2 = 3.
    const uint8_t* start = chars;
    for (size_t i = n; i-- > 0;) {
        if (chars[i] == 13) {
            start = chars + i + 1;
            column = 1;
            break;
        }
    }
    size_t tail = static_cast<size_t>(chars + n - start);
    return column + static_cast<int64_t>(tail - std::count(start, chars + n, uint8_t{10}));
}

// LINE INPUT # from a sequential input file: the window is searched for the line end,
// and a line that lies wholly in it is assigned without a copy of its own.
void line_from_input(int32_t index, BasicString* destination) {
    // Text gathered across refills when a line runs past the end of the window; unused when the
    // line ends inside the first window.
    std::string line;
    bool pieces = false;
    for (;;) {
        // -2 returns at once and leaves the destination untouched. -1 ends the loop and assigns
        // what has been gathered, which can be an empty string.
        int32_t first = peek_byte(index);
        if (first == -2) return;
        if (first == -1) break;
        FileRecord& r = record_at(index);
        const uint8_t* p = r.io.data() + (r.position - r.io_start);
        size_t available = r.io_fill - static_cast<size_t>(r.position - r.io_start);
        size_t k = 0;
        while (k < available && (p[k] > 26 || (p[k] != 10 && p[k] != 13 && p[k] != 26))) ++k;
        // No line end in the rest of the window: this piece is kept, the position moves past it,
        // and the next turn refills the window.
        if (k == available) {
            line.append(reinterpret_cast<const char*>(p), k);
            pieces = true;
            r.position += static_cast<int64_t>(k);
            continue;
        }
        uint8_t end = p[k];
        if (pieces) {
            line.append(reinterpret_cast<const char*>(p), k);
        } else {
            // The line lies wholly in the window, so it is assigned straight from the window's
            // bytes.
            assign_bytes(destination, p, k);
        }
        r.position += static_cast<int64_t>(k);
        if (end == 26) {
            // Ctrl-Z ends the file; the position stays before it.
            r.eof_hit = 1;
        } else {
            ++r.position;
            // CR LF and LF CR are one line end.
            int32_t next = peek_byte(index);
            if ((end == 13 && next == 10) || (end == 10 && next == 13)) ++record_at(index).position;
        }
        if (pieces) assign_bytes(destination, reinterpret_cast<const uint8_t*>(line.data()), line.size());
        return;
    }
    // The file ended without a line end; the last line is whatever was gathered.
    assign_bytes(destination, reinterpret_cast<const uint8_t*>(line.data()), line.size());
}

// LINE INPUT # from a binary file: blocks of 512 bytes from the position, growing until
// one holds a line feed or the file ends.
void line_from_binary(int32_t index, BasicString* destination) {
    // Reads go straight to the host at start + old, not through the read-ahead window. `searched`
    // keeps each memchr to the newly read bytes, and a short block marks the end of the file. On a
    // failed read the function returns with the position and the destination unchanged.
    std::vector<uint8_t> block;
    int64_t start = record_at(index).position;
    size_t searched = 0;
    size_t line_feed = std::string::npos;
    bool at_end = false;
    while (line_feed == std::string::npos && !at_end) {
        size_t old = block.size();
        block.resize(old + 512);
        size_t got = 0;
        if (!host_read(index, start + static_cast<int64_t>(old), block.data() + old, 512, got)) return;
        block.resize(old + got);
        at_end = got < 512;
        const void* found = std::memchr(block.data() + searched, 10, block.size() - searched);
        if (found) line_feed = static_cast<size_t>(static_cast<const uint8_t*>(found) - block.data());
        searched = block.size();
    }
    FileRecord& r = record_at(index);
    // The position moves past the line feed when one was found, otherwise to the end of the data
    // read. A carriage return just before the cut is then dropped. For "ab" CR LF "cd": the feed
    // is at index 3, the line is "ab" and the position becomes start + 4.
    size_t length = line_feed == std::string::npos ? block.size() : line_feed;
    r.position = start + static_cast<int64_t>(line_feed == std::string::npos ? block.size() : line_feed + 1);
    if (length > 0 && block[length - 1] == 13) --length;
    assign_bytes(destination, block.data(), length);
    // EOF turns true as soon as the last line has been read.
    uint8_t next = 0;
    size_t got = 0;
    // No line feed means the data ran out. Otherwise a one-byte probe past the line sets EOF only
    // when it finds nothing, so "cd" at the end of the file is read without error and then EOF is
    // true.
    if (line_feed == std::string::npos || (host_read(index, r.position, &next, 1, got) && got == 0)) {
        record_at(index).eof_hit = 1;
    }
}

// The byte range of LOCK and UNLOCK; false after raising 5.
bool lock_range(const FileRecord& r, int64_t first, int64_t last, int32_t given, int64_t& offset, int64_t& length) {
    // Without bounds, or in input and output modes, the whole range up to host_lock_limit is used,
    // whatever bounds were given.
    offset = 0;
    length = host_lock_limit;
    if (r.mode == file_mode_input || r.mode == file_mode_output) return true;
    if (!(given & (lock_given_first | lock_given_last))) return true;
    int64_t unit = r.mode == file_mode_random ? r.record_length : 1;
    // Record numbers are bounded by limit so that the byte offsets and lengths computed below stay
    // within host_lock_limit.
    int64_t limit = host_lock_limit / unit;
    bool has_first = given & lock_given_first, has_last = given & lock_given_last;
    if ((has_first && (first < 1 || first > limit)) || (has_last && (last < 1 || last > limit)) ||
        (has_first && has_last && last < first)) {
        raise_error(ErrorCode::illegal_function_call);
        return false;
    }
    if (has_first && has_last) {
        // With record length 64, first 3 and last 5 give offset 128 and length 192.
        offset = (first - 1) * unit;
        length = (last - first + 1) * unit;
    } else if (has_first) {
        offset = (first - 1) * unit;
        length = unit;
    } else {
        // Only a last bound: from the start of the file through that record.
        length = last * unit;
    }
    return true;
}

FileRecord* lockable_record(int32_t number, int32_t& index) {
    FileRecord* r = checked_record(number, index);
    if (!r) return nullptr;
    // The screen and serial ports have no byte ranges to lock, so they raise 5.
    if (r->is_screen || r->com_port) {
        raise_error(ErrorCode::illegal_function_call);
        return nullptr;
    }
    return r;
}

}  // namespace

// ---------------------------------------------------------------- GET and PUT

void file_put(int32_t number, int64_t position, const void* data, int64_t length, bool position_given) {
    if (error_pending()) return;
    int32_t index;
    FileRecord* r = block_record(number, index, true);
    if (!r) return;
    // A negative length raises 5, and a random file's record length caps the length with 59.
    if (length < 0) return raise_error(ErrorCode::illegal_function_call);
    if (r->mode == file_mode_random && length > r->record_length) return raise_error(ErrorCode::bad_record_length);
    // A serial port ignores the position and sends the bytes at once through sequential_write.
    if (r->com_port) {
        sequential_write(index, static_cast<const uint8_t*>(data), static_cast<size_t>(length));
        return;
    }
    int64_t offset;
    if (!offset_of(*r, position, position_given, offset)) return;
    if (!host_write(index, offset, data, static_cast<size_t>(length))) return;
    // A short PUT to a random file still moves the position to the next record boundary. With
    // record length 128, 50 bytes put at record 2 give offset 128 and position 256.
    r->position = r->mode == file_mode_random && length < r->record_length ? offset + r->record_length : offset + length;
}

void file_get(int32_t number, int64_t position, void* data, int64_t length, bool position_given) {
    if (error_pending()) return;
    int32_t index;
    FileRecord* r = block_record(number, index, false);
    if (!r) return;
    if (length < 0) return raise_error(ErrorCode::illegal_function_call);
    if (r->mode == file_mode_random && length > r->record_length) return raise_error(ErrorCode::bad_record_length);
    auto* bytes = static_cast<uint8_t*>(data);
    size_t got = 0;
    if (r->com_port) {
        // Port reads wait for the time-out. Bytes not received are zero-filled, and the position
        // advances only by what arrived.
        HostError error = platform_serial_read(files_state.hosts[static_cast<size_t>(index)], bytes,
                                               static_cast<size_t>(length), r->serial_options.ds_ms, got, serial_wait);
        if (error != HostError::none) return raise_io_error(error);
        std::memset(bytes + got, 0, static_cast<size_t>(length) - got);
        r->position += static_cast<int64_t>(got);
        return;
    }
    int64_t offset;
    if (!offset_of(*r, position, position_given, offset)) return;
    if (!host_read(index, offset, bytes, static_cast<size_t>(length), got)) return;
    if (got < static_cast<size_t>(length)) {
        // The end of the file: the rest reads as zeros and EOF turns true.
        std::memset(bytes + got, 0, static_cast<size_t>(length) - got);
        r->eof_hit = 1;
    }
    // A random GET ends on the record boundary as PUT does. A binary GET advances only by the
    // bytes actually read.
    r->position = r->mode == file_mode_random && length < r->record_length ? offset + r->record_length
                                                                           : offset + static_cast<int64_t>(got);
}

void file_put_string(int32_t number, int64_t position, const BasicString* text, bool position_given) {
    if (error_pending()) return;
    int32_t index;
    FileRecord* r = block_record(number, index, true);
    if (!r) return;
    int64_t length = text ? text->length : 0;
    const uint8_t* chars = text ? text->chars : nullptr;
    // A binary file gets the characters alone, exactly their length.
    if (r->mode == file_mode_binary) return file_put(number, position, chars, length, position_given);
    // A length prefix, then the characters, as one view of the record.
    std::vector<uint8_t> view;
    // The length prefix is little-endian. Below 32768 it takes two bytes. Otherwise a word carries
    // the low 15 bits with its top bit set, and six bytes follow with length >> 15. For 40000 the
    // bytes are 0x40, 0x9C, then 1 and five zeros: eight in all.
    if (length < 32768) {
        view = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
    } else {
        uint64_t high = static_cast<uint64_t>(length) >> 15;
        uint16_t word = static_cast<uint16_t>((length & 0x7FFF) | 0x8000);
        view = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)};
        for (int i = 0; i < 6; ++i) view.push_back(static_cast<uint8_t>(high >> (8 * i)));
    }
    // The prefix and the text must fit one record, or 59 is raised before anything is written.
    if (static_cast<int64_t>(view.size()) + length > r->record_length) return raise_error(ErrorCode::bad_record_length);
    view.insert(view.end(), chars, chars + length);
    file_put(number, position, view.data(), static_cast<int64_t>(view.size()), position_given);
}

void file_get_string(int32_t number, int64_t position, BasicString* destination, bool position_given) {
    if (error_pending() || !destination) return;
    int32_t index;
    FileRecord* r = block_record(number, index, false);
    if (!r) return;
    // A binary GET fills exactly as many bytes as the destination already holds, in place.
    if (r->mode == file_mode_binary) {
        string_before_write(destination);
        return file_get(number, position, destination->chars, destination->length, position_given);
    }
    if (r->record_length < 2) return raise_error(ErrorCode::bad_record_length);
    int64_t offset;
    if (!offset_of(*r, position, position_given, offset)) return;
    std::vector<uint8_t> record(static_cast<size_t>(r->record_length));
    size_t got = 0;
    if (!host_read(index, offset, record.data(), record.size(), got)) return;
    // The position stops after the bytes read, not at the next record boundary.
    r->position = offset + static_cast<int64_t>(got);
    if (got == 0) {
        r->eof_hit = 1;
        assign_bytes(destination, nullptr, 0);
        return;
    }
    if (got < record.size()) r->eof_hit = 1;
    uint64_t length = record[0] | static_cast<uint64_t>(record[1]) << 8;
    size_t prefix = 2;
    // The top bit of the first word announces the 8-byte prefix, which needs a record longer than
    // seven bytes.
    if (length & 0x8000) {
        if (r->record_length <= 7) {
            r->position = offset;
            return raise_error(ErrorCode::bad_record_length);
        }
        uint64_t high = 0;
        for (int i = 0; i < 6; ++i) high |= static_cast<uint64_t>(record[2 + static_cast<size_t>(i)]) << (8 * i);
        length = (length & 0x7FFF) | high << 15;
        prefix = 8;
    }
    // A stored length that runs past the record or beyond int32 raises 59 and puts the position
    // back to the record's start.
    if (length > record.size() - prefix || length > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
        r->position = offset;
        return raise_error(ErrorCode::bad_record_length);
    }
    assign_bytes(destination, record.data() + prefix, static_cast<size_t>(length));
}

// ---------------------------------------------------------------- PRINT # and WRITE #

void file_print(int32_t number, const BasicString* text, int32_t blank, int32_t zone, int32_t line_end) {
    file_print_bytes(number, text ? text->chars : nullptr, text ? text->length : 0, blank, zone, line_end);
}

void file_print_bytes(int32_t number, const uint8_t* chars, int64_t length, int32_t blank, int32_t zone,
                      int32_t line_end) {
    if (error_pending()) return;
    int32_t index;
    FileRecord* r = checked_record(number, index);
    if (!r) return;
    if (!chars) length = 0;
    if (r->is_screen) {
        // The screen goes through the print engine, which takes the blank, zone and line end
        // itself. The length is clamped to int32 for it.
        print_bytes(chars, static_cast<int32_t>(std::min<int64_t>(length, std::numeric_limits<int32_t>::max())), 0);
        static const uint8_t space = ' ';
        if (blank) print_bytes(&space, 1, 0);
        if (zone) next_print_zone();
        if (line_end) print_bytes(nullptr, 0, 1);
        return;
    }
    // Apart from the screen, only output files and serial ports accept PRINT # and WRITE #.
    if (!r->com_port && r->mode != file_mode_output) return raise_error(ErrorCode::bad_file_mode);
    if (!r->can_write) return raise_error(ErrorCode::path_file_access_error);
    if (length > 0) {
        if (!sequential_write(index, chars, static_cast<size_t>(length))) return;
        // The column advances only when the write succeeded; a failed write returns before the
        // tail is sent.
        r->column = column_after(r->column, chars, static_cast<size_t>(length));
    }
    // What follows the text: a blank, blanks to the next zone of 14 columns, a line end.
    uint8_t tail[20];
    size_t n = 0;
    // A blank or a zone both start with one space, so a zone after text always moves forward at
    // least one column.
    if (blank || zone) {
        tail[n++] = ' ';
        ++r->column;
    }
    if (zone) {
        // Zones start at columns 1, 15, 29 and so on. For example, from column 10 the first space
        // gives 11 and four more reach 15. Twenty bytes are enough: one space, at most 13 pad
        // spaces and CR LF make 16.
        while ((r->column - 1) % 14 != 0) {
            tail[n++] = ' ';
            ++r->column;
        }
    }
    if (line_end) {
        tail[n++] = 13;
        tail[n++] = 10;
        r->column = 1;
    }
    if (n) sequential_write(index, tail, n);
}

std::string write_item_text(const BasicString* text, bool quoted, bool last) {
    std::string item;
    // For example, "ab" quoted and not last gives the quoted text followed by a comma.
    if (quoted) item += '"';
    if (text && text->length > 0) item.append(reinterpret_cast<const char*>(text->chars), static_cast<size_t>(text->length));
    if (quoted) item += '"';
    if (!last) item += ',';
    return item;
}

void file_write_item(int32_t number, const BasicString* text, bool quoted, bool last) {
    if (error_pending()) return;
    std::string item = write_item_text(text, quoted, last);
    // Only the last item ends the line with CR LF.
    file_print_bytes(number, reinterpret_cast<const uint8_t*>(item.data()), static_cast<int64_t>(item.size()), 0, 0,
                     last ? 1 : 0);
}

// ---------------------------------------------------------------- INPUT$ and LINE INPUT #

BasicString* file_input_chars(int64_t count, int32_t number, bool number_given) {
    if (error_pending()) return string_new(0, true);
    if (!number_given) {
        // The keyboard form checks its count here, raising 5 for negatives or more than int32 can
        // hold.
        if (count < 0 || count > std::numeric_limits<int32_t>::max()) {
            raise_error(ErrorCode::illegal_function_call);
            return string_new(0, true);
        }
        std::string keys;
        uint32_t mark = temporary_mark();
        // Collects keys until the count is reached, or at once when no key reader is installed.
        // Temporaries are released back to the mark after each key. With no key waiting it sleeps
        // 10 ms and runs the statement check, and it stops when an exit is requested.
        while (static_cast<int64_t>(keys.size()) < count && files_state.keyboard_key) {
            BasicString* key = files_state.keyboard_key();
            if (key && key->length > 0) {
                keys.append(reinterpret_cast<const char*>(key->chars), static_cast<size_t>(key->length));
            }
            release_temporaries(mark, 0);
            if (key && key->length > 0) continue;
            platform_sleep_ms(10);
            wait_check(0);
            if (runtime_flags.exit_requested.load(std::memory_order_relaxed)) break;
        }
        // One key can bring more than one character, so the result is cut to the count.
        if (static_cast<int64_t>(keys.size()) > count) keys.resize(static_cast<size_t>(count));
        return temporary_from(reinterpret_cast<const uint8_t*>(keys.data()), keys.size());
    }
    int32_t index;
    FileRecord* r = checked_record(number, index);
    if (!r) return string_new(0, true);
    if (count < 0) {
        raise_error(ErrorCode::bad_file_name_or_number);
        return string_new(0, true);
    }
    if (count > std::numeric_limits<int32_t>::max()) {
        raise_error(ErrorCode::illegal_function_call);
        return string_new(0, true);
    }
    if (r->is_screen) {
        raise_error(ErrorCode::bad_file_mode);
        return string_new(0, true);
    }
    // Any other mode raises 62.
    if (!r->com_port && r->mode != file_mode_binary && r->mode != file_mode_input) {
        raise_error(ErrorCode::input_past_end_of_file);
        return string_new(0, true);
    }
    if (!r->can_read) {
        raise_error(ErrorCode::path_file_access_error);
        return string_new(0, true);
    }
    std::vector<uint8_t> bytes;
    if (r->com_port) {
        // A byte put back by INPUT # comes first.
        size_t held = 0;
        // A byte put back by INPUT # comes first. Taking it through serial_byte also moves the
        // position.
        if (count > 0 && r->port_byte_unread) {
            bytes.push_back(static_cast<uint8_t>(serial_byte(index)));
            held = 1;
        }
        bytes.resize(static_cast<size_t>(count));
        size_t got = 0;
        // The rest is read in one call up to the time-out, so the result can be shorter than the
        // count. An error is raised, but the bytes received are still returned.
        if (bytes.size() > held) {
            HostError error = platform_serial_read(files_state.hosts[static_cast<size_t>(index)], bytes.data() + held,
                                                   bytes.size() - held, record_at(index).serial_options.ds_ms, got,
                                                   serial_wait);
            if (error != HostError::none) raise_io_error(error);
        }
        bytes.resize(held + got);
        FileRecord& after = record_at(index);
        after.position += static_cast<int64_t>(got);
        if (got) after.last_port_byte = bytes.back();
    } else if (r->mode == file_mode_binary) {
        // Read in steps, so that a count far beyond the file costs no more than the file.
        constexpr size_t step = 1 << 20;
        // Each step is at most 1 MiB, and the position moves by each step's bytes. A short step
        // sets EOF and ends the read.
        while (static_cast<int64_t>(bytes.size()) < count) {
            size_t want = static_cast<size_t>(std::min<int64_t>(count - static_cast<int64_t>(bytes.size()), step));
            size_t old = bytes.size(), got = 0;
            bytes.resize(old + want);
            bool read = host_read(index, record_at(index).position, bytes.data() + old, want, got);
            bytes.resize(old + got);
            record_at(index).position += static_cast<int64_t>(got);
            if (!read) break;
            if (got < want) {
                record_at(index).eof_hit = 1;
                break;
            }
        }
    } else {
        while (static_cast<int64_t>(bytes.size()) < count) {
            // Input mode goes byte by byte through file_read_char, so a Ctrl-Z ends the data.
            // Running out before the count raises 62 and returns the bytes gathered.
            int32_t c = file_read_char(index);
            if (c == -2) break;
            if (c == -1) {
                raise_error(ErrorCode::input_past_end_of_file);
                break;
            }
            bytes.push_back(static_cast<uint8_t>(c));
        }
    }
    return temporary_from(bytes.data(), bytes.size());
}

void file_line_input(int32_t number, BasicString* destination) {
    if (error_pending() || !destination) return;
    int32_t index;
    FileRecord* r = checked_record(number, index);
    if (!r) return;
    if (r->is_screen) return raise_error(ErrorCode::bad_file_mode);
    if (!r->can_read) return raise_error(ErrorCode::path_file_access_error);
    if (r->com_port) {
        // A line from the port: up to a line feed, a carriage return before it dropped;
        // the read time-out ends a line that does not come.
        std::string line;
        int32_t c;
        while ((c = serial_byte(index)) >= 0 && c != 10) line += static_cast<char>(c);
        if (c == -2) return;
        if (c == -1 && line.empty()) return raise_error(ErrorCode::input_past_end_of_file);
        if (!line.empty() && line.back() == 13) line.pop_back();
        return assign_bytes(destination, reinterpret_cast<const uint8_t*>(line.data()), line.size());
    }
    if (r->mode == file_mode_input) {
        // Checks that a line is there before reading: EOF already reached, the end of the file, or
        // a Ctrl-Z next all raise 62.
        int32_t first = r->eof_hit ? -1 : peek_byte(index);
        if (first == -2) return;
        if (first == -1 || first == 26) return raise_error(ErrorCode::input_past_end_of_file);
        return line_from_input(index, destination);
    }
    if (r->mode == file_mode_binary) {
        uint8_t first = 0;
        size_t got = 0;
        // A one-byte probe tells an empty remainder (62, with EOF set) from a line to read.
        if (!host_read(index, r->position, &first, 1, got)) return;
        if (got == 0) {
            record_at(index).eof_hit = 1;
            return raise_error(ErrorCode::input_past_end_of_file);
        }
        return line_from_binary(index, destination);
    }
    // Random and output files cannot be read a line at a time.
    raise_error(ErrorCode::bad_file_mode);
}

// ---------------------------------------------------------------- INPUT # readers

int32_t file_input_record(int32_t number) {
    if (error_pending()) return -1;
    int32_t index;
    FileRecord* r = checked_record(number, index);
    if (!r) return -1;
    // INPUT # reads only files opened for input, or serial ports; anything else raises 54, and
    // missing read access raises 75.
    if (r->is_screen || (!r->com_port && r->mode != file_mode_input)) {
        raise_error(ErrorCode::bad_file_mode);
        return -1;
    }
    if (!r->can_read) {
        raise_error(ErrorCode::path_file_access_error);
        return -1;
    }
    return index;
}

int32_t file_read_char(int32_t index) {
    FileRecord& r = record_at(index);
    if (r.com_port) return serial_byte(index);
    int32_t c;
    // An input file reads through the window. Other modes read one byte straight from the host at
    // the position.
    if (r.mode == file_mode_input) {
        if (r.eof_hit) return -1;
        c = peek_byte(index);
    } else {
        uint8_t byte = 0;
        size_t got = 0;
        if (!host_read(index, r.position, &byte, 1, got)) return -2;
        c = got ? byte : -1;
    }
    if (c < 0) return c;
    // A Ctrl-Z sets EOF and the position stays on it, so later reads keep returning -1.
    if (c == 26) {
        record_at(index).eof_hit = 1;
        return -1;
    }
    ++record_at(index).position;
    return c;
}

void file_unread_char(int32_t index) {
    FileRecord& r = record_at(index);
    if (r.com_port) {
        // A port keeps only its last byte, so at most one byte can be put back, and only after one
        // has been read.
        if (r.last_port_byte < 0 || r.port_byte_unread) return;
        r.port_byte_unread = true;
    }
    // The shared position steps back one byte, and never below 0.
    if (r.position > 0) --r.position;
    // The character put back comes again, and so does a Ctrl-Z after it.
    r.eof_hit = 0;
}

// ---------------------------------------------------------------- position and state

void file_seek(int32_t number, int64_t position) {
    if (error_pending()) return;
    int32_t index;
    FileRecord* r = checked_record(number, index);
    if (!r) return;
    // The screen raises 5 and a port raises 54. offset_of is called with the position marked as
    // given, so values below 1 raise 63.
    if (r->is_screen) return raise_error(ErrorCode::illegal_function_call);
    if (r->com_port) return raise_error(ErrorCode::bad_file_mode);
    int64_t offset;
    if (!offset_of(*r, position, true, offset)) return;
    // Buffered output is written out before the position moves. A failure leaves the position
    // where it was.
    if (!flush_record(index)) return;
    r = &record_at(index);
    // The read-ahead window needs no reset here: in_window tests the new position against it.
    r->position = offset;
    int64_t size = 0;
    // EOF is cleared only when the new offset lies inside the file. A seek to the end or beyond,
    // or a failed size query, leaves it as it was.
    if (platform_file_size(files_state.hosts[static_cast<size_t>(index)], size) == HostError::none && offset < size) {
        r->eof_hit = 0;
    }
}

int64_t file_seek_position(int32_t number) {
    if (error_pending()) return 0;
    int32_t index;
    FileRecord* r = checked_record(number, index);
    if (!r) return 0;
    if (r->is_screen) return 0;
    // Record numbers are 1-based: position 256 with record length 128 gives 3.
    if (r->mode == file_mode_random) return r->position / r->record_length + 1;
    return r->position + 1;
}

int64_t file_loc(int32_t number) {
    if (error_pending()) return 0;
    int32_t index;
    FileRecord* r = checked_disk_record(number, index);
    if (!r) return 0;
    // For a port, LOC is the count of bytes waiting to be read.
    if (r->com_port) return platform_serial_waiting(files_state.hosts[static_cast<size_t>(index)]);
    switch (r->mode) {
    // After a random GET or PUT the position sits on the next record boundary, so this gives the
    // record just used. For example, 256 / 128 gives 2. Sequential files count in 128-byte units.
    case file_mode_random: return r->position / r->record_length;
    case file_mode_binary: return r->position;
    default: return r->position / 128;
    }
}

int64_t file_lof(int32_t number) {
    if (error_pending()) return 0;
    int32_t index;
    FileRecord* r = checked_disk_record(number, index);
    if (!r) return 0;
    // Buffered output to the same host file is written first, so the size includes it.
    flush_writers_of(index);
    int64_t size = 0;
    HostError error = platform_file_size(files_state.hosts[static_cast<size_t>(index)], size);
    if (error != HostError::none) {
        raise_io_error(error);
        return 0;
    }
    return size;
}

int32_t file_eof(int32_t number) {
    if (error_pending()) return 0;
    int32_t index;
    FileRecord* r = checked_disk_record(number, index);
    if (!r) return 0;
    // A port is at its end when no bytes are waiting.
    if (r->com_port) return platform_serial_waiting(files_state.hosts[static_cast<size_t>(index)]) == 0 ? -1 : 0;
    if (r->eof_hit) return -1;
    if (r->mode != file_mode_input) return 0;
    // At the end of the file, or before a Ctrl-Z byte, which ends it as well.
    int32_t next = peek_byte(index);
    // A Ctrl-Z seen here sets EOF, so the reads after it stop as they would at the end of the
    // file.
    if (next == 26) record_at(index).eof_hit = 1;
    return next == -1 || next == 26 ? -1 : 0;
}

void file_lock(int32_t number, int64_t first, int64_t last, int32_t given) {
    if (error_pending()) return;
    int32_t index;
    FileRecord* r = lockable_record(number, index);
    if (!r) return;
    int64_t offset, length;
    if (!lock_range(*r, first, last, given, offset, length)) return;
    // A range overlapping one this file holds is refused, as another program's would be.
    for (const LockedRange& held : r->locks) {
        // The ranges are half open: [0, 128) and [128, 256) do not overlap, so neighbouring
        // records can be locked one at a time.
        if (offset < held.offset + held.length && held.offset < offset + length) {
            return raise_error(ErrorCode::permission_denied);
        }
    }
    // Buffered output is written out before the host lock is taken, and the range is recorded only
    // after the lock succeeds.
    if (!flush_record(index)) return;
    HostError error = platform_file_lock(files_state.hosts[static_cast<size_t>(index)], offset, length);
    if (error != HostError::none) return raise_io_error(error);
    record_at(index).locks.push_back(LockedRange{offset, length});
}

void file_unlock(int32_t number, int64_t first, int64_t last, int32_t given) {
    if (error_pending()) return;
    int32_t index;
    FileRecord* r = lockable_record(number, index);
    if (!r) return;
    int64_t offset, length;
    if (!lock_range(*r, first, last, given, offset, length)) return;
    auto held = std::find_if(r->locks.begin(), r->locks.end(),
                             [&](const LockedRange& l) { return l.offset == offset && l.length == length; });
    // Only a range locked before, exactly as it was locked, can be unlocked.
    if (held == r->locks.end()) return raise_error(ErrorCode::permission_denied);
    if (!flush_record(index)) return;
    HostError error = platform_file_unlock(files_state.hosts[static_cast<size_t>(index)], offset, length);
    if (error != HostError::none) return raise_io_error(error);
    // The record is fetched again after the host calls, and the range is searched for again in it
    // instead of reusing `held`.
    r = &record_at(index);
    r->locks.erase(std::find_if(r->locks.begin(), r->locks.end(),
                                [&](const LockedRange& l) { return l.offset == offset && l.length == length; }));
}

int64_t file_column(int32_t number) {
    int32_t index = file_index_of(number);
    // -1 when the number is not open, 0 for the screen. Otherwise the 1-based column that
    // file_print_bytes keeps.
    if (index < 0) return -1;
    const FileRecord& r = record_at(index);
    return r.is_screen ? 0 : r.column;
}
