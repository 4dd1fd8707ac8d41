// File services on Linux: open(2) and positioned reads and writes, open-file-description
// record locks (fcntl F_OFD_*) for the LOCK statement and for the sharing marks, flock(2)
// around the sharing check, termios for serial ports.

#include "runtime/platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

bool platform_file_exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

PathKind platform_path_kind(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return PathKind::none;
    return S_ISDIR(info.st_mode) ? PathKind::folder : PathKind::file;
}

HostError host_error_from_errno(int error) {
    switch (error) {
    case 0:
        return HostError::none;
    case ENOENT:
        return HostError::file_not_found;
    case ENOTDIR:
        return HostError::path_not_found;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EISDIR:
        return HostError::access_denied;
    case EAGAIN:
    case EDEADLK:
        return HostError::lock_violation;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case ENOTTY:
        return HostError::device_unavailable;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return HostError::no_space;
    case ENAMETOOLONG:
    case EILSEQ:
        return HostError::bad_name;
    default:
        return HostError::other;
    }
}

namespace {

// ---------------------------------------------------------------- sharing marks
//
// Every open of a regular file leaves marks in four regions above host_lock_limit: one
// byte in the "reads" region when it reads, in the "writes" region when it writes, in
// "denies reading" and "denies writing" when its sharing wish says so. Each mark is a
// byte of its own, so that marks never conflict with each other; an open only probes the
// regions for any mark of another open. The probe and the marking run under flock(2) on
// the file, so two processes opening at once cannot both pass the check.

constexpr int64_t mark_region_size = int64_t{1} << 24;
enum MarkRegion : int64_t { region_reads = 0, region_writes = 1, region_denies_reading = 2, region_denies_writing = 3 };

int64_t region_start(MarkRegion region) { return host_lock_limit + region * mark_region_size; }

// The lock another open holds on some byte of [offset, offset + length), probing as a
// lock of `type` would conflict; false when none (or when the file system has no locks).
bool find_conflict(int fd, int64_t offset, int64_t length, short type, struct flock& found) {
    found = {};
    found.l_type = type;
    found.l_whence = SEEK_SET;
    found.l_start = offset;
    found.l_len = length;
    if (fcntl(fd, F_OFD_GETLK, &found) != 0) return false;
    return found.l_type != F_UNLCK;
}

// The lock this open holds: exclusive (a write lock, which needs a writable descriptor)
// unless it can only read.
short lock_type_for(int fd) {
    int flags = fcntl(fd, F_GETFL);
    return (flags & O_ACCMODE) == O_RDONLY ? F_RDLCK : F_WRLCK;
}

bool set_lock(int fd, short type, int64_t offset, int64_t length) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = offset;
    lock.l_len = length;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool region_marked(int fd, MarkRegion region) {
    struct flock found;
    return find_conflict(fd, region_start(region), mark_region_size, F_WRLCK, found);
}

// Puts this open's mark on the first free byte of the region.
bool mark(int fd, MarkRegion region) {
    int64_t byte = region_start(region), end = byte + mark_region_size;
    short type = lock_type_for(fd);
    while (byte < end) {
        struct flock found;
        if (!find_conflict(fd, byte, 1, F_WRLCK, found)) return set_lock(fd, type, byte, 1);
        byte = found.l_len == 0 ? end : found.l_start + found.l_len;
    }
    return false;
}

// The sharing check and the marks of a new open.
HostError share(int fd, const HostOpenRequest& request) {
    while (flock(fd, LOCK_EX) != 0) {
        // A file system without locks has no sharing to check.
        if (errno != EINTR) return HostError::none;
    }
    HostError result = HostError::none;
    if ((request.read && region_marked(fd, region_denies_reading)) ||
        (request.write && region_marked(fd, region_denies_writing)) ||
        (request.deny_read && region_marked(fd, region_reads)) ||
        (request.deny_write && region_marked(fd, region_writes))) {
        result = HostError::sharing_violation;
    } else {
        if (request.read) mark(fd, region_reads);
        if (request.write) mark(fd, region_writes);
        if (request.deny_read) mark(fd, region_denies_reading);
        if (request.deny_write) mark(fd, region_denies_writing);
    }
    flock(fd, LOCK_UN);
    return result;
}

// ENOENT means a missing file when the folder it names exists, else a missing path.
HostError missing(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return HostError::file_not_found;
    std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    struct stat info {};
    if (stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return HostError::file_not_found;
    return HostError::path_not_found;
}

HostError open_error(const std::string& path, int error) {
    return error == ENOENT ? missing(path) : host_error_from_errno(error);
}

}  // namespace

HostError platform_file_open(const std::string& path, const HostOpenRequest& request, HostFile& out) {
    out = HostFile{};
    if (!request.read && !request.write) return HostError::access_denied;
    if (path.empty()) return HostError::path_not_found;
    int flags = O_CLOEXEC | O_NOCTTY;
    flags |= request.read && request.write ? O_RDWR : request.read ? O_RDONLY : O_WRONLY;
    if (request.disposition == HostDisposition::open_or_create) flags |= O_CREAT;
    int fd;
    do {
        fd = open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return open_error(path, errno);

    struct stat info {};
    if (fstat(fd, &info) != 0) {
        int error = errno;
        close(fd);
        return host_error_from_errno(error);
    }
    // A folder is not a file, even where the system lets it be opened for reading.
    if (S_ISDIR(info.st_mode)) {
        close(fd);
        return HostError::access_denied;
    }
    out.fd = fd;
    out.regular = S_ISREG(info.st_mode);
    out.seekable = out.regular || S_ISBLK(info.st_mode);
    out.shares = out.regular;
    out.device = info.st_dev;
    out.inode = info.st_ino;
    if (out.shares) {
        HostError shared = share(fd, request);
        if (shared != HostError::none) {
            close(fd);
            out = HostFile{};
            return shared;
        }
    }
    return HostError::none;
}

void platform_file_close(HostFile& file) {
    if (file.fd >= 0) close(file.fd);
    file = HostFile{};
}

HostError platform_file_read_at(const HostFile& file, int64_t offset, void* data, size_t n, size_t& got) {
    got = 0;
    auto* bytes = static_cast<uint8_t*>(data);
    while (got < n) {
        ssize_t r = file.seekable ? pread(file.fd, bytes + got, n - got, offset + static_cast<int64_t>(got))
                                  : read(file.fd, bytes + got, n - got);
        if (r < 0) {
            if (errno == EINTR) continue;
            return host_error_from_errno(errno);
        }
        if (r == 0) break;
        got += static_cast<size_t>(r);
        // A terminal or pipe hands over what it has; the rest is not yet there.
        if (!file.seekable) break;
    }
    return HostError::none;
}

HostError platform_file_write_at(const HostFile& file, int64_t offset, const void* data, size_t n) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < n) {
        ssize_t w = file.seekable ? pwrite(file.fd, bytes + done, n - done, offset + static_cast<int64_t>(done))
                                  : write(file.fd, bytes + done, n - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            return host_error_from_errno(errno);
        }
        if (w == 0) return HostError::no_space;
        done += static_cast<size_t>(w);
    }
    return HostError::none;
}

