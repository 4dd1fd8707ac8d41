/*
 * Gives every test a freshly reset file layer, string store and screen, plus a private temporary
 * folder for the files it makes. SetUp resets the runtime in a fixed order and creates the folder
 * with mkdtemp, and TearDown resets the file layer again and deletes the folder recursively. The
 * helpers build runtime strings from host text and open files by name inside that folder. They
 * also write and read raw bytes there. take_error returns and clears the pending runtime error, so
 * each test checks exactly one statement's error at a time.
 */
#pragma once
// A clean file layer, string store and screen for every test, a private folder for the
// files it makes, and small helpers to make and read those files.

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "runtime/core/flags.h"
#include "runtime/files/files.h"
#include "runtime/platform/headless.h"
#include "runtime/screen/image.h"
#include "runtime/strings/basic_string.h"
#include "runtime/strings/string_store.h"

// A null string and a string of length 0 both give ""; otherwise exactly length bytes are copied,
// so the characters need no terminating NUL and may contain NULs of their own.
inline std::string text_of(const BasicString* s) {
    return s && s->length > 0 ? std::string(reinterpret_cast<const char*>(s->chars), static_cast<size_t>(s->length))
                              : std::string();
}

class FilesTest : public ::testing::Test {
protected:
    // All resets run before any file is opened, so no file record, number, string or screen state
    // carries over from an earlier test.
    void SetUp() override {
        platform_use_headless(true);
        runtime_flags_reset();
        string_store_reset();
        strings_create_shared();
        screen_reset_for_tests();
        files_reset();
        files_connect();
        // mkdtemp rewrites the XXXXXX in place, so the pattern has to be a writable char array and
        // not a string literal.
        char pattern[] = "/tmp/varno-files-XXXXXX";
        folder_ = mkdtemp(pattern);
    }
    // The file layer is reset while the folder still exists; remove_folder then deletes whatever
    // the test left in it.
    void TearDown() override {
        files_reset();
        runtime_flags_reset();
        remove_folder(folder_);
    }

    // Depth first: each entry is removed before its folder is, and rmdir runs last. Failures are
    // ignored, so a file that cannot be deleted only leaves its folder behind.
    static void remove_folder(const std::string& folder) {
        if (DIR* dir = opendir(folder.c_str())) {
            while (dirent* e = readdir(dir)) {
                std::string name = e->d_name;
                if (name == "." || name == "..") continue;
                std::string path = folder + "/" + name;
                // The struct keyword is needed because stat is also the name of a function. lstat
                // makes a symbolic link to a folder get unlinked rather than followed.
                struct stat info {};
                if (lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
                    remove_folder(path);
                } else {
                    unlink(path.c_str());
                }
            }
            closedir(dir);
        }
        rmdir(folder.c_str());
    }

    // A path inside the test's folder.
    std::string path(const std::string& name) const { return folder_ + "/" + name; }

    // A temporary string over text (as the program's literals are).
    static BasicString* text(const std::string& s) { return string_from_text(s.data(), static_cast<int32_t>(s.size())); }
    // A string variable.
    static BasicString* variable(const std::string& s = "") {
        BasicString* v = string_new(0, false);
        string_assign(v, text(s));
        return v;
    }

    // This keeps the arguments tests use most in front. file_open itself takes access and lock
    // before the number and the record length.
    void open(const std::string& name, int32_t mode, int32_t number, int64_t length = 0, bool length_given = false,
              int32_t access = file_access_none, int32_t lock = file_lock_none) {
        file_open(text(path(name)), mode, access, lock, number, length, length_given);
    }

    // Binary mode keeps "\r\n" and Ctrl-Z bytes exactly as the test gives them.
    void write_file(const std::string& name, const std::string& bytes) const {
        std::ofstream out(path(name), std::ios::binary);
        out << bytes;
    }
    std::string read_file(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The pending error (0 for none), cleared for the next step.
    static int32_t take_error() {
        // check_pending is cleared first, then pending_error is swapped with 0, so the value
        // returned is the one that was pending.
        runtime_flags.check_pending.store(0);
        return runtime_flags.pending_error.exchange(0);
    }

    std::string folder_;
};
