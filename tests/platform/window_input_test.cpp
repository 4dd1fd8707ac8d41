// The window-input watch on a real X display, over a plain window of the test's own:
// raw movement while the pointer is held at the screen's edge, and files dropped by a
// drag source; and the decoding of URI lists.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/platform/window_input.h"
#include "support/x11_test_support.h"
#include "support/xdnd_source.h"

// Xlib's macros (None, Bool, ...) clash with names in the test framework: last.
#include "platform/x_display.h"
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

struct UriCase {
    const char* list;
    std::vector<std::string> paths;
};

TEST(UriList, FileUrisBecomeLocalPaths) {
    // Only file URIs with no host, localhost or the given name (here "thishost") become paths, and
    // the scheme's case is ignored. Comments, other schemes, other hosts and relative or host-only
    // forms are skipped. Percent escapes are decoded and broken ones kept, while %00 drops the
    // whole entry. A raw '?' or '#' ends the path, but escaped ones stay in it.
    const UriCase cases[] = {
        {"file:///home/ana/a.txt\r\nfile:///tmp/b\r\n", {"/home/ana/a.txt", "/tmp/b"}},
        {"file:///tmp/with%20space%C3%A9.txt", {"/tmp/with space\xC3\xA9.txt"}},  // no final line end
        {"file://localhost/etc/x\nFILE://thishost/y\n", {"/etc/x", "/y"}},           // bare LF, host names
        {"file://otherhost/etc/x\r\n", {}},                                           // a file elsewhere
        {"# a comment\r\nhttp://example.com/x\r\nfile:///ok\r\n", {"/ok"}},
        {"file:/short/form\r\n", {"/short/form"}},
        {"file:///bad%zzescape%4\r\n", {"/bad%zzescape%4"}},  // broken escapes stay as they are
        {"file:///zero%00byte\r\nfile:relative\r\nfile://host-only\r\n", {}},
        {"file:///q%3Fmark%23hash?query#fragment\r\n", {"/q?mark#hash"}},
        {"", {}},
    };
    for (const UriCase& c : cases) {
        EXPECT_EQ(platform_uri_list_paths(c.list, "thishost"), c.paths) << c.list;
    }
}

TEST(DropStore, NamesAreCopiedWithinTheBufferAndFinishedDropsAreGone) {
    // Stores the names and returns a handle for the calls below.
    int64_t handle = platform_drop_add({"/a/b", std::string(300, 'n')});
    EXPECT_EQ(platform_drop_count(handle), 2);
    char buffer[260];
    // Returns the length copied; the 300-character name is cut to 259 bytes plus a terminator in
    // the 260-byte buffer, and an index past the end gives 0.
    EXPECT_EQ(platform_drop_file(handle, 0, buffer, sizeof buffer), 4);
    EXPECT_STREQ(buffer, "/a/b");
    EXPECT_EQ(platform_drop_file(handle, 1, buffer, sizeof buffer), 259);
    EXPECT_EQ(buffer[259], '\0');
    EXPECT_EQ(platform_drop_file(handle, 2, buffer, sizeof buffer), 0);
    platform_drop_finish(handle);
    // After finish, the handle has no files and every lookup gives 0.
    EXPECT_EQ(platform_drop_count(handle), 0);
    EXPECT_EQ(platform_drop_file(handle, 0, buffer, sizeof buffer), 0);
}

// One report from the window-input watch; kind 3 carries movement in a, and kind 4 a drop handle.
struct Report {
    int32_t kind, a, b;
    int64_t handle;
};
// The watch calls record on its own thread, so the list is locked.
std::mutex report_lock;
std::vector<Report> reports;

void record(int32_t kind, int32_t a, int32_t b, int64_t handle) {
    std::lock_guard<std::mutex> guard(report_lock);
    reports.push_back({kind, a, b, handle});
}

std::vector<Report> reports_now() {
    std::lock_guard<std::mutex> guard(report_lock);
    // Returns a copy, so callers iterate without holding the lock.
    return reports;
}

void forget_reports() {
    std::lock_guard<std::mutex> guard(report_lock);
    reports.clear();
}

// Polls every 5 ms, with one last check after the deadline, so a condition met at the very end
// still counts.
template <typename Done>
bool wait_until(Done done, int timeout_ms = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

class WindowInput : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test_x::ensure_display() || !(d_ = test_display())) GTEST_SKIP() << "no X display";
        XSetWindowAttributes attributes{};
        attributes.event_mask = StructureNotifyMask;
        w_ = XCreateWindow(d_, DefaultRootWindow(d_), 0, 0, 200, 150, 0, CopyFromParent, InputOutput, CopyFromParent,
                           CWEventMask, &attributes);
        XMapWindow(d_, w_);
        XEvent e;
        // Waits for MapNotify, so the watch starts on a window that is shown.
        do XWindowEvent(d_, w_, StructureNotifyMask, &e);
        while (e.type != MapNotify);
        forget_reports();
        PlatformWindowInputReports r;
        r.window_event = record;
        // Only window_event is set, so every report goes to record.
        ASSERT_TRUE(platform_window_input_start(w_, r));
    }
    void TearDown() override {
        if (!d_) return;
        platform_window_input_stop();
        // Withdraws drop acceptance, so the next test starts unannounced.
        platform_drop_accept(false);
        XDestroyWindow(d_, w_);
        XSync(d_, False);
    }

    int32_t movement_x() {
        int32_t sum = 0;
        // Sums a over kind-3 reports.
        for (const Report& r : reports_now()) sum += r.kind == 3 ? r.a : 0;
        return sum;
    }

    void accept_drops() {
        // Acceptance is announced asynchronously; dragging before it is announced would find no
        // target.
        platform_drop_accept(true);
        ASSERT_TRUE(wait_until([] { return platform_drop_announced(); }));
    }

    Display* d_ = nullptr;
    Window w_ = 0;
};