HostError platform_file_size(const HostFile& file, int64_t& size) {
    struct stat info {};
    if (fstat(file.fd, &info) != 0) return host_error_from_errno(errno);
    size = file.regular ? static_cast<int64_t>(info.st_size) : 0;
    if (S_ISBLK(info.st_mode)) {
        off_t end = lseek(file.fd, 0, SEEK_END);
        if (end >= 0) size = end;
    }
    return HostError::none;
}

HostError platform_file_truncate(const HostFile& file, int64_t size) {
    if (!file.regular) return HostError::none;
    // Cutting the file writes every byte from `size` on: this open locks them for the
    // moment of the cut, which fails while another open holds a lock on any of them and
    // keeps any other from taking one meanwhile.
    int64_t old_size = 0;
    bool guarded = false;
    if (file.shares && platform_file_size(file, old_size) == HostError::none && old_size > size) {
        if (!set_lock(file.fd, lock_type_for(file.fd), size, old_size - size)) {
            if (errno == EAGAIN || errno == EACCES) return HostError::lock_violation;
        } else {
            guarded = true;
        }
    }
    HostError result = HostError::none;
    while (ftruncate(file.fd, size) != 0) {
        if (errno == EINTR) continue;
        result = host_error_from_errno(errno);
        break;
    }
    if (guarded) set_lock(file.fd, F_UNLCK, size, old_size - size);
    return result;
}

HostError platform_file_lock(const HostFile& file, int64_t offset, int64_t length) {
    if (!file.shares || length <= 0) return HostError::none;
    if (set_lock(file.fd, lock_type_for(file.fd), offset, length)) return HostError::none;
    if (errno == EAGAIN || errno == EACCES) return HostError::lock_violation;
    return host_error_from_errno(errno);
}

HostError platform_file_unlock(const HostFile& file, int64_t offset, int64_t length) {
    if (!file.shares || length <= 0) return HostError::none;
    if (set_lock(file.fd, F_UNLCK, offset, length)) return HostError::none;
    return host_error_from_errno(errno);
}

bool platform_file_range_locked(const HostFile& file, int64_t offset, int64_t length, bool for_write) {
    if (!file.shares || length <= 0 || offset >= host_lock_limit) return false;
    if (length > host_lock_limit - offset) length = host_lock_limit - offset;
    struct flock found;
    return find_conflict(file.fd, offset, length, for_write ? F_WRLCK : F_RDLCK, found);
}

// ---------------------------------------------------------------- serial ports

namespace {

struct SpeedCode {
    int32_t speed;
    speed_t code;
};

// The speeds termios knows by name.
constexpr SpeedCode speed_codes[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
};
static_assert(std::size(speed_codes) == 28, "termios speeds");

bool speed_code(int32_t speed, speed_t& code) {
    for (const SpeedCode& s : speed_codes) {
        if (s.speed == speed) {
            code = s.code;
            return true;
        }
    }
    return false;
}

int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Waits up to `ms` for the descriptor to become readable or writable.
void wait_for(int fd, short events, int64_t ms) {
    struct pollfd p {};
    p.fd = fd;
    p.events = events;
    poll(&p, 1, static_cast<int>(ms));
}

}  // namespace

