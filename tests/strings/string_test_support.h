#pragma once
// Helpers shared by the string tests: a fresh store per test and readable string values.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "runtime/core/flags.h"
#include "runtime/platform/headless.h"
#include "runtime/strings/basic_string.h"
#include "runtime/strings/string_store.h"

inline std::string text_of(const BasicString* s) {
    return s->length > 0 ? std::string(reinterpret_cast<const char*>(s->chars), static_cast<size_t>(s->length))
                         : std::string();
}

// A literal as the translated program makes it: a temporary read-only view.
inline BasicString* literal(const char* text) { return string_from_zstr(text); }

// A heap string variable holding text.
inline BasicString* variable(const std::string& text) {
    BasicString* v = string_new(0, false);
    uint32_t mark = temporary_mark();
    string_assign(v, string_from_text(text.data(), static_cast<int32_t>(text.size())));
    release_temporaries(mark, 0);
    return v;
}

// The pending run-time error, taken away (0 when none).
inline int32_t take_error() {
    runtime_flags.check_pending.store(0);
    return runtime_flags.pending_error.exchange(0);
}

class StringStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform_use_headless(true);
        runtime_flags_reset();
        string_store_reset();
    }
    void TearDown() override {
        EXPECT_EQ(string_store_check(), "");
        runtime_flags_reset();
    }
};

// Critical errors end the process; the store names the code on stderr first so that a
// death test can tell which one it was.
inline void report_critical_code(int32_t code) { std::fprintf(stderr, "string store critical %d\n", code); }
