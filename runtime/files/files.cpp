// The file table: numbers and records, OPEN and CLOSE, the buffers' flushing, and the
// host reads and writes every statement goes through.

#include "runtime/files/files.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/core/process.h"
#include "runtime/files/code_page_437.h"
#include "runtime/files/file_internal.h"
#include "runtime/platform/host.h"
#include "runtime/platform/time.h"
#include "runtime/screen/print_tabs.h"
#include "runtime/strings/basic_string.h"
#include "runtime/strings/string_store.h"

// Keeps every open file as a record in one global table, reached from a BASIC file number through
// a small vector map or, for large numbers, a hash table. OPEN takes a free record, works out
// reading, writing and truncation from the mode and access clause, opens the host file, screen or
// serial port, and only then binds the number; CLOSE flushes and gives the record back to the free
// list. Sequential writes collect in a per-record buffer that is flushed before any read of the
// same host file, matched by inode and device, and each host write empties other records'
// read-ahead windows on that file. files_reset prepares the table and files_connect installs the
// hooks other parts call back through, including the flush at process exit.
FilesState files_state;

namespace {

// ---------------------------------------------------------------- numbers and records

int32_t lookup(int32_t number) {
    FilesState& f = files_state;
    // Numbers below 1 are never bound, so they read as not open.
    if (number < 1) return -1;
    // A number inside the map's current size reads its slot, which is -1 when unbound; a larger
    // number falls through to the table, where an absent entry also gives -1.
    if (static_cast<size_t>(number) < f.number_map.size()) return f.number_map[static_cast<size_t>(number)];
    auto found = f.large_numbers.find(number);
    return found == f.large_numbers.end() ? -1 : found->second;
}

// Numbers up to this many live in the map, which grows to them; a program that uses a
// number in the millions keeps it in a small table instead of a map of millions.
constexpr int32_t mapped_numbers = 65536;

// Passing index -1 unbinds. Below mapped_numbers the map grows to number+1 slots filled with -1,
// so binding 100 on a 16-slot map leaves slots 16 to 99 unbound; at or above it, -1 erases the
// table entry instead of storing it.
void bind_number(int32_t number, int32_t index) {
    FilesState& f = files_state;
    if (number < mapped_numbers) {
        if (static_cast<size_t>(number) >= f.number_map.size()) f.number_map.resize(static_cast<size_t>(number) + 1, -1);
        f.number_map[static_cast<size_t>(number)] = index;
    } else if (index < 0) {
        f.large_numbers.erase(number);
    } else {
        f.large_numbers[number] = index;
    }
}

// A record cleared to its start values, with a new serial.
int32_t take_record() {
    FilesState& f = files_state;
    int32_t index;
    // Freed indexes are reused last in, first out; otherwise records and hosts grow together so
    // one index addresses both.
    if (!f.free_indexes.empty()) {
        index = f.free_indexes.back();
        f.free_indexes.pop_back();
    } else {
        index = static_cast<int32_t>(f.records.size());
        f.records.emplace_back();
        f.hosts.emplace_back();
    }
    f.records[static_cast<size_t>(index)] = FileRecord{};
    f.hosts[static_cast<size_t>(index)] = HostFile{};
    // The serial counter only restarts in files_reset, so a reused index gets a serial different
    // from its previous occupant's.
    f.records[static_cast<size_t>(index)].serial = f.next_serial++;
    return index;
}

void give_back_record(int32_t index) {
    FilesState& f = files_state;
    FileRecord& r = f.records[static_cast<size_t>(index)];
    // Only an open record is bound; a record given back after a failed OPEN never had its number
    // bound.
    if (r.is_open && r.file_number > 0) bind_number(r.file_number, -1);
    // Clearing the record below drops any buffered bytes, so callers flush before this.
    platform_file_close(f.hosts[static_cast<size_t>(index)]);
    // The bound strings keep their bindings; the serial no longer matches any record,
    // so the next LSET on one of them drops it.
    r = FileRecord{};
    f.hosts[static_cast<size_t>(index)] = HostFile{};
    f.free_indexes.push_back(index);
}

// Compares length first, then byte by byte through toupper, with each byte cast to unsigned char
// so bytes above 127 never reach toupper as negative values.
bool equal_ignoring_case(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

// Maps a host failure during OPEN to a BASIC error; any cause not listed becomes file not found.
ErrorCode open_error(HostError error) {
    switch (error) {
    case HostError::path_not_found: return ErrorCode::path_not_found;
    case HostError::access_denied:
    case HostError::sharing_violation:
    case HostError::lock_violation: return ErrorCode::permission_denied;
    case HostError::device_unavailable: return ErrorCode::device_unavailable;
    case HostError::bad_name: return ErrorCode::bad_file_name;
    default: return ErrorCode::file_not_found;
    }
}

// What one open of the host file asks for.
struct OpenPlan {
    bool read = false;
    bool write = false;
    bool truncate = false;
    bool fallback = false;  // random and binary without an access clause
    HostDisposition disposition = HostDisposition::open_or_create;
};

// The mode sets defaults: INPUT reads an existing file, OUTPUT writes and truncates, APPEND
// writes, random and binary ask for both with a fallback. An access clause replaces read and write
// and cancels the fallback but keeps truncate and disposition, so OUTPUT with ACCESS READ plans a
// read-only open that still truncates.
OpenPlan plan_for(int32_t mode, int32_t access) {
    OpenPlan p;
    switch (mode) {
    case file_mode_input:
        p.read = true;
        p.disposition = HostDisposition::open_existing;
        break;
    case file_mode_output:
        p.write = true;
        p.truncate = true;
        break;
    case file_mode_append:
        p.write = true;
        break;
    default:
        p.read = p.write = true;
        p.fallback = true;
        break;
    }
    if (access != file_access_none) {
        p.read = access == file_access_read_write || access == file_access_read;
        p.write = access == file_access_read_write || access == file_access_write;
        p.fallback = false;
    }
    return p;
}

// The host open of an ordinary file, with the fallbacks of random and binary files.
HostError open_host_file(int32_t index, const std::string& path, const OpenPlan& plan) {
    // The record's lock flags, set by file_open before this call, become the deny flags of the
    // host request.
    FilesState& f = files_state;
    FileRecord& r = f.records[static_cast<size_t>(index)];
    HostOpenRequest request;
    request.read = plan.read;
    request.write = plan.write;
    request.disposition = plan.disposition;
    request.deny_read = r.lock_read;
    request.deny_write = r.lock_write;
    HostFile& host = f.hosts[static_cast<size_t>(index)];
    HostError error = platform_file_open(path, request, host);
    // With the fallback, a failed read-write open is retried read only and then write only;
    // can_read and can_write record which request finally succeeded.
    if (error != HostError::none && plan.fallback) {
        request.write = false;
        error = platform_file_open(path, request, host);
        if (error != HostError::none) {
            request.read = false;
            request.write = true;
            error = platform_file_open(path, request, host);
        }
    }
    if (error != HostError::none) return error;
    r.can_read = request.read;
    r.can_write = request.write;
    // Truncation is done after the open rather than through the disposition, and skipped when the
    // file is already empty; a failed truncate closes the handle and its error makes OPEN fail.
    if (plan.truncate) {
        int64_t size = 0;
        platform_file_size(host, size);
        if (size > 0) error = platform_file_truncate(host, 0);
        if (error != HostError::none) platform_file_close(host);
    }
    return error;
}

// The last flush of the process, wherever it ends.
void flush_at_exit() { flush_all_files(); }

// Adapts file_column to the hook the PRINT tab code calls.
int64_t tab_file_column(int32_t number) { return file_column(number); }

}  // namespace

// ---------------------------------------------------------------- shared with the other parts

int32_t file_index_of(int32_t number) { return lookup(number); }

// On an unbound number this raises bad file name or number and returns null; index receives the
// lookup result either way.
FileRecord* checked_record(int32_t number, int32_t& index) {
    index = lookup(number);
    if (index < 0) {
        raise_error(ErrorCode::bad_file_name_or_number);
        return nullptr;
    }
    return &files_state.records[static_cast<size_t>(index)];
}

// Screen records are refused with illegal function call, for statements that need a disk file.
FileRecord* checked_disk_record(int32_t number, int32_t& index) {
    FileRecord* r = checked_record(number, index);
    if (r && r->is_screen) {
        raise_error(ErrorCode::illegal_function_call);
        return nullptr;
    }
    return r;
}

// Maps failures after OPEN; any cause not listed becomes a path/file access error.
ErrorCode io_error(HostError error) {
    switch (error) {
    case HostError::access_denied:
    case HostError::sharing_violation:
    case HostError::lock_violation:
    case HostError::not_locked: return ErrorCode::permission_denied;
    case HostError::timed_out: return ErrorCode::device_timeout;
    default: return ErrorCode::path_file_access_error;
    }
}

void raise_io_error(HostError error) { raise_error(io_error(error)); }

// The buffer holds the n bytes ending at r.position: with position 150 and fill 50 it writes bytes
// 100 to 149. The state is cleared before the write, so a failed write is not retried later; false
// comes only from host_write, which has already raised the error.
bool flush_record(int32_t index) {
    FilesState& f = files_state;
    FileRecord& r = f.records[static_cast<size_t>(index)];
    if (!r.io_dirty) return true;
    size_t n = r.io_fill;
    r.io_dirty = false;
    r.io_fill = 0;
    r.io_start = r.position;
    return n == 0 || host_write(index, r.position - static_cast<int64_t>(n), r.io.data(), n);
}

// Flushes every dirty record on the same host file, this one included, so a read sees bytes other
// file numbers still hold in memory.
void flush_writers_of(int32_t index) {
    FilesState& f = files_state;
    const HostFile& mine = f.hosts[static_cast<size_t>(index)];
    for (size_t i = 0; i < f.records.size(); ++i) {
        const FileRecord& other = f.records[i];
        if (!other.io_dirty) continue;
        const HostFile& host = f.hosts[i];
        if (static_cast<int32_t>(i) == index || (host.inode == mine.inode && host.device == mine.device)) {
            flush_record(static_cast<int32_t>(i));
        }
    }
}

// got is zeroed first and may end below n at the end of the file; the lock test covers offset to
// offset+n for reading.
bool host_read(int32_t index, int64_t offset, void* data, size_t n, size_t& got) {
    FilesState& f = files_state;
    got = 0;
    flush_writers_of(index);
    const HostFile& host = f.hosts[static_cast<size_t>(index)];
    if (platform_file_range_locked(host, offset, static_cast<int64_t>(n), false)) {
        raise_error(ErrorCode::permission_denied);
        return false;
    }
    HostError error = platform_file_read_at(host, offset, data, n, got);
    if (error != HostError::none) {
        raise_io_error(error);
        return false;
    }
    return true;
}

// The loop below runs even when the write failed, since a partial write may already have changed
// the file.
bool host_write(int32_t index, int64_t offset, const void* data, size_t n) {
    FilesState& f = files_state;
    const HostFile& host = f.hosts[static_cast<size_t>(index)];
    if (platform_file_range_locked(host, offset, static_cast<int64_t>(n), true)) {
        raise_error(ErrorCode::permission_denied);
        return false;
    }
    HostError error = platform_file_write_at(host, offset, data, n);
    // Read-ahead windows over the same file may hold the old bytes now.
    for (size_t i = 0; i < f.records.size(); ++i) {
        FileRecord& other = f.records[i];
        // Dirty buffers are skipped because they hold bytes still to be written, not a copy of the
        // file.
        if (other.io_dirty || other.io_fill == 0 || static_cast<int32_t>(i) == index) continue;
        if (f.hosts[i].inode == host.inode && f.hosts[i].device == host.device) other.io_fill = 0;
    }
    if (error != HostError::none) {
        raise_io_error(error);
        return false;
    }
    return true;
}

bool sequential_write(int32_t index, const uint8_t* data, size_t n) {
    FilesState& f = files_state;
    FileRecord& r = f.records[static_cast<size_t>(index)];
    // Serial ports write straight through with the port's cs_ms timeout and serial_wait as the
    // poll; position then counts bytes sent.
    if (r.com_port) {
        HostError error =
            platform_serial_write(f.hosts[static_cast<size_t>(index)], data, n, r.serial_options.cs_ms, serial_wait);
        if (error != HostError::none) {
            raise_io_error(error);
            return false;
        }
        r.position += static_cast<int64_t>(n);
        return true;
    }
    // The buffer takes its size when it is empty (tests make it small).
    if (r.io.size() != f.buffer_size && r.io_fill == 0) r.io.resize(f.buffer_size);
    // Bytes that do not fit flush the buffer first. With a buffer of 8 holding 5, n = 4 flushes
    // the 5 and buffers the 4; n = 10 flushes the 5 and writes the 10 directly.
    if (r.io_fill + n > r.io.size()) {
        if (!flush_record(index)) return false;
        if (n >= r.io.size()) {
            // A long text goes straight to the file.
            if (!host_write(index, r.position, data, n)) return false;
            r.position += static_cast<int64_t>(n);
            r.io_start = r.position;
            return true;
        }
    }
    // io_start marks where the buffered run begins on the file.
    if (!r.io_dirty) {
        r.io_dirty = true;
        r.io_start = r.position;
    }
    std::memcpy(r.io.data() + r.io_fill, data, n);
    r.io_fill += n;
    r.position += static_cast<int64_t>(n);
    return true;
}

// Gives wait_check a turn and tells a waiting serial write to stop once an exit has been
// requested.
bool serial_wait() {
    wait_check(0);
    return runtime_flags.exit_requested.load(std::memory_order_relaxed) == 0;
}

// ---------------------------------------------------------------- state

void files_reset() {
    FilesState& f = files_state;
    for (size_t i = 0; i < f.records.size(); ++i) {
        if (f.records[i].is_open && !f.records[i].is_screen) platform_file_close(f.hosts[i]);
    }
    f.number_map.assign(16, -1);
    f.large_numbers.clear();
    f.records.clear();
    f.hosts.clear();
    f.free_indexes.clear();
    f.next_serial = 0;
    f.buffer_size = 65536;
    f.field_index = -1;
    f.field_offset = 0;
}

// Installs the string-field, tab-column and exit-flush hooks; until this runs those parts cannot
// reach the file table.
void files_connect() {
    string_field_hooks.unbind = field_unbind_string;
    string_field_hooks.written = field_write_through;
    print_tabs.file_column = tab_file_column;
    platform_set_exit_flush(flush_at_exit);
}

// ---------------------------------------------------------------- OPEN

void file_open(const BasicString* name, int32_t mode, int32_t access, int32_t lock, int32_t number,
               int64_t record_length, bool length_given) {
    if (error_pending()) return;
    // A length of -1 stands for no length clause; any other value below 1 is illegal.
    if (length_given && record_length == -1) length_given = false;
    if (length_given && record_length < 1) return raise_error(ErrorCode::illegal_function_call);
    // Mode must lie from random to append, access 0 to 3 and lock 0 to 4.
    if (mode < file_mode_random || mode > file_mode_append || access < 0 || access > 3 || lock < 0 || lock > 4) {
        return raise_error(ErrorCode::illegal_function_call);
    }
    if (number < 1) return raise_error(ErrorCode::bad_file_name_or_number);
    // A number already bound fails before any record is taken.
    if (lookup(number) >= 0) return raise_error(ErrorCode::file_already_open);

    FilesState& f = files_state;
    OpenPlan plan = plan_for(mode, access);
    // Names reach the host as every other host service passes them: code page 437 in
    // UTF-8, "\" as "/".
    std::string path = host_path(name);
    // The record is taken before the host open because open_host_file reads the lock flags from
    // it.
    int32_t index = take_record();
    {
        FileRecord& r = f.records[static_cast<size_t>(index)];
        r.lock_read = lock == file_lock_read_write || lock == file_lock_read;
        r.lock_write = lock == file_lock_read_write || lock == file_lock_write;
    }

    bool opened;
    // SCRN:, matched without regard to case, opens no host file; a serial name passes the text
    // after its first three characters to serial_open.
    if (equal_ignoring_case(path, "SCRN:")) {
        FileRecord& r = f.records[static_cast<size_t>(index)];
        r.is_screen = 1;
        r.can_read = plan.read;
        r.can_write = plan.write;
        opened = true;
    } else if (is_serial_name(path)) {
        opened = serial_open(index, path.substr(3));
        if (opened) {
            FileRecord& r = f.records[static_cast<size_t>(index)];
            r.can_read = plan.read;
            r.can_write = plan.write;
        }
    } else {
        HostError error = open_host_file(index, path, plan);
        opened = error == HostError::none;
        if (!opened) raise_error(open_error(error));
    }
    // A failed open returns the record; its number was never bound.
    if (!opened) {
        give_back_record(index);
        return;
    }

    FileRecord& r = f.records[static_cast<size_t>(index)];
    r.is_open = 1;
    r.file_number = number;
    bind_number(number, index);
    // APPEND is kept as output mode; only its starting position, set at the file's size below,
    // differs.
    r.mode = static_cast<uint8_t>(mode == file_mode_append ? file_mode_output : mode);
    r.column = 1;
    if (mode == file_mode_random) {
        // calloc gives a zeroed record buffer; when it fails, the number is already bound, so
        // file_close finds the record and gives it back.
        r.record_length = length_given ? record_length : default_record_length;
        // A record buffer the memory cannot hold is a bad record length, not a crash.
        r.record_buffer.reset(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(r.record_length), 1)));
        if (!r.record_buffer) {
            file_close(number, true);
            return raise_error(ErrorCode::bad_record_length);
        }
    }
    // Screen and serial records keep position 0 and read no size.
    if (r.is_screen || r.com_port) return;
    const HostFile& host = f.hosts[static_cast<size_t>(index)];
    if (mode == file_mode_append) {
        int64_t size = 0;
        platform_file_size(host, size);
        r.position = size;
    } else if (mode == file_mode_input) {
        uint8_t first = 0;
        size_t got = 0;
        // An INPUT file whose first byte is 26 starts with eof_hit set.
        if (platform_file_read_at(host, 0, &first, 1, got) == HostError::none && got == 1 && first == 26) r.eof_hit = 1;
        r.position = 0;
    }
}