std::string platform_serial_device(int32_t port) {
    std::string variable = "VARNOOS_COM" + std::to_string(port);
    const char* named = std::getenv(variable.c_str());
    if (named && *named) return named;
    return "/dev/ttyS" + std::to_string(port - 1);
}

HostError platform_serial_open(const std::string& device, const SerialSettings& settings, HostFile& out) {
    out = HostFile{};
    speed_t speed;
    if (!speed_code(settings.speed, speed)) return HostError::device_unavailable;
    int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return open_error(device, errno);
    struct termios t {};
    if (!isatty(fd) || tcgetattr(fd, &t) != 0) {
        close(fd);
        return HostError::device_unavailable;
    }
    cfmakeraw(&t);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CLOCAL);
    t.c_cflag |= CREAD;
    if (!settings.carrier_detect) t.c_cflag |= CLOCAL;
    static constexpr tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    t.c_cflag |= sizes[std::min(std::max(settings.data_bits, 5), 8) - 5];
    switch (settings.parity) {
    case 'E': t.c_cflag |= PARENB; break;
    case 'O': t.c_cflag |= PARENB | PARODD; break;
    case 'S': t.c_cflag |= PARENB | CMSPAR; break;
    case 'M': t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    default: break;
    }
    if (settings.check_parity) t.c_iflag |= INPCK;
    // Termios has one and two stop bits; two stands for 1.5 too, as the line hardware does
    // with five data bits.
    if (settings.stop_bits_x2 > 2) t.c_cflag |= CSTOPB;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (cfsetispeed(&t, speed) != 0 || cfsetospeed(&t, speed) != 0 || tcsetattr(fd, TCSANOW, &t) != 0) {
        close(fd);
        return HostError::device_unavailable;
    }
    if (settings.suppress_rts) {
        int rts = TIOCM_RTS;
        ioctl(fd, TIOCMBIC, &rts);
    }
    out.fd = fd;
    return HostError::none;
}

int64_t platform_serial_waiting(const HostFile& file) {
    int waiting = 0;
    if (ioctl(file.fd, FIONREAD, &waiting) != 0) return 0;
    return waiting;
}

HostError platform_serial_read(const HostFile& file, void* data, size_t n, int32_t timeout_ms, size_t& got,
                               bool (*wait)()) {
    got = 0;
    auto* bytes = static_cast<uint8_t*>(data);
    int64_t end = now_ms() + timeout_ms;
    while (got < n) {
        ssize_t r = read(file.fd, bytes + got, n - got);
        if (r > 0) {
            got += static_cast<size_t>(r);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        // EIO: the other end hung up; nothing more will come.
        if (r < 0 && errno != EAGAIN) return errno == EIO ? HostError::none : host_error_from_errno(errno);
        int64_t left = end - now_ms();
        if (left <= 0) break;
        wait_for(file.fd, POLLIN, std::min<int64_t>(left, 10));
        if (wait && !wait()) break;
    }
    return HostError::none;
}

HostError platform_serial_write(const HostFile& file, const void* data, size_t n, int32_t timeout_ms,
                                bool (*wait)()) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    int64_t end = now_ms() + timeout_ms;
    while (done < n) {
        ssize_t w = write(file.fd, bytes + done, n - done);
        if (w > 0) {
            done += static_cast<size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno != EAGAIN) return host_error_from_errno(errno);
        int64_t left = timeout_ms > 0 ? end - now_ms() : 10;
        if (left <= 0) return HostError::timed_out;
        wait_for(file.fd, POLLOUT, std::min<int64_t>(left, 10));
        if (wait && !wait()) return HostError::timed_out;
    }
    return HostError::none;
}

// ---------------------------------------------------------------- deleting

namespace {

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// '*' any run of characters, '?' any one character, everything else itself. Names and
// patterns are UTF-8: a '?' takes a whole character, however many bytes it has.
bool wildcard_match(const char* pattern, const char* name) {
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?') {
            ++pattern;
            ++name;
            while (is_continuation_byte(*name)) ++name;
        } else if (*pattern == *name) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == 0;
}

}  // namespace

HostError platform_match_files(const std::string& folder, const std::string& pattern,
                               std::vector<std::string>& names) {
    names.clear();
    std::string where = folder.empty() ? "." : folder;
    DIR* dir = opendir(where.c_str());
    if (!dir) return open_error(where, errno);
    while (struct dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == ".." || !wildcard_match(pattern.c_str(), name.c_str())) continue;
        struct stat info {};
        if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(info.st_mode)) continue;
        names.push_back(name);
    }
    closedir(dir);
    return HostError::none;
}

HostError platform_delete_file(const std::string& path) {
    if (unlink(path.c_str()) == 0) return HostError::none;
    return open_error(path, errno);
}
