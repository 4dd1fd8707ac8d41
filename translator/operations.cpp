#include "translator/operations.h"

#include <cctype>
#include <cstring>

namespace {

// Every area's tables.
const OperationArea* const areas[] = {
    &screen_operations,
    &graphics_operations,
    &display_operations,
    &system_operations,
    &files_operations,
    &host_operations,
    &memory_operations,
};

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

const StatementForm* find_statement_form(Keyword k) {
    for (const OperationArea* a : areas) {
        for (size_t i = 0; i < a->statement_count; ++i) {
            if (a->statements[i].keyword == k) return &a->statements[i];
        }
    }
    return nullptr;
}

const FunctionForm* find_function_form(Keyword k) {
    for (const OperationArea* a : areas) {
        for (size_t i = 0; i < a->function_count; ++i) {
            if (a->functions[i].info.keyword == k) return &a->functions[i];
        }
    }
    return nullptr;
}

const LibraryProcedure* find_library_procedure(const std::string& name_with_suffix) {
    std::string wanted = upper(name_with_suffix);
    for (const OperationArea* a : areas) {
        for (size_t i = 0; i < a->procedure_count; ++i) {
            if (wanted == a->procedures[i].name) return &a->procedures[i];
        }
    }
    return nullptr;
}

const LibraryProcedure* find_library_procedure(const std::string& name_with_suffix, bool function) {
    std::string wanted = upper(name_with_suffix);
    const LibraryProcedure* other = nullptr;
    for (const OperationArea* a : areas) {
        for (size_t i = 0; i < a->procedure_count; ++i) {
            const LibraryProcedure& l = a->procedures[i];
            if (wanted != l.name) continue;
            if (l.function == function) return &l;
            if (!other) other = &l;
        }
    }
    return other;
}

namespace {

bool is_slot(char c) { return c == 'n' || c == 's' || c == 'x' || c == 'v' || c == '$' || c == 'a' || c == 'e'; }

// The slot kinds of the pattern from p to end. Words (reserved or plain) are spelled in
// capitals and may end with '$'; slots are lower case, or a '$' on its own.
std::vector<char> slots_between(const char* p, const char* end) {
    std::vector<char> slots;
    for (; p < end; ++p) {
        if (*p == '@') {
            while (std::isupper(static_cast<unsigned char>(p[1]))) ++p;
            continue;
        }
        if (std::isupper(static_cast<unsigned char>(*p))) {
            while (std::isupper(static_cast<unsigned char>(p[1])) || p[1] == '$') ++p;
            continue;
        }
        if (is_slot(*p)) slots.push_back(*p);
    }
    return slots;
}

}  // namespace

std::vector<char> pattern_slots(const char* pattern) { return slots_between(pattern, pattern + std::strlen(pattern)); }

size_t pattern_repeated_slots(const char* pattern) {
    const char* dots = std::strstr(pattern, "]...");
    if (!dots) return 0;
    // The '[' that the "]..." closes.
    int nesting = 0;
    for (const char* p = dots; p >= pattern; --p) {
        if (*p == ']' || *p == '}') ++nesting;
        else if ((*p == '[' || *p == '{') && --nesting == 0) return slots_between(p, dots).size();
    }
    return 0;
}

std::vector<char> pattern_slots(const char* pattern, size_t count) {
    std::vector<char> slots = pattern_slots(pattern);
    size_t repeated = pattern_repeated_slots(pattern);
    for (size_t i = slots.size(); repeated > 0 && i < count; ++i) slots.push_back(slots[i - repeated]);
    return slots;
}

std::vector<const StatementForm*> all_statement_forms() {
    std::vector<const StatementForm*> out;
    for (const OperationArea* a : areas) {
        for (size_t i = 0; i < a->statement_count; ++i) out.push_back(&a->statements[i]);
    }
    return out;
}

std::vector<const FunctionForm*> all_function_forms() {
    std::vector<const FunctionForm*> out;
    for (const OperationArea* a : areas) {
        for (size_t i = 0; i < a->function_count; ++i) out.push_back(&a->functions[i]);
    }
    return out;
}

std::vector<const LibraryProcedure*> all_library_procedures() {
    std::vector<const LibraryProcedure*> out;
    for (const OperationArea* a : areas) {
        for (size_t i = 0; i < a->procedure_count; ++i) out.push_back(&a->procedures[i]);
    }
    return out;
}
