// Locks and OPEN's lock clauses hold between two processes of this runtime: a child
// process takes them, the test process meets them.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "files_fixture.h"
#include "runtime/core/errors.h"

namespace {

// Checks that record locks and OPEN's lock clauses taken in one process are met by another.
// start_child forks a child that runs the given function on the test folder. The child reports
// through the ready pipe whether it raised an error, then blocks on the release pipe with its
// files still open. Meanwhile the test process makes its own attempts, and end_child lets the
// child exit and reaps it. Each test must call start_child before end_child, since end_child
// writes to and closes the pipes that start_child made.
class TwoProcesses : public FilesTest {
protected:
    // Runs `hold` in a child process, which then keeps its files open until the test
    // lets it go.
    void start_child(void (*hold)(const std::string& folder)) {
        ASSERT_EQ(pipe(ready_), 0);
        ASSERT_EQ(pipe(release_), 0);
        child_ = fork();
        ASSERT_GE(child_, 0);
        // In the child, files_reset runs before hold, and every exit goes through _exit: 2 or 3
        // when a pipe fails, 0 once released.
        if (child_ == 0) {
            files_reset();
            hold(folder_);
            char ok = runtime_flags.pending_error.load() == 0 ? 'y' : 'n';
            if (write(ready_[1], &ok, 1) != 1) _exit(2);
            char go;
            if (read(release_[0], &go, 1) != 1) _exit(3);
            _exit(0);
        }
        char ok = 0;
        // Blocks until the child has taken its locks, so the attempts below always meet them; a
        // reply of 'n' means the child's opens or locks raised an error.
        ASSERT_EQ(read(ready_[0], &ok, 1), 1);
        ASSERT_EQ(ok, 'y');
    }
    void end_child() {
        char go = 'g';
        ASSERT_EQ(write(release_[1], &go, 1), 1);
        int status = 0;
        waitpid(child_, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // All four pipe ends are closed only after the child is reaped, so a second start_child in
        // the same test would make new pipes.
        for (int fd : {ready_[0], ready_[1], release_[0], release_[1]}) close(fd);
    }
    pid_t child_ = -1;
    int ready_[2] = {-1, -1};
    int release_[2] = {-1, -1};
};

// Turns a std::string into a runtime string for the child's calls, which are captureless lambdas
// passed as function pointers and so cannot reach the fixture's members.
BasicString* child_text(const std::string& s) { return string_from_text(s.data(), static_cast<int32_t>(s.size())); }

TEST_F(TwoProcesses, RecordLocksExcludeTheOtherProcess) {
    start_child([](const std::string& folder) {
        file_open(child_text(folder + "/records"), file_mode_random, 0, 0, 1, 16, true);
        file_lock(1, 1, 10, lock_given_first | lock_given_last);
    });
    open("records", file_mode_random, 1, 16, true);
    // The child holds records 1 to 10: record 5 lies inside that range and record 11 just past it.
    file_lock(1, 5, 0, lock_given_first);
    EXPECT_EQ(take_error(), error_number(ErrorCode::permission_denied));
    file_lock(1, 11, 0, lock_given_first);
    EXPECT_EQ(take_error(), 0);
    char record[16] = {};
    // Writes obey the same range: record 7 is refused and record 12 is written.
    file_put(1, 7, record, 16, true);
    EXPECT_EQ(take_error(), error_number(ErrorCode::permission_denied));
    file_put(1, 12, record, 16, true);
    EXPECT_EQ(take_error(), 0);
    end_child();
    // The child's locks went with it.
    file_lock(1, 5, 0, lock_given_first);
    EXPECT_EQ(take_error(), 0);
}

TEST_F(TwoProcesses, OutputOpenDoesNotEmptyTheOtherProcessesLockedRecords) {
    const std::string records(20 * 16, 'r');
    write_file("records", records);
    start_child([](const std::string& folder) {
        file_open(child_text(folder + "/records"), file_mode_random, 0, 0, 1, 16, true);
        file_lock(1, 1, 10, lock_given_first | lock_given_last);
    });
    open("records", file_mode_output, 1);
    // Refused while the other process holds record locks, and the 320 bytes of 20 records stay as
    // they were instead of being emptied.
    EXPECT_EQ(take_error(), error_number(ErrorCode::permission_denied));
    EXPECT_EQ(read_file("records"), records);
    end_child();
    open("records", file_mode_output, 1);
    EXPECT_EQ(take_error(), 0);
    EXPECT_EQ(read_file("records"), "");
}

TEST_F(TwoProcesses, LockClausesOfOpen) {
    write_file("readers", "text");
    start_child([](const std::string& folder) {
        // The child locks "mine" against both reading and writing, and "readers" against writing
        // only.
        file_open(child_text(folder + "/mine"), file_mode_binary, 0, file_lock_read_write, 1, 0, false);
        file_open(child_text(folder + "/readers"), file_mode_input, 0, file_lock_write, 2, 0, false);
    });
    open("mine", file_mode_input, 1);
    EXPECT_EQ(take_error(), error_number(ErrorCode::permission_denied));
    open("readers", file_mode_input, 2);
    // Reading a file that is locked only against writing is allowed; opening it for output below
    // is refused.
    EXPECT_EQ(take_error(), 0);
    open("readers", file_mode_output, 3);
    EXPECT_EQ(take_error(), error_number(ErrorCode::permission_denied));
    end_child();
    open("mine", file_mode_input, 1);
    EXPECT_EQ(take_error(), 0);
}

}  // namespace
