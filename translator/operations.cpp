/*
 * Searches every runtime area's tables, in the fixed order of the areas array, for a statement
 * form, function form or library procedure. The first match is returned, so an earlier area wins a
 * shared keyword or name. The file also lists all forms of each kind in that same order, and it
 * reads the slot letters out of a statement pattern.
 */
#include "translator/operations.h"

#include <cctype>

namespace {

// Every area's tables.
const OperationArea* const areas[] = {
    &screen_operations,
    &graphics_operations,
    &display_operations,
    &system_operations,
    // Keep last: the file statements' GET and PUT, once they exist, come first.
    &interim_get_put_operations,
};

// Works on a copy and passes each byte through unsigned char, because std::toupper needs a
// non-negative value.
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
    // Stored names are in capitals, so the caller's spelling is raised first, and a lower-case
    // call finds its entry.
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
    // Keeps the first same-name entry of the other kind, which is returned only if no entry of the
    // asked kind exists in any area.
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

std::vector<char> pattern_slots(const char* pattern) {
    std::vector<char> slots;
    for (const char* p = pattern; *p; ++p) {
        // Words (reserved or plain) are spelled in capitals; slots are lower case.
        if (*p == '@') {
            while (std::isupper(static_cast<unsigned char>(p[1]))) ++p;
            // A plain word after '@' is skipped whole, so "@PARTIAL" adds no slot.
            continue;
        }
        // Reserved words, with any $ in them, are skipped so their letters are not read as slots;
        // "[STEP] ( n , n ) , e" yields n, n, e.
        if (std::isupper(static_cast<unsigned char>(*p))) {
            while (std::isupper(static_cast<unsigned char>(p[1])) || p[1] == '$') ++p;
            continue;
        }
        // Punctuation, brackets and spaces add nothing.
        if (*p == 'n' || *p == 's' || *p == 'x' || *p == 'v' || *p == 'a' || *p == 'e') slots.push_back(*p);
    }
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
