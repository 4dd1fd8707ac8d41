#pragma once
// What the host-service tests share: a fresh runtime screen and string store, a private
// temporary folder made current (and removed afterwards), environment variables put
// back as they were, and strings over test text.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "runtime/core/flags.h"
#include "runtime/platform/headless.h"
#include "runtime/screen/image.h"
#include "runtime/strings/basic_string.h"
#include "runtime/strings/string_store.h"

namespace fs = std::filesystem;

// A temporary read-only string over bytes (zero bytes allowed).
inline BasicString* str(const std::string& bytes) {
    return string_from_text(bytes.data(), static_cast<int32_t>(bytes.size()));
}

inline std::string text_of(const BasicString* s) {
    return s && s->length > 0 ? std::string(reinterpret_cast<const char*>(s->chars), static_cast<size_t>(s->length))
                              : std::string();
}

inline void write_file(const fs::path& path, const std::string& content = "x") {
    std::ofstream(path, std::ios::binary) << content;
}

class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform_use_headless(true);
        runtime_flags_reset();
        screen_reset_for_tests();
        string_store_reset();
        char pattern[] = "/tmp/varno-host-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = fs::canonical(pattern);
        previous_directory_ = fs::current_path();
        fs::current_path(root_);
    }
    void TearDown() override {
        fs::current_path(previous_directory_);
        std::error_code ignored;
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(root_, ignored);
        for (const auto& [name, value] : saved_environment_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        runtime_flags_reset();
        platform_use_headless(false);
    }

    // Sets (or with nullopt removes) a variable for this test only.
    void set_environment(const std::string& name, std::optional<std::string> value) {
        if (!saved_environment_.count(name)) {
            const char* old = std::getenv(name.c_str());
            saved_environment_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }

    // The pending error code (0 for none), cleared for the next case.
    static int32_t take_error() {
        runtime_flags.check_pending.store(0);
        return runtime_flags.pending_error.exchange(0);
    }

    // The characters of a row (1-based) of the destination text page, trailing blanks
    // dropped.
    static std::string row(int32_t number) {
        const ImageRecord& d = *image_table.dest_record;
        std::string out;
        for (int32_t column = 0; column < d.width; ++column) {
            out += static_cast<char>(d.pixels[(static_cast<size_t>(number - 1) * d.width + column) * 2]);
        }
        return out.substr(0, out.find_last_not_of(' ') + 1);
    }

    fs::path root_;

private:
    fs::path previous_directory_;
    std::map<std::string, std::optional<std::string>> saved_environment_;
};
