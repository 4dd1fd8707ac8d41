// Interrupt 0x33 from a routine: the usual mouse routine reads the newest event of the
// program's mouse queue, placed on the visible page, through a pointer argument.

#include <gtest/gtest.h>

#include <cstring>

#include "legacy_fixture.h"
#include "runtime/core/lists.h"
#include "runtime/core/runtime_lists.h"
#include "runtime/screen/image.h"

namespace {

// Calls the mouse driver's position service and stores BX, CX and DX through the
// pointer passed as the only argument (an offset in DS), as programs do.
constexpr const char* mouse_routine = R"(
        push bp
        mov bp, sp
        mov ax, 3
        int 0x33
        mov si, [bp+6]
        mov [si], bx
        mov [si+2], cx
        mov [si+4], dx
        pop bp
        retf 2)";

// The argument: DS:0x0100, linear 0x600.
constexpr uint16_t result_pointer = 0x0100;

class MouseInterrupt : public LegacyTest {
protected:
    void SetUp() override {
        LegacyTest::SetUp();
        if (!runtime_lists.mouse_queues) runtime_lists_create();
        MouseQueue* q = queue();
        std::memset(q->events, 0, 65536 * 12);
        q->read_index = q->write_index = 0;
    }

    static MouseQueue* queue() {
        return static_cast<MouseQueue*>(list_get(runtime_lists.mouse_queues, runtime_lists.mouse_read_queue));
    }

    // Appends an event as the window thread does: written first, then made the newest.
    static void add_event(int16_t x, int16_t y, int32_t buttons) {
        MouseQueue* q = queue();
        int32_t next = q->write_index == q->last_index ? 0 : q->write_index + 1;
        uint8_t* e = q->events + next * 12;
        const int16_t movement[2] = {3, -3};
        std::memcpy(e, &x, 2);
        std::memcpy(e + 2, &y, 2);
        std::memcpy(e + 4, &buttons, 4);
        std::memcpy(e + 8, movement, 4);
        q->write_index = next;
    }

    // Runs the usual mouse routine: BX, CX, DX as it stored them.
    void read_driver(uint16_t& bx, uint16_t& cx, uint16_t& dx) {
        call_routine(mouse_routine, {result_pointer});
        bx = static_cast<uint16_t>(machine_value("w:600"));
        cx = static_cast<uint16_t>(machine_value("w:602"));
        dx = static_cast<uint16_t>(machine_value("w:604"));
        EXPECT_EQ(machine_value("esp"), 0xFFFAu);
    }
};

struct PositionCase {
    int32_t mode;  // the screen mode of the visible page
    int16_t x, y;  // window pixels
    int32_t buttons;
    uint16_t bx, cx, dx;
};

TEST_F(MouseInterrupt, ReportsTheNewestEventOnTheVisiblePage) {
    const PositionCase cases[] = {
        // 80 x 25 text with 8 x 16 cells: (100, 50) is column 13, row 4.
        {0, 100, 50, 1, 1, 100, 28},
        {0, 100, 50, 4, 2, 100, 28},          // the right button is 2
        {0, 100, 50, 5, 3, 100, 28},
        {0, 100, 50, 2 | 8 | 16, 0, 100, 28}, // middle button and wheel are not reported
        {0, 0, 0, 0, 0, 4, 4},
        {0, 639, 399, 0, 0, 636, 196},
        {0, -20, 1000, 0, 0, 4, 196},          // clamped to the page
        // 320 x 200 pixels: x doubled in the compatibility modes 1, 7 and 13.
        {13, 100, 50, 1, 1, 200, 50},
        {13, 400, 300, 0, 0, 638, 199},
        {1, 10, 20, 0, 0, 20, 20},
        {7, 319, 0, 0, 0, 638, 0},
        // 640 x 480 and 640 x 350 are reported as they are.
        {12, 600, 470, 4, 2, 600, 470},
        {9, -1, 349, 0, 0, 0, 349},
    };
    for (const PositionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " at " << c.x << ", " << c.y);
        screen_statement(c.mode, 0, 0, screen_given_mode);
        ASSERT_EQ(runtime_flags.pending_error.load(), 0);
        add_event(1, 1, 0);  // an older event
        add_event(c.x, c.y, c.buttons);
        uint16_t bx, cx, dx;
        read_driver(bx, cx, dx);
        EXPECT_EQ(bx, c.bx);
        EXPECT_EQ(cx, c.cx);
        EXPECT_EQ(dx, c.dx);
    }
}

TEST_F(MouseInterrupt, TheNewestEventAlsoAfterTheRingWraps) {
    queue()->write_index = queue()->last_index - 1;
    add_event(8, 16, 0);
    add_event(16, 32, 1);  // lands in slot 0
    EXPECT_EQ(queue()->write_index, 0);
    uint16_t bx, cx, dx;
    read_driver(bx, cx, dx);
    EXPECT_EQ(bx, 1);
    EXPECT_EQ(cx, 20);  // column 3
    EXPECT_EQ(dx, 20);  // row 3
}

TEST_F(MouseInterrupt, WindowPixelsGoThroughTheDisplaysMapping) {
    // A window scaled to twice the frame's size.
    legacy_state.handlers.window_to_frame = [](int32_t wx, int32_t wy, int32_t* fx, int32_t* fy) {
        *fx = wx / 2;
        *fy = wy / 2;
    };
    add_event(200, 100, 0);
    uint16_t bx, cx, dx;
    read_driver(bx, cx, dx);
    EXPECT_EQ(cx, 100);
    EXPECT_EQ(dx, 28);
}

int shows = 0, hides = 0;

TEST_F(MouseInterrupt, ShowAndHideGoToTheDisplay) {
    const char* routine = R"(
        mov ax, 1
        int 0x33
        mov ax, 2
        int 0x33
        mov ax, 2
        int 0x33
        retf)";
    // Without handlers nothing happens.
    call_routine(routine);
    legacy_state.handlers.show_pointer = [] { ++shows; };
    legacy_state.handlers.hide_pointer = [] { ++hides; };
    call_routine(routine);
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(hides, 2);
    // The service is also there for the runtime's own use.
    legacy_state.machine.registers.general[reg_ax] = 1;
    mouse_interrupt(0x33);
    mouse_interrupt(0x133);  // not an interrupt number
    EXPECT_EQ(shows, 2);
}

}  // namespace