void file_open_letter(const BasicString* mode, int32_t number, const BasicString* name, int64_t record_length,
                      bool length_given) {
    // The mode letter is the first character of the string, taken without regard to case; a null
    // or empty string or any other letter is a bad file mode. No access or lock clause is passed.
    if (error_pending()) return;
    int32_t code = 0;
    if (mode && mode->length > 0) {
        switch (std::toupper(mode->chars[0])) {
        case 'R': code = file_mode_random; break;
        case 'B': code = file_mode_binary; break;
        case 'I': code = file_mode_input; break;
        case 'O': code = file_mode_output; break;
        case 'A': code = file_mode_append; break;
        default: break;
        }
    }
    if (!code) return raise_error(ErrorCode::bad_file_mode);
    file_open(name, code, file_access_none, file_lock_none, number, record_length, length_given);
}

// ---------------------------------------------------------------- CLOSE

namespace {

// Closes every open file. A failure to write what was buffered is a run-time error of
// the CLOSE statement; at END and after the program has ended no statement can report
// it any more, so it is shown in a box of its own.
void close_every_file(bool report_in_box) {
    // With report_in_box, any pending error is set aside so a flush failure can be caught alone,
    // then the earlier error is restored; check_pending is cleared when there was none, so the
    // failure is only shown in the box.
    FilesState& f = files_state;
    for (size_t i = 0; i < f.records.size(); ++i) {
        if (!f.records[i].is_open) continue;
        int32_t saved = 0;
        if (report_in_box) saved = runtime_flags.pending_error.exchange(0);
        bool written = flush_record(static_cast<int32_t>(i));
        if (report_in_box) {
            int32_t failure = runtime_flags.pending_error.exchange(saved);
            if (!saved) runtime_flags.check_pending.store(0);
            if (!written && failure) {
                std::string text = "File #" + std::to_string(f.records[i].file_number) +
                                   " could not be written to the end: " + error_message(failure);
                alert(text.c_str());
            }
        }
        give_back_record(static_cast<int32_t>(i));
    }
}

}  // namespace

