// The mouse without a window: what the callbacks record in the queue and the device
// snapshots, what the program's functions read back under every presentation, further
// queues, pointer shapes and moves, dropped files and the window-size functions.
#include <climits>
#include <string>

#include "display/mouse_fixture.h"
#include "runtime/core/display_state.h"
#include "runtime/display/renderer.h"
#include "runtime/display/window_size.h"
#include "runtime/platform/window_input.h"
#include "runtime/strings/basic_string.h"

namespace {

using Mouse = MouseFixture;
using Seen = MouseFixture::Seen;

TEST_F(Mouse, CallbacksArriveInOrderAsTheProgramReadsThem) {
    // In a 640 x 400 window showing the 80 x 25 page, pixel (100, 50) is column 13, row 4.
    mouse_moved(100, 50);
    mouse_button_changed(0, 0, 100, 50);  // left down
    mouse_button_changed(2, 0, 108, 50);  // right down
    mouse_button_changed(0, 1, 108, 50);  // left up
    mouse_button_changed(2, 1, 108, 50);
    mouse_button_changed(1, 0, 108, 66);  // middle down
    mouse_button_changed(1, 1, 108, 66);
    mouse_wheel_turned(0, 1, 639, 399);   // a notch away
    mouse_wheel_turned(0, -1, 639, 399);  // and toward
    window_event(3, -7, 3, 0);            // raw movement keeps the position
    const std::vector<Seen> expected = {
        {13, 4, 0, 0, 0, 0, 0, 0},  {13, 4, 0, 0, 0, 0, 0, 0},  // one move is two events
        {13, 4, -1, 0, 0, 0, 0, 0}, {14, 4, -1, -1, 0, 0, 0, 0}, {14, 4, 0, -1, 0, 0, 0, 0},
        {14, 4, 0, 0, 0, 0, 0, 0},  {14, 5, 0, 0, -1, 0, 0, 0},  {14, 5, 0, 0, 0, 0, 0, 0},
        {80, 25, 0, 0, 0, -1, 0, 0}, {80, 25, 0, 0, 0, 0, 0, 0},
        {80, 25, 0, 0, 0, 1, 0, 0},  {80, 25, 0, 0, 0, 0, 0, 0},
        {80, 25, 0, 0, 0, 0, -7, 3},
    };
    EXPECT_EQ(read_all(), expected);
    EXPECT_EQ(mouse_input(0, false), 0);  // nothing more; the last event stays current
    EXPECT_EQ(mouse_movement_x(0, false), -7);

    // The mouse driver reads the newest event, whether the program has read it or not.
    mouse_button_changed(2, 0, 8, 16);
    float x = 0, y = 0;
    EXPECT_EQ(mouse_newest_event(x, y).buttons, mouse_bit_right);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 2);
}

TEST_F(Mouse, AFullQueueKeepsTheNewest65535Events) {
    for (int i = 0; i < 65536 + 100; ++i) mouse_button_changed(0, i & 1, i % 640, (i / 640) % 400);
    int32_t unread = 0;
    float last_x = -1;
    while (mouse_input(0, false)) {
        ++unread;
        last_x = mouse_x(0, false);
    }
    EXPECT_EQ(unread, 65535);
    EXPECT_EQ(last_x, float(((65536 + 99) % 640) / 8 + 1));
    // The oldest kept is event 101 (counting from 0): the first 101 were dropped.
    MouseQueue* q = mouse_queue_get(runtime_lists.mouse_read_queue);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->write_index, (65536 + 100) % 65536);
}

