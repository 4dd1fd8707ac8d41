// Serial ports: "COMn:" names with their options, opened on the host's serial device.

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/core/errors.h"
#include "runtime/files/file_internal.h"
#include "runtime/files/files.h"
#include "runtime/platform/files.h"

namespace {

// Upper-cases byte by byte; the cast to unsigned char keeps bytes above 127 from reaching
// std::toupper as negative values.
std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Nine digits at most, so std::stoi and std::stol on such text can never overflow, since
// 999,999,999 fits in 32 bits. Empty text is not digits.
bool all_digits(const std::string& text) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// The keywords after the line settings; each may come once.
enum Keyword { keyword_rs, keyword_bin, keyword_asc, keyword_tb, keyword_rb, keyword_lf, keyword_cd, keyword_cs,
               keyword_ds, keyword_op, keyword_count };

struct KeywordName {
    const char* name;
    bool takes_number;
};
// Indexed by Keyword, so the order must match the enum. takes_number says whether digits may
// follow the name, as in CD1000.
constexpr KeywordName keyword_names[] = {
    {"RS", false}, {"BIN", false}, {"ASC", false}, {"TB", true}, {"RB", true},
    {"LF", false}, {"CD", true},   {"CS", true},   {"DS", true}, {"OP", true},
};
// Keeps the table and the enum the same length.
static_assert(std::size(keyword_names) == keyword_count, "serial keywords");

// The options of "COMn:options"; false when they are malformed.
bool parse_options(const std::string& text, SerialOptions& options) {
    // Splits at every comma and upper-cases each part: "9600,n,8" gives 9600, N and 8, and a
    // trailing comma leaves an empty last part.
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        parts.push_back(upper(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // With no options at all, the lone empty part from empty text is dropped so that every setting
    // keeps its default.
    if (parts.size() == 1 && parts[0].empty()) parts.clear();

    SerialSettings& s = options.settings;
    int32_t stop_x2 = 0;
    size_t i = 0;
    // Speed, parity, data bits, stop bits, in that order; an empty part keeps the default.
    if (i < parts.size() && (parts[i].empty() || all_digits(parts[i]))) {
        if (!parts[i].empty()) s.speed = std::stoi(parts[i]);
        if (s.speed <= 0) return false;
        ++i;
    }
    if (i < parts.size()) {
        const std::string& p = parts[i];
        // Data and stop bits are read only after a parity part. A part that is none of these
        // letters falls through to the keyword loop with i unchanged, so in "COM1:9600,RS" the RS
        // is read as a keyword.
        if (p.empty() || p == "N" || p == "E" || p == "O" || p == "S" || p == "M" || p == "PE") {
            if (p == "PE") {
                s.parity = 'E';
                s.check_parity = true;
            } else if (!p.empty()) {
                s.parity = p[0];
            }
            ++i;
            if (i < parts.size() && (parts[i].empty() || all_digits(parts[i]))) {
                if (!parts[i].empty()) s.data_bits = std::stoi(parts[i]);
                // The range is checked even when an empty part keeps the default.
                if (s.data_bits < 5 || s.data_bits > 8) return false;
                ++i;
                // stop_x2 is twice the stop bits so that 1.5 is a whole number: 1, 1.5 and 2 give
                // 2, 3 and 4. A value of 0 means none was given.
                if (i < parts.size() && (parts[i].empty() || parts[i] == "1" || parts[i] == "1.5" || parts[i] == "2")) {
                    if (parts[i] == "1") stop_x2 = 2;
                    if (parts[i] == "1.5") stop_x2 = 3;
                    if (parts[i] == "2") stop_x2 = 4;
                    ++i;
                }
            }
        }
    }
    // With no stop bits given, speeds of 110 baud or less get 1.5 stop bits with 5 data bits and 2
    // otherwise; faster speeds get 1. Speed 110 with 7 data bits gives 4.
    if (!stop_x2) stop_x2 = s.speed <= 110 ? (s.data_bits == 5 ? 3 : 4) : 2;
    s.stop_bits_x2 = stop_x2;

    bool seen[keyword_count] = {};
    int32_t values[keyword_count] = {};
    // Every part left must be a keyword. An empty part here matches no name and fails, unlike an
    // empty part among the line settings.
    for (; i < parts.size(); ++i) {
        const std::string& p = parts[i];
        int found = -1;
        // The longest name that starts the part (BIN before B...).
        for (int k = 0; k < keyword_count; ++k) {
            const std::string name = keyword_names[k].name;
            if (p.compare(0, name.size(), name) != 0) continue;
            std::string rest = p.substr(name.size());
            // A name followed by anything but digits, or by digits when it takes no number, does
            // not match, so "RSX" and "BIN5" fail.
            if (!rest.empty() && (!keyword_names[k].takes_number || !all_digits(rest))) continue;
            found = k;
            if (!rest.empty()) {
                long value = std::stol(rest);
                // A value above 65535 rejects the whole option string.
                if (value > 65535) return false;
                values[k] = static_cast<int32_t>(value);
            }
            break;
        }
        // A repeated keyword fails, even with a different number.
        if (found < 0 || seen[found]) return false;
        seen[found] = true;
    }
    // BIN and ASC exclude each other; the mode is binary unless ASC is given.
    if (seen[keyword_bin] && seen[keyword_asc]) return false;
    s.suppress_rts = seen[keyword_rs];
    options.binary = !seen[keyword_asc];
    options.line_feed = seen[keyword_lf];
    // A keyword without its number means no waiting at all.
    if (seen[keyword_cd]) options.cd_ms = values[keyword_cd];
    if (seen[keyword_cs]) options.cs_ms = values[keyword_cs];
    if (seen[keyword_ds]) options.ds_ms = values[keyword_ds];
    // Carrier detect is on only while the CD wait is above zero, so a bare CD or CD0 turns it off.
    s.carrier_detect = options.cd_ms > 0;
    // Without OP, the open wait is ten times the longer of the CD and DS waits, capped at 65535.
    // CD1000 with DS0 gives 10000; CD10000 gives 65535.
    options.op_ms = seen[keyword_op] ? values[keyword_op] : std::min(10 * std::max(options.cd_ms, options.ds_ms), 65535);
    return true;
}

}  // namespace

// True for "COM" in any case, one or more digits and then a colon. "COM1:" is the shortest such
// name; "COM:" and "COM1x:" are not serial names.
bool is_serial_name(const std::string& name) {
    if (name.size() < 5 || upper(name.substr(0, 3)) != "COM") return false;
    size_t end = 3;
    while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end]))) ++end;
    return end > 3 && end < name.size() && name[end] == ':';
}

// rest is the port digits, a colon and the options. A port outside 1 to 255 or malformed options
// raise bad_file_name, and a host device that will not open raises device_unavailable. The file
// record is set only after the device is open, so a failed open leaves it as it was.
bool serial_open(int32_t index, const std::string& rest) {
    size_t colon = rest.find(':');
    std::string digits = rest.substr(0, colon);
    SerialOptions options;
    if (!all_digits(digits) || std::stoi(digits) < 1 || std::stoi(digits) > 255 ||
        !parse_options(rest.substr(colon + 1), options)) {
        raise_error(ErrorCode::bad_file_name);
        return false;
    }
    int32_t port = std::stoi(digits);
    FilesState& f = files_state;
    HostFile& host = f.hosts[static_cast<size_t>(index)];
    if (platform_serial_open(platform_serial_device(port), options.settings, host) != HostError::none) {
        raise_error(ErrorCode::device_unavailable);
        return false;
    }
    FileRecord& r = f.records[static_cast<size_t>(index)];
    r.com_port = port;
    r.serial_options = options;
    return true;
}
