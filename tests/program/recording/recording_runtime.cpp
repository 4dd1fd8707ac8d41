// A stand-in for the runtime under a translated program that records, in order, every
// runtime operation the program performs and every statement check with its line, and
// answers its line inputs from VARNO_ANSWERS ("3|LineMode|..."). The record goes to
// standard output. Two translations of one program that perform the same runtime calls
// in the same order, with the same line numbers, print the same record.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "program/frame.h"
#include "program/statements.h"
#include "runtime/core/flags.h"
#include "runtime/core/process.h"
#include "runtime/core/lists.h"
#include "runtime/display/window_title.h"
#include "runtime/language/arithmetic.h"
#include "runtime/lifecycle/program_end.h"
#include "runtime/lifecycle/startup.h"
#include "runtime/screen/text_screen.h"
#include "runtime/strings/number_text.h"

RuntimeFlags runtime_flags;
uint32_t statement_mark = 0;
namespace {
const uint32_t no_temporaries = 0;
void (*registered_body)() = nullptr;
std::vector<std::string> answers;
size_t next_answer = 0;

std::string text_of(const BasicString* s) {
    return s ? std::string(reinterpret_cast<const char*>(s->chars), static_cast<size_t>(s->length)) : "";
}

void record(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
}

BasicString* make(const std::string& text) {
    auto* s = new BasicString{};
    s->length = static_cast<int32_t>(text.size());
    s->chars = static_cast<uint8_t*>(std::malloc(text.size() + 1));
    std::memcpy(s->chars, text.data(), text.size());
    return s;
}

void set_text(BasicString* s, const std::string& text) {
    std::free(s->chars);
    s->chars = static_cast<uint8_t*>(std::malloc(text.size() + 1));
    std::memcpy(s->chars, text.data(), text.size());
    s->length = static_cast<int32_t>(text.size());
}

std::string answer() { return next_answer < answers.size() ? answers[next_answer++] : ""; }

[[noreturn]] void finish(const char* how) {
    record(how);
    std::fflush(stdout);
    std::exit(0);
}

}  // namespace

const uint32_t* const string_temporary_count = &no_temporaries;

// The statement frame: every check is recorded; the flag stays up so that each frame
// calls it.
void statement_check(int32_t line, int32_t, const char*) {
    record("LINE " + std::to_string(line));
    runtime_flags.check_pending.store(1);
}
void statement_check_without_handlers(int32_t line, int32_t include_line, const char* include_name) {
    statement_check(line, include_line, include_name);
}
int32_t release_temporaries_to(uint32_t, int32_t value) { return value; }
void program_prologue() { record("PROLOGUE"); }
void chain_handover_check() { record("CHAIN CHECK"); }
void register_program(void (*body)()) { registered_body = body; }
[[noreturn]] void park_program_thread() { finish("PARK"); }
[[noreturn]] void end_program() { finish("END"); }

int runtime_start(int, char**) {
    if (const char* text = std::getenv("VARNO_ANSWERS")) {
        std::string all = text;
        for (size_t at = 0;;) {
            size_t bar = all.find('|', at);
            answers.push_back(all.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
            if (bar == std::string::npos) break;
            at = bar + 1;
        }
    }
    runtime_flags.check_pending.store(1);
    registered_body();
    finish("RETURNED");
}

// Storage.
BasicString* string_new(uint32_t length, bool) { return make(std::string(length, '\0')); }
BasicString* string_from_zstr(const char* text) { return make(text ? text : ""); }
void* store_alloc(uint64_t bytes) { return std::calloc(1, bytes); }
void string_free(BasicString*) {}

// The operations the program performs.
void set_window_title(BasicString* title) { record("TITLE \"" + text_of(title) + "\""); }
void print_item(BasicString* item) { record("PRINT \"" + text_of(item) + "\""); }
void print_empty_line() { record("PRINT"); }
void line_input_string(BasicString* prompt, BasicString* target) {
    std::string a = answer();
    record("INPUT \"" + text_of(prompt) + "\" -> \"" + a + "\"");
    set_text(target, a);
}
void line_input_int16(BasicString* prompt, int16_t* target) {
    std::string a = answer();
    record("INPUT \"" + text_of(prompt) + "\" -> " + a);
    *target = static_cast<int16_t>(std::atoi(a.c_str()));
}
void clear_screen(int32_t method, uint32_t colour, int32_t given) {
    record("CLS " + std::to_string(method) + " " + std::to_string(colour) + " " + std::to_string(given));
}
int32_t string_equal(const BasicString* a, const BasicString* b) {
    int32_t result = text_of(a) == text_of(b) ? -1 : 0;
    record("EQUAL \"" + text_of(a) + "\" \"" + text_of(b) + "\" -> " + std::to_string(result));
    return result;
}
BasicString* int64_to_text(int64_t value) {
    std::string text = (value < 0 ? "" : " ") + std::to_string(value);
    record("NUMBER TEXT " + std::to_string(value) + " -> \"" + text + "\"");
    return make(text);
}
// STR$ of a LONG, as CLNG(a) + b is.
BasicString* int32_to_text(int32_t value) { return int64_to_text(value); }
BasicString* string_concat(BasicString* left, BasicString* right) {
    std::string text = text_of(left) + text_of(right);
    record("CONCAT -> \"" + text + "\"");
    return make(text);
}
void language_overflow() { record("OVERFLOW"); }