TEST_F(Mouse, DeviceSnapshotsFollowButtonsMotionAndWheel) {
    present(640, 400, 640, 400);
    const int32_t before = device_table.devices[2].snapshot_count;
    mouse_button_changed(2, 0, 5, 5);
    int32_t s = device_table.devices[2].snapshot_count - 1;
    EXPECT_EQ(device_button(2, s, 2), 1);
    EXPECT_EQ(device_button(2, s, 0), 0);
    mouse_button_changed(2, 1, 5, 5);
    EXPECT_EQ(device_button(2, device_table.devices[2].snapshot_count - 1, 2), 0);
    mouse_moved(639, -20);  // clamped to the frame, spread over -1 .. 1
    s = device_table.devices[2].snapshot_count - 1;
    EXPECT_FLOAT_EQ(device_axis(2, s, 0), 1.0f);
    EXPECT_FLOAT_EQ(device_axis(2, s, 1), -1.0f);
    mouse_wheel_turned(0, 1, 0, 0);
    s = device_table.devices[2].snapshot_count;
    EXPECT_FLOAT_EQ(device_wheel(2, s - 2, 2), -1.0f);
    EXPECT_FLOAT_EQ(device_wheel(2, s - 1, 2), 0.0f);
    EXPECT_EQ(s - before, 5);
}

struct MappingCase {
    const char* presentation;
    int32_t ww, wh, fullscreen_mode, resize_mode;
    int x, y;
    float column, row;
};

TEST_F(Mouse, PositionsMapBackToCellsUnderEveryPresentation) {
    const MappingCase cases[] = {
        {"windowed 1:1",                640,  400,  0, 0, 100,  50,   13, 4},
        {"windowed, last pixel",        640,  400,  0, 0, 639,  399,  80, 25},
        {"user-resized, stretched",     800,  500,  0, 1, 100,  50,   11, 3},
        {"user-resized, unscaled",      800,  500,  0, 0, 700,  450,  80, 25},
        {"full screen, bars above",     1024, 768,  2, 0, 512,  64,   41, 1},
        {"full screen, in the top bar", 1024, 768,  2, 0, 10,   10,   1, 1},
        {"full screen, bottom bar",     1024, 768,  2, 0, 30,   760,  3, 25},
        {"full screen, bars beside",    1920, 1080, 2, 0, 96,   1079, 1, 25},
        {"full screen, left bar",       1920, 1080, 2, 0, 10,   0,    1, 1},
        {"full screen, right edge",     1920, 1080, 2, 0, 1823, 540,  80, 13},
        {"full screen, stretched",      1920, 1080, 1, 0, 1919, 0,    80, 1},
    };
    for (const MappingCase& c : cases) {
        present(640, 400, c.ww, c.wh, c.fullscreen_mode, c.resize_mode);
        mouse_moved(c.x, c.y);
        ASSERT_EQ(mouse_input(0, false), -1);
        EXPECT_EQ(mouse_x(0, false), c.column) << c.presentation;
        EXPECT_EQ(mouse_y(0, false), c.row) << c.presentation;
        read_all();
    }
}

TEST_F(Mouse, PixelPagesAnswerPixelsClampedToThePage) {
    screen_statement(13, 0, 0, screen_given_mode);  // 320 x 200
    ASSERT_EQ(take_error(), 0);
    present(320, 200, 640, 400, 0, 1);  // stretched twice over
    mouse_moved(201, 99);
    mouse_moved(2000, 2000);
    std::vector<Seen> seen = read_all();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].x, 100);
    EXPECT_EQ(seen[0].y, 49);
    EXPECT_EQ(seen[3].x, 319);
    EXPECT_EQ(seen[3].y, 199);
}

TEST_F(Mouse, BadArgumentsRaiseTheirErrors) {
    EXPECT_EQ(mouse_input(99, true), 0);
    EXPECT_EQ(take_error(), 258);
    EXPECT_EQ(mouse_x(0, true), 0);  // handles start at 1
    EXPECT_EQ(take_error(), 258);
    EXPECT_EQ(mouse_button(0, 0, false), 0);
    EXPECT_EQ(take_error(), 5);
    mouse_button_changed(0, 0, 1, 1);
    mouse_input(0, false);
    EXPECT_EQ(mouse_button(4, 0, false), 0);  // larger numbers are never down
    EXPECT_EQ(mouse_button(1, 0, false), -1);
    EXPECT_EQ(take_error(), 0);
}

