// The mouse in a real window on the X display, driven with XTest: moves, every button
// and both wheel directions arrive in order with their positions in a text page and in
// a pixel page, in the window and after the user resized it; raw movement arrives while
// the pointer is held at the screen's edge; the pointer's shape changes and hides (read
// back with XFixes); files dropped by a drag source reach the program.

#include "display/mouse_fixture.h"
#include "display/window_fixture.h"
#include "runtime/display/window_size.h"
#include "runtime/platform/window_input.h"
#include "support/x11_test_support.h"
#include "support/xdnd_source.h"

#include <X11/cursorfont.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>

using namespace compose_test;
using namespace window_test;

namespace {

class MouseWindow : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        if (IsSkipped()) return;
        mouse_.SetUpForWindow();
        d_ = test_display();
        make_text_page(80, 25);
        ASSERT_TRUE(compose_and_render());
        // Away from where the tests click, then forget what that did.
        move(600, 380);
        pump_for(50);
        forget();
    }
    void TearDown() override {
        if (!d_) return;
        mouse_show(string_from_zstr("DEFAULT"), true);
        set_resize(2, 0);
        pump_for(30);
        mouse_.take();
    }

    // The fixture of the logic tests, for its set-up and readers.
    struct Readers : MouseFixture {
        void TestBody() override {}
        void SetUpForWindow() { MouseFixture::SetUp(); }
        static int32_t take() { return take_error(); }
        static std::vector<Seen> read() { return read_all(); }
    } mouse_;

    void move(int x, int y) {
        XTestFakeMotionEvent(d_, DefaultScreen(d_), x, y, 0);
        XSync(d_, False);
    }
    void click(unsigned button, bool down) {
        XTestFakeButtonEvent(d_, button, down, 0);
        XSync(d_, False);
    }
    void forget() { Readers::read(); }

    // The events of the callbacks (raw movement left out) until `count` have come.
    std::vector<MouseFixture::Seen> events(size_t count) {
        std::vector<MouseFixture::Seen> seen;
        pump_until([&] {
            for (const MouseFixture::Seen& s : Readers::read()) {
                if (s.movement_x == 0 && s.movement_y == 0) seen.push_back(s);
            }
            return seen.size() >= count;
        });
        pump_for(30);
        for (const MouseFixture::Seen& s : Readers::read()) {
            if (s.movement_x == 0 && s.movement_y == 0) seen.push_back(s);
        }
        return seen;
    }

    Display* d_ = nullptr;
};

using Seen = MouseFixture::Seen;

TEST_F(MouseWindow, MovesButtonsAndWheelArriveInOrderOnATextPage) {
    move(100, 50);
    for (unsigned button : {1u, 3u, 2u, 4u, 5u}) {
        click(button, true);
        click(button, false);
    }
    const std::vector<Seen> expected = {
        {13, 4, 0, 0, 0, 0, 0, 0},  {13, 4, 0, 0, 0, 0, 0, 0},   // the move, twice
        {13, 4, -1, 0, 0, 0, 0, 0}, {13, 4, 0, 0, 0, 0, 0, 0},   // left
        {13, 4, 0, -1, 0, 0, 0, 0}, {13, 4, 0, 0, 0, 0, 0, 0},   // right
        {13, 4, 0, 0, -1, 0, 0, 0}, {13, 4, 0, 0, 0, 0, 0, 0},   // middle
        {13, 4, 0, 0, 0, -1, 0, 0}, {13, 4, 0, 0, 0, 0, 0, 0},   // wheel away
        {13, 4, 0, 0, 0, 1, 0, 0},  {13, 4, 0, 0, 0, 0, 0, 0},   // wheel toward
    };
    EXPECT_EQ(events(expected.size()), expected);
}

TEST_F(MouseWindow, PixelPageInTheWindowAndAfterTheUserResizedIt) {
    screen_statement(13, 0, 0, screen_given_mode);  // 320 x 200 pixels
    make_pixel_page(320, 200, 8, 13);
    ASSERT_TRUE(compose_and_render());
    ASSERT_TRUE(pump_until([] { return renderer_state.window_width == 320; }));
    move(100, 50);
    EXPECT_EQ(events(2), (std::vector<Seen>{{100, 50, 0, 0, 0, 0, 0, 0}, {100, 50, 0, 0, 0, 0, 0, 0}}));

    // The user makes the window twice as large; the frame is stretched into it.
    set_resize(1, 1);
    XResizeWindow(d_, program_window(), 640, 400);
    XSync(d_, False);
    ASSERT_TRUE(pump_until([] { return scaled_width() == 640 && scaled_height() == 400; }));
    move(201, 99);
    click(1, true);
    click(1, false);
    const std::vector<Seen> expected = {{100, 49, 0, 0, 0, 0, 0, 0}, {100, 49, 0, 0, 0, 0, 0, 0},
                                        {100, 49, -1, 0, 0, 0, 0, 0}, {100, 49, 0, 0, 0, 0, 0, 0}};
    EXPECT_EQ(events(expected.size()), expected);

    // And the text page again, in the window as large as it is now.
    screen_reset_for_tests();
    make_text_page(80, 25);
    ASSERT_TRUE(compose_and_render());
    move(100, 50);
    EXPECT_EQ(events(2), (std::vector<Seen>{{13, 4, 0, 0, 0, 0, 0, 0}, {13, 4, 0, 0, 0, 0, 0, 0}}));
}