void file_close(int32_t number, bool number_given) {
    // Without a number every file is closed and a flush failure is raised as this statement's
    // error; an unbound number does nothing. The record is given back even when its flush fails.
    if (error_pending()) return;
    if (!number_given) return close_every_file(false);
    int32_t index = lookup(number);
    if (index < 0) return;
    flush_record(index);
    give_back_record(index);
}

// Used at END and after the program has ended, so flush failures go to a box.
void close_all_files() { close_every_file(true); }

void flush_all_files() {
    FilesState& f = files_state;
    for (size_t i = 0; i < f.records.size(); ++i) {
        FileRecord& r = f.records[i];
        // Records with nothing buffered are skipped; the buffer state is cleared whether or not
        // the write succeeds.
        if (!r.io_dirty || r.io_fill == 0) continue;
        // The last write before the process ends: no run-time error can be reported any
        // more, and no lock test is made. The process may be ending from any thread (a
        // critical error, a lost display), where no box can be relied on: a failure is
        // told on standard error.
        HostError error =
            platform_file_write_at(f.hosts[i], r.position - static_cast<int64_t>(r.io_fill), r.io.data(), r.io_fill);
        if (error != HostError::none) {
            std::fprintf(stderr, "File #%d could not be written to the end: %s\n", r.file_number,
                         error_message(error_number(io_error(error))));
        }
        r.io_dirty = false;
        r.io_fill = 0;
    }
}

// Scans up from 1 and returns the lowest unbound number.
int32_t file_free_number() {
    for (int32_t number = 1;; ++number) {
        if (lookup(number) < 0) return number;
    }
}