TEST_F(Mouse, FurtherQueuesTakeTheCallbacksAndPassEventsBack) {
    const int32_t first = int32_t(runtime_lists.mouse_read_queue);
    const int32_t child = open_mouse_queue();
    ASSERT_GT(child, first);
    EXPECT_EQ(runtime_lists.mouse_write_queue, child);
    mouse_button_changed(0, 0, 16, 32);
    EXPECT_EQ(mouse_input(0, false), 0);  // the read queue heard nothing
    ASSERT_EQ(mouse_input(child, true), -1);
    EXPECT_EQ(mouse_button(1, child, true), -1);
    pass_mouse_event(child);
    ASSERT_EQ(mouse_input(0, false), -1);
    EXPECT_EQ(mouse_x(0, false), 3);
    EXPECT_EQ(mouse_y(0, false), 3);
    EXPECT_EQ(mouse_button(1, 0, false), -1);

    pass_mouse_event(first);  // the read queue itself
    EXPECT_EQ(take_error(), 5);
    pass_mouse_event(77);
    EXPECT_EQ(take_error(), 258);
    close_mouse_queue(child);
    EXPECT_EQ(take_error(), 0);
    close_mouse_queue(first);
    EXPECT_EQ(take_error(), 5);
}

BasicString* text(const char* s) { return string_from_zstr(s); }

TEST_F(Mouse, PointerStylesAreHandedToTheWindow) {
    runtime_flags.window_exists = 1;
    mouse_show(text("crosshair"), true);
    EXPECT_EQ(mouse_state.cursor_request.exchange(-1), 9);
    mouse_hide();
    EXPECT_EQ(mouse_state.cursor_request.exchange(-1), 101);
    mouse_show(nullptr, false);  // the style is kept across hiding
    EXPECT_EQ(mouse_state.cursor_request.exchange(-1), 9);
    mouse_show(text("Pointy"), true);
    EXPECT_EQ(take_error(), 5);
    EXPECT_EQ(mouse_state.cursor_request.load(), -1);
    EXPECT_EQ(mouse_state.pointer_style.load(), 9);
    const std::pair<const char*, int32_t> names[] = {
        {"DEFAULT", 1}, {"link", 2}, {"Text", 8}, {"VERTICAL", 10}, {"HORIZONTAL", 11},
        {"TOPLEFT_BOTTOMRIGHT", 16}, {"TOPRIGHT_BOTTOMLEFT", 17}, {"WAIT", 7}, {"HELP", 4},
        {"CYCLE", 5}, {"move", 5}, {"", 0}, {"CROSSHAIRS", 0},
    };
    for (auto [name, constant] : names) EXPECT_EQ(pointer_style_constant(text(name)), constant) << name;

    display_state.window_hidden = 1;  // a hidden window's pointer is left alone
    mouse_show(text("WAIT"), true);
    mouse_hide();
    EXPECT_EQ(mouse_state.cursor_request.load(), -1);
    EXPECT_EQ(mouse_state.pointer_style.load(), 7);
    display_state.window_hidden = 0;
    runtime_flags.window_exists = 0;
}

TEST_F(Mouse, MovingThePointerChecksThePage) {
    runtime_flags.window_exists = 1;
    auto warped = [] {
        int64_t w = mouse_state.warp_request.exchange(-1);
        return std::pair<int32_t, int32_t>(int32_t(w >> 32), int32_t(w & 0xFFFFFFFF));
    };
    mouse_move(13, 4);  // cell centres on the text page
    EXPECT_EQ(warped(), std::make_pair(100, 56));
    mouse_move(0.5, 25.5);  // the page's outer edges, clamped to its last pixels
    EXPECT_EQ(warped(), std::make_pair(0, 399));
    for (auto [x, y] : {std::pair{0.4, 1.0}, {80.6, 1.0}, {1.0, 25.6}}) {
        mouse_move(x, y);
        EXPECT_EQ(take_error(), 5) << x << "," << y;
    }
    EXPECT_EQ(mouse_state.warp_request.load(), -1);
    screen_statement(13, 0, 0, screen_given_mode);
    mouse_move(319, 199.4);
    EXPECT_EQ(warped(), std::make_pair(319, 199));
    mouse_move(320, 0);
    EXPECT_EQ(take_error(), 5);
    runtime_flags.window_exists = 0;
    mouse_move(1, 1);  // no window yet: nothing to move
    EXPECT_EQ(mouse_state.warp_request.load(), -1);
}