TEST_F(WindowInput, RawMovementArrivesWhileThePointerIsHeldAtTheEdge) {
    // The pointer is put at the screen's left edge; the pause lets its own motion pass before the
    // reports are cleared.
    XTestFakeMotionEvent(d_, DefaultScreen(d_), 0, 60, 0);
    XSync(d_, False);
    pause_ms(150);
    forget_reports();
    // Three moves of -40 at the left edge cannot move the pointer, yet the raw movement is still
    // reported and sums to -120.
    for (int i = 0; i < 3; ++i) XTestFakeRelativeMotionEvent(d_, -40, 0, 0);
    XSync(d_, False);
    EXPECT_TRUE(wait_until([this] { return movement_x() == -120; })) << movement_x();
    // No report carries a nonzero b for this purely horizontal movement.
    for (const Report& r : reports_now()) EXPECT_EQ(r.b, 0);
    Window root, child;
    int rx = -1, ry = -1, x, y;
    unsigned mask;
    XQueryPointer(d_, DefaultRootWindow(d_), &root, &child, &rx, &ry, &x, &y, &mask);
    EXPECT_EQ(rx, 0);  // the pointer itself stayed at the edge

    // Outside the window, without the focus, nothing is reported.
    XTestFakeMotionEvent(d_, DefaultScreen(d_), 600, 500, 0);
    XSync(d_, False);
    pause_ms(150);
    forget_reports();
    XTestFakeRelativeMotionEvent(d_, 25, 0, 0);
    XSync(d_, False);
    pause_ms(200);
    EXPECT_EQ(movement_x(), 0);
}

TEST_F(WindowInput, TwoFilesWithSpacesAndNonAsciiNamesAreDropped) {
    accept_drops();
    const std::string first = "/tmp/drop test/first file.txt";
    const std::string second = "/tmp/na\xC3\xAFve \xE2\x82\xAC/r\xC3\xA9sum\xC3\xA9 #2.txt";
    DragOutcome out =
        drag_and_drop(w_, 20, 20, "text/uri-list", file_uri(first) + "\r\n" + file_uri(second) + "\r\n");
    EXPECT_TRUE(out.target_found);
    EXPECT_TRUE(out.status_accepted);
    EXPECT_TRUE(out.finished);
    EXPECT_TRUE(out.finished_accepted);
    EXPECT_TRUE(out.action_copy);
    ASSERT_TRUE(wait_until([] { return !reports_now().empty(); }));
    std::vector<Report> r = reports_now();
    // The last report is the drop, and it carries the handle to the stored names.
    ASSERT_EQ(r.back().kind, 4);
    int64_t handle = r.back().handle;
    ASSERT_EQ(platform_drop_count(handle), 2);
    char name[260];
    ASSERT_EQ(platform_drop_file(handle, 0, name, sizeof name), int32_t(first.size()));
    EXPECT_EQ(std::string(name), first);
    ASSERT_EQ(platform_drop_file(handle, 1, name, sizeof name), int32_t(second.size()));
    EXPECT_EQ(std::string(name), second);
    // Finishing releases the stored names.
    platform_drop_finish(handle);
}

TEST_F(WindowInput, ALargeListArrivesInPieces) {
    accept_drops();
    std::string list;
    for (int i = 0; i < 3000; ++i) list += file_uri("/tmp/many/file number " + std::to_string(i)) + "\r\n";
    DragOutcome out = drag_and_drop(w_, 20, 20, "text/uri-list", list, false, 10000, 4096);
    EXPECT_TRUE(out.finished_accepted) << list.size();
    ASSERT_TRUE(wait_until([] { return !reports_now().empty(); }));
    int64_t handle = reports_now().back().handle;
    // All 3000 lines survive being sent in pieces, and the last one decodes intact.
    ASSERT_EQ(platform_drop_count(handle), 3000);
    char name[260];
    platform_drop_file(handle, 2999, name, sizeof name);
    EXPECT_EQ(std::string(name), "/tmp/many/file number 2999");
    platform_drop_finish(handle);
}

TEST_F(WindowInput, WhatIsNoFileListIsRefused) {
    accept_drops();
    // Text is no file list: the status refuses it, and a drop sent all the same is
    // finished as refused.
    DragOutcome text = drag_and_drop(w_, 20, 20, "text/plain", "hello", true);
    EXPECT_TRUE(text.status_seen);
    EXPECT_FALSE(text.status_accepted);
    EXPECT_TRUE(text.finished);
    EXPECT_FALSE(text.finished_accepted);
    // A URI list without a local file is taken, then refused.
    DragOutcome web = drag_and_drop(w_, 20, 20, "text/uri-list", "http://example.com/page\r\n");
    EXPECT_TRUE(web.status_accepted);
    EXPECT_TRUE(web.finished);
    EXPECT_FALSE(web.finished_accepted);
    pause_ms(100);
    // Neither refused drop produced a kind-4 report.
    for (const Report& r : reports_now()) EXPECT_NE(r.kind, 4);

    // Once the window stops accepting, a source no longer finds it.
    platform_drop_accept(false);
    // Waits until the withdrawal is visible, after which a drag finds no target.
    ASSERT_TRUE(wait_until([] { return !platform_drop_announced(); }));
    EXPECT_FALSE(drag_and_drop(w_, 20, 20, "text/uri-list", file_uri("/tmp/x") + "\r\n").target_found);
}

}  // namespace
