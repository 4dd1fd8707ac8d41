#pragma once
// File services: host files opened with an access and a sharing wish, positioned reads
// and writes, byte-range locks that other processes of this runtime respect, serial
// ports, deleting files by pattern. Every failure comes back as a HostError taken from
// the real errno, for the file layer to turn into its run-time errors.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// True when something (a file, a folder, ...) exists under the path.
bool platform_file_exists(const std::string& path);

// What a path names, links followed.
enum class PathKind {
    none,    // nothing, or it cannot be looked at
    file,    // anything that is not a folder
    folder,
};
PathKind platform_path_kind(const std::string& path);
// What went wrong, by kind.
enum class HostError : int32_t {
    none = 0,
    file_not_found,     // the name does not exist (its folder does)
    path_not_found,     // a folder on the way does not exist or is no folder
    access_denied,      // permissions, a read-only file system, a folder opened as a file
    sharing_violation,  // another open of the file denies what was asked
    lock_violation,     // the range is locked by another open of the file
    not_locked,         // an unlock of a range that was not locked
    device_unavailable, // no such device, or the device is not ready
    no_space,           // the file system or the quota is full
    timed_out,          // a serial port did not take or give the bytes in time
    bad_name,           // the name cannot be a file name (empty, too long)
    other,
};

// The errno of a failed call as a HostError.
HostError host_error_from_errno(int error);

// An open host file. `seekable` files are read and written at explicit offsets; the
// others (terminals, pipes, character devices) in order.
struct HostFile {
    int fd = -1;
    bool seekable = false;
    bool regular = false;
    bool shares = false;  // takes part in the sharing check (regular files)
    uint64_t device = 0;  // which file it is: two opens of one file have the same pair
    uint64_t inode = 0;
};

// How a file is to be opened.
enum class HostDisposition : int32_t {
    open_existing,   // fail when the file does not exist
    open_or_create,  // make it when it does not exist
};

struct HostOpenRequest {
    bool read = false;
    bool write = false;
    HostDisposition disposition = HostDisposition::open_or_create;
    bool deny_read = false;   // no other open of the file may read while this one is open
    bool deny_write = false;  // no other open of the file may write while this one is open
};

// Opens a file. The sharing wish is checked against every other open of the file in any
// process of this runtime, both ways (an open that wants to read fails while another
// denies reading, and an open that denies writing fails while another writes), as one
// step under a short whole-file lock. A request of neither read nor write is refused.
HostError platform_file_open(const std::string& path, const HostOpenRequest& request, HostFile& out);
// Closes the file; its locks and sharing marks go with it.
void platform_file_close(HostFile& file);

// Reads up to n bytes at `offset` (in order for files that are not seekable); `got` is
// what arrived, less than n only at the end of the file.
HostError platform_file_read_at(const HostFile& file, int64_t offset, void* data, size_t n, size_t& got);
// Writes all n bytes at `offset` (in order, or at the end for an append open).
HostError platform_file_write_at(const HostFile& file, int64_t offset, const void* data, size_t n);
// The size in bytes (0 for devices).
HostError platform_file_size(const HostFile& file, int64_t& size);
// Cuts the file to `size` bytes: a write of every byte from there on, so it fails
// (lock_violation, the file untouched) while another open holds a lock on one of them.
// The bytes cut are unlocked for this open afterwards: call it on an open that holds no
// lock of its own there.
HostError platform_file_truncate(const HostFile& file, int64_t size);

// Byte ranges that programs lock stay below this offset; the sharing marks live above
// it, so that a lock of the whole file never meets them.
constexpr int64_t host_lock_limit = int64_t{1} << 62;

// Locks a byte range for this open of the file alone: another open (in this process or
// another) cannot lock any byte of it, nor read or write it through this runtime.
// Fails at once (lock_violation) when another open holds a lock on the range.
HostError platform_file_lock(const HostFile& file, int64_t offset, int64_t length);
HostError platform_file_unlock(const HostFile& file, int64_t offset, int64_t length);
// True when another open of the file holds a lock on some byte of the range that keeps
// this one from reading it (`for_write` false) or writing it.
bool platform_file_range_locked(const HostFile& file, int64_t offset, int64_t length, bool for_write);

// ---------------------------------------------------------------- serial ports

// The settings of a serial port. Parity: 'N' none, 'E' even, 'O' odd, 'S' space,
// 'M' mark; check_parity marks received bytes with a parity error.
struct SerialSettings {
    int32_t speed = 300;
    char parity = 'E';
    bool check_parity = false;
    int32_t data_bits = 7;
    int32_t stop_bits_x2 = 2;  // twice the stop bits: 2, 3 (1.5) or 4
    bool suppress_rts = false;
    bool carrier_detect = false;  // reads end when the carrier drops (CD given and not 0)
};

// The host's device for port n (COMn): $VARNOOS_COMn when the user names one there,
// else /dev/ttyS(n - 1).
std::string platform_serial_device(int32_t port);
// Opens a serial device for reading and writing with the settings: raw bytes, no echo,
// no flow control, speed, parity, data and stop bits.
HostError platform_serial_open(const std::string& device, const SerialSettings& settings, HostFile& out);
// Bytes waiting to be read.
int64_t platform_serial_waiting(const HostFile& file);
// Reads up to n bytes, waiting at most timeout_ms in all (0: only what is there now);
// `wait` runs between waits and may end them by returning false.
HostError platform_serial_read(const HostFile& file, void* data, size_t n, int32_t timeout_ms, size_t& got,
                               bool (*wait)());
// Writes all n bytes, waiting at most timeout_ms in all for the port to take them
// (0: as long as it takes); timed_out when it did not.
HostError platform_serial_write(const HostFile& file, const void* data, size_t n, int32_t timeout_ms,
                                bool (*wait)());

// ---------------------------------------------------------------- deleting

// The files (not folders) of a folder whose names match a pattern with the wildcards
// '*' and '?'; the folder ("" for the current one) is searched as it stands.
HostError platform_match_files(const std::string& folder, const std::string& pattern,
                               std::vector<std::string>& names);
HostError platform_delete_file(const std::string& path);