std::string read(BasicString* s) { return std::string(reinterpret_cast<const char*>(s->chars), size_t(s->length)); }

TEST_F(Mouse, DroppedFilesAreReadInOrderAndFinished) {
    EXPECT_EQ(read(dropped_file(0, false)), "");
    window_event(4, 0, 0, platform_drop_add({"/a one", "/b two", "/c three"}));
    EXPECT_EQ(dropped_file_count(), 3);
    EXPECT_EQ(read(dropped_file(2, true)), "/b two");
    EXPECT_EQ(read(dropped_file(0, false)), "/c three");  // after the one last returned
    EXPECT_EQ(dropped_file_count(), 0);                   // the last one finishes the drop
    EXPECT_EQ(read(dropped_file(1, true)), "");

    window_event(4, 0, 0, platform_drop_add({"/x", "/y"}));
    EXPECT_EQ(read(dropped_file(0, false)), "/x");
    // A new drop in the middle of reading replaces the old one and is read from its
    // first file.
    int64_t newer = platform_drop_add({"/p", std::string(400, 'q')});
    window_event(4, 0, 0, newer);
    EXPECT_EQ(read(dropped_file(0, false)), "/p");
    EXPECT_EQ(read(dropped_file(0, false)), std::string(259, 'q'));  // the name buffer's length
    EXPECT_EQ(platform_drop_count(newer), 0);

    window_event(4, 0, 0, platform_drop_add({"/m"}));
    // Out of range by number, down to the ends of the number range: the drop stays.
    for (int32_t n : {5, 0, -1, INT32_MIN, INT32_MAX}) EXPECT_EQ(read(dropped_file(n, true)), "") << n;
    EXPECT_EQ(dropped_file_count(), 1);
    finish_drop();
    EXPECT_EQ(dropped_file_count(), 0);
    EXPECT_EQ(read(dropped_file(0, false)), "");
}

TEST_F(Mouse, AcceptingDroppedFiles) {
    runtime_flags.window_exists = 1;
    renderer_state.window_handle = 1;
    EXPECT_EQ(accepting_dropped_files(), 0);
    accept_dropped_files(1);
    EXPECT_EQ(accepting_dropped_files(), -1);
    accept_dropped_files(2);
    EXPECT_EQ(accepting_dropped_files(), 0);
    accept_dropped_files(0);
    EXPECT_EQ(accepting_dropped_files(), -1);
    accept_dropped_files(3);
    EXPECT_EQ(take_error(), 5);
    EXPECT_EQ(accepting_dropped_files(), -1);
    platform_drop_accept(false);
    runtime_flags.window_exists = 0;
    renderer_state.window_handle = 0;
}

TEST_F(Mouse, WindowSizeFunctions) {
    renderer_reset();
    set_resize(1, 2);
    EXPECT_EQ(renderer_state.window_follows_frame.load(), 0);
    EXPECT_EQ(renderer_state.resize_mode.load(), 2);
    EXPECT_EQ(window_resized(), 0);
    window_reshaped(800, 500);
    EXPECT_EQ(window_resized(), -1);
    EXPECT_EQ(window_resized(), 0);  // once per reshape
    EXPECT_EQ(resize_width(), 800);
    EXPECT_EQ(resize_height(), 500);
    present(640, 400, 800, 500, 0, 2);
    EXPECT_EQ(scaled_width(), 800);
    EXPECT_EQ(scaled_height(), 500);
    set_resize(2, 0);
    window_reshaped(640, 400);
    EXPECT_EQ(window_resized(), 0);  // a window following the frame reports none
    set_resize(3, 0);
    EXPECT_EQ(take_error(), 5);
    renderer_reset();
}

}  // namespace
