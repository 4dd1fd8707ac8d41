// INPUT # on arbitrary file text. The first byte chooses how the text is handed out (how
// many bytes per refill, and the read-ahead window of the file) and which fields are
// read as numbers and which as strings; the rest is the file. The fields are read twice:
// by the field readers over the bytes in memory, refilled piece by piece, and by the
// INPUT # statements from a real file through the file layer's character reader. Every
// input ends, nothing is read outside the bytes, each field moves on, and both readings
// agree field by field (the memory reading stops at a Ctrl-Z byte, as a file does).

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/flags.h"
#include "runtime/files/file_input.h"
#include "runtime/files/files.h"
#include "runtime/platform/headless.h"
#include "runtime/strings/basic_string.h"
#include "runtime/strings/number_token.h"

namespace {

struct Pieces {
    const uint8_t* next;
    const uint8_t* last;
    size_t piece;
};

bool next_piece(NumberSource& s) {
    Pieces& p = *static_cast<Pieces*>(s.context);
    if (p.next == p.last) return false;
    size_t n = std::min(p.piece, static_cast<size_t>(p.last - p.next));
    s.at = p.next;
    s.end = p.next + n;
    p.next += n;
    return true;
}

bool same_token(const NumberToken& a, const NumberToken& b) {
    return a.negative == b.negative && a.digit_count == b.digit_count && a.exponent == b.exponent &&
           a.radix == b.radix && std::memcmp(a.digits, b.digits, a.digit_count) == 0;
}

int32_t take_error() {
    runtime_flags.check_pending.store(0);
    return runtime_flags.pending_error.exchange(0);
}

// The file the INPUT # reading goes through, one for the whole run, removed at exit.
std::string fuzz_file;

void remove_fuzz_file() { unlink(fuzz_file.c_str()); }

std::string file_path() {
    char pattern[] = "/tmp/varno-file-fields-XXXXXX";
    int fd = mkstemp(pattern);
    if (fd < 0) std::abort();
    close(fd);
    fuzz_file = pattern;
    std::atexit(remove_fuzz_file);
    return pattern;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::string path;
    static BasicString* name = nullptr;
    static BasicString* field = nullptr;
    if (path.empty()) {
        platform_use_headless(true);
        string_store_reset();
        strings_create_shared();
        files_reset();
        files_connect();
        path = file_path();
        name = string_new(0, false);
        string_assign(name, string_from_text(path.data(), static_cast<int32_t>(path.size())));
        field = string_new(0, false);
    }
    if (size == 0) return 0;
    const uint8_t control = data[0];
    // A private copy of exactly the file's bytes, so that a read past the end is caught.
    std::vector<uint8_t> bytes(data + 1, data + size);
    const uint8_t* first = bytes.data();
    const uint8_t* ctrl_z = std::find(first, first + bytes.size(), uint8_t{26});

    Pieces pieces{first, ctrl_z, size_t{1} + (control & 7)};
    NumberSource memory{first, first, next_piece, &pieces, false};

    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        if (!bytes.empty()) std::fwrite(first, 1, bytes.size(), out);
        std::fclose(out);
    } else {
        std::abort();
    }
    files_state.buffer_size = size_t{1} + ((control >> 3) & 3) * 5;
    file_open(name, file_mode_input, file_access_none, file_lock_none, 1, 0, false);
    if (take_error()) std::abort();

    uint32_t mark = temporary_mark();
    std::string text;
    for (uint32_t k = 0;; ++k) {
        // The source hands out pieces of the bytes themselves: `at` is the next unread one.
        const uint8_t* before = memory.at;
        bool as_number = (control >> (5 + k % 3)) & 1;
        bool at_end;
        if (as_number) {
            NumberToken token;
            int32_t status = scan_number_field(memory, token);
            if (token.digit_count > token_digit_room || status == scan_malformed) std::abort();
            int32_t file_status = scan_file_number(1);
            if (take_error() || file_status != status || !same_token(token, number_token)) std::abort();
            at_end = status == scan_nothing_left;
        } else {
            bool found = scan_string_field(memory, text);
            input_file_string(1, field);
            int32_t error = take_error();
            std::string got(reinterpret_cast<const char*>(field->chars), static_cast<size_t>(field->length));
            if (found ? error != 0 || got != text : error != 62 || field->length != 0) std::abort();
            at_end = !found;
        }
        release_temporaries(mark, 0);
        const uint8_t* after = memory.at;
        if (at_end) {
            if (after != ctrl_z) std::abort();
            break;
        }
        if (after <= before || after > ctrl_z) std::abort();  // every field moves on
    }
    file_close(1, true);
    take_error();
    return 0;
}