TEST_F(MouseWindow, RawMovementArrivesWhileThePointerIsHeldAtTheEdge) {
    move(0, 100);
    pump_for(100);
    forget();
    XTestFakeRelativeMotionEvent(d_, -30, 0, 0);
    XTestFakeRelativeMotionEvent(d_, -30, 0, 0);
    XSync(d_, False);
    float moved = 0;
    float column = 0, row = 0;
    pump_until([&] {
        for (const Seen& s : Readers::read()) {
            moved += s.movement_x;
            if (s.movement_x != 0) {
                column = s.x;
                row = s.y;
            }
        }
        return moved <= -60;
    });
    EXPECT_EQ(moved, -60);
    EXPECT_EQ(column, 1);  // raw movement keeps the position it found
    EXPECT_EQ(row, 7);

    // Away from the window, which has no focus, the movement is somebody else's.
    XSetInputFocus(d_, PointerRoot, RevertToPointerRoot, CurrentTime);
    move(900, 700);
    pump_for(100);
    forget();
    XTestFakeRelativeMotionEvent(d_, 20, 0, 0);
    XSync(d_, False);
    pump_for(200);
    moved = 0;
    for (const Seen& s : Readers::read()) moved += s.movement_x;
    EXPECT_EQ(moved, 0);
}

struct CursorImage {
    int width = 0, height = 0, xhot = 0, yhot = 0;
    std::vector<unsigned long> pixels;
    bool operator==(const CursorImage&) const = default;
    bool invisible() const {
        for (unsigned long p : pixels) {
            if (p >> 24) return false;
        }
        return true;
    }
};

CursorImage cursor_now(Display* d) {
    CursorImage image;
    if (XFixesCursorImage* c = XFixesGetCursorImage(d)) {
        image = {c->width, c->height, c->xhot, c->yhot,
                 std::vector<unsigned long>(c->pixels, c->pixels + size_t(c->width) * c->height)};
        XFree(c);
    }
    return image;
}

TEST_F(MouseWindow, PointerShapesAreTheServersCursorsAndHide) {
    int event_base = 0, error_base = 0;
    if (!XFixesQueryExtension(d_, &event_base, &error_base)) GTEST_SKIP() << "no XFixes";
    // What the server shows for each cursor of its cursor font, over a window of ours.
    Window probe = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 700, 0, 60, 60, 0, 0, 0);
    XMapWindow(d_, probe);
    XSync(d_, False);
    auto reference = [&](unsigned shape) {
        Cursor cursor = XCreateFontCursor(d_, shape);
        XDefineCursor(d_, probe, cursor);
        move(720, 20);
        pause_ms(30);
        CursorImage image = cursor_now(d_);
        XFreeCursor(d_, cursor);
        return image;
    };
    const std::pair<const char*, unsigned> styles[] = {
        {"crosshair", XC_crosshair}, {"TEXT", XC_xterm}, {"WAIT", XC_watch}, {"DEFAULT", XC_left_ptr}};
    for (auto [style, shape] : styles) {
        CursorImage expected = reference(shape);
        move(100, 100);
        mouse_show(string_from_zstr(style), true);
        EXPECT_TRUE(pump_until([&] { return cursor_now(d_) == expected; }, 2000)) << style;
    }
    mouse_show(string_from_zstr("crosshair"), true);
    mouse_hide();
    EXPECT_TRUE(pump_until([&] { return cursor_now(d_).invisible(); }, 2000));
    CursorImage crosshair = reference(XC_crosshair);
    move(100, 100);
    mouse_show(nullptr, false);  // shown again in the style it had
    EXPECT_TRUE(pump_until([&] { return cursor_now(d_) == crosshair; }, 2000));
    XDestroyWindow(d_, probe);
    XSync(d_, False);
}

TEST_F(MouseWindow, MovingThePointerWarpsItInTheWindow) {
    mouse_move(13, 4);
    ASSERT_TRUE(pump_until([&] {
        Window root, child;
        int rx, ry, x = -1, y = -1;
        unsigned mask;
        XQueryPointer(d_, program_window(), &root, &child, &rx, &ry, &x, &y, &mask);
        return x == 100 && y == 56;
    }));
}

std::string text_of(BasicString* s) { return std::string(reinterpret_cast<const char*>(s->chars), size_t(s->length)); }

TEST_F(MouseWindow, DroppedFilesReachTheProgram) {
    accept_dropped_files(1);
    ASSERT_TRUE(pump_until([] { return platform_drop_announced(); }));
    const std::string first = "/tmp/a folder/first one.txt";
    const std::string second = "/tmp/\xC3\xBC\xC3\xB1\xC3\xAF c\xC3\xB6" "de/\xE2\x98\x83 snow.txt";
    DragOutcome out =
        drag_and_drop(program_window(), 50, 50, "text/uri-list", file_uri(first) + "\r\n" + file_uri(second) + "\r\n");
    EXPECT_TRUE(out.finished_accepted);
    ASSERT_TRUE(pump_until([] { return dropped_file_count() == 2; }));
    EXPECT_EQ(text_of(dropped_file(0, false)), first);
    EXPECT_EQ(text_of(dropped_file(0, false)), second);
    EXPECT_EQ(text_of(dropped_file(0, false)), "");
    EXPECT_EQ(dropped_file_count(), 0);

    DragOutcome refused = drag_and_drop(program_window(), 50, 50, "text/plain", "just words", true);
    EXPECT_TRUE(refused.finished);
    EXPECT_FALSE(refused.finished_accepted);
    pump_for(50);
    EXPECT_EQ(dropped_file_count(), 0);
    accept_dropped_files(2);
    EXPECT_TRUE(pump_until([] { return !platform_drop_announced(); }));
}

}  // namespace
