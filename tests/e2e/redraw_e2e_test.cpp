// When the window redraws: a still page, text or pixels, that another window covered is
// drawn again when it is uncovered (the window skips frames identical to the one shown,
// so only the exposure brings it back); a blinking cursor changes only its own rows; a
// key's echo shows as soon as its frame is composed, not at the next tick of a redraw
// timer slowed to once a second.

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <set>

#include "e2e/program_runner.h"

namespace {

class Redraw : public ::testing::Test {
protected:
    void SetUp() override {
        d_ = test_display();
        if (!d_) GTEST_SKIP() << "no X display";
    }
    Display* d_ = nullptr;
};

// A black window over `target`, outside any window manager's care.
Window cover_window(Display* d, Window target) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(d, target, &attributes);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(d, target, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    XSetWindowAttributes set{};
    set.override_redirect = True;
    set.background_pixel = BlackPixel(d, DefaultScreen(d));
    Window cover = XCreateWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(attributes.width),
                                 static_cast<unsigned>(attributes.height), 0, CopyFromParent, InputOutput,
                                 CopyFromParent, CWOverrideRedirect | CWBackPixel, &set);
    XMapRaised(d, cover);
    XSync(d, False);
    return cover;
}

// Covers the window a while, uncovers it and waits for the picture it showed before.
void expect_drawn_again_after_cover(Display* d, Window w) {
    WindowPixels before;
    ASSERT_TRUE(grab_window(d, w, before));
    Window cover = cover_window(d, w);
    pause_ms(300);
    WindowPixels covered;
    ASSERT_TRUE(grab_window(d, w, covered));
    if (covered.pixels == before.pixels) GTEST_SKIP() << "this X server keeps covered window contents";

    XDestroyWindow(d, cover);
    XSync(d, False);
    WindowPixels after;
    bool back = false;
    for (int i = 0; i < 100 && !back; ++i) {
        pause_ms(20);
        back = grab_window(d, w, after) && after.pixels == before.pixels;
    }
    EXPECT_TRUE(back) << "the uncovered window was not drawn again";
}

// Waits until two grabs 300 ms apart show the same picture of at least `colours`
// colours (a window still being mapped or resized cannot be grabbed yet; a program still
// starting shows a blank page for a while).
bool wait_until_still(Display* d, Window w, size_t colours) {
    WindowPixels a, b;
    for (int i = 0; i < 40; ++i) {
        bool first = grab_window(d, w, a);
        pause_ms(300);
        if (first && grab_window(d, w, b) && a.width == b.width && a.height == b.height && a.pixels == b.pixels &&
            std::set<uint32_t>(a.pixels.begin(), a.pixels.end()).size() >= colours) {
            return true;
        }
    }
    return false;
}

TEST_F(Redraw, AStillPageComesBackAfterAnotherWindowCoveredIt) {
    Program program(d_, VARNO_SLEEPER_PATH);
    ASSERT_TRUE(program.wait_for_window("Untitled"));
    ScreenRows sleeping(25);
    sleeping[0] = "Sleeping";
    ASSERT_EQ(program.wait_for_screen(sleeping), sleeping);
    ASSERT_TRUE(wait_until_still(d_, program.window(), 2));
    expect_drawn_again_after_cover(d_, program.window());
    program.type("k");
    pause_ms(200);
    program.type("q");
    EXPECT_EQ(program.wait_for_exit(), 0);
}

TEST_F(Redraw, AStillPixelPageComesBackAfterAnotherWindowCoveredIt) {
    // The drawing example's mode 12 picture waits for a key without a cursor.
    Program program(d_, VARNO_DRAW_PATH);
    ASSERT_TRUE(program.wait_for_window("Drawing"));
    // The landscape has many colours; a page still being drawn is not the one to cover.
    ASSERT_TRUE(wait_until_still(d_, program.window(), 8));
    expect_drawn_again_after_cover(d_, program.window());
    program.type("k");
    // The second picture and the end prompt follow; a key typed before the prompt shows
    // does not count, and on a loaded machine (or under a sanitizer) drawing takes a
    // while: a key goes now and then until the program ends.
    int exit_code = -1;
    for (int attempt = 0; attempt < 20 && exit_code == -1; ++attempt) {
        pause_ms(300);
        program.type("k");
        exit_code = program.wait_for_exit(700);
    }
    EXPECT_EQ(exit_code, 0);
}

TEST_F(Redraw, ABlinkingCursorChangesOnlyItsOwnRows) {
    Program program(d_, VARNO_PROGRAM_PATH);
    ASSERT_TRUE(program.wait_for_window());
    for (int i = 0; i < 300 && program.screen()[2] != "boot:"; ++i) pause_ms(20);
    ASSERT_EQ(program.screen()[2], "boot:");
    // The cursor stands after "boot: " on the third row: pixel rows 32 to 47.
    WindowPixels first, later;
    ASSERT_TRUE(grab_window(d_, program.window(), first));
    int changes = 0;
    for (int i = 0; i < 40; ++i) {
        pause_ms(50);
        ASSERT_TRUE(grab_window(d_, program.window(), later));
        ASSERT_EQ(later.pixels.size(), first.pixels.size());
        bool changed = false;
        for (size_t p = 0; p < later.pixels.size(); ++p) {
            if (later.pixels[p] == first.pixels[p]) continue;
            int y = static_cast<int>(p / static_cast<size_t>(later.width));
            ASSERT_TRUE(y >= 32 && y < 48) << "pixel row " << y << " changed";
            changed = true;
        }
        changes += changed;
    }
    // Both phases of the blink were seen.
    EXPECT_GT(changes, 0);
    EXPECT_LT(changes, 40);
}

TEST_F(Redraw, AnEchoShowsWithoutWaitingForTheRedrawTimer) {
    Program program(d_, VARNO_SLOW_ECHO_PATH);
    ASSERT_TRUE(program.wait_for_window("Untitled"));
    ScreenRows prompt(25);
    prompt[0] = "Type:";
    ASSERT_EQ(program.wait_for_screen(prompt), prompt) << describe(program.screen());
    // The timer draws once a second: keys echoed at its ticks would take 500 ms on
    // average. Each key here must show well before that, every time.
    std::string typed;
    for (char c : std::string("vwxyz")) {
        typed += c;
        auto begin = std::chrono::steady_clock::now();
        program.type(std::string(1, c));
        bool shown = false;
        double ms = 0;
        while (!shown && ms < 2000) {
            shown = program.screen()[0] == "Type: " + typed;
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
        }
        EXPECT_TRUE(shown) << "'" << c << "' never echoed";
        EXPECT_LT(ms, 400.0) << "'" << c << "' echoed only after " << ms << " ms";
    }
    program.type("\n");
    ScreenRows done(25);
    done[0] = "Type: vwxyz";
    done[1] = "vwxyz";
    done[24] = "Press any key to continue";
    ScreenRows shown = program.wait_for_screen(done, 4000);
    EXPECT_EQ(shown, done) << describe(shown);
    program.type("q");
    EXPECT_EQ(program.wait_for_exit(), 0);
}

}  // namespace
