// The renderer's parts that need no window: the hardware drawing command queue with its
// catch-up and collection, hardware image records, the layer order and window events.

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/core/display_state.h"
#include "runtime/screen/hardware_images.h"
#include "runtime/display/frame_ring.h"
#include "runtime/display/renderer.h"
#include "runtime/display/window.h"
#include "runtime/core/flags.h"
#include "runtime/core/lists.h"
#include "runtime/platform/headless.h"

namespace {

class Renderer : public ::testing::Test {
protected:
    void SetUp() override {
        platform_use_headless(true);
        runtime_flags_reset();
        display_state_reset();
        frame_ring_reset();
        renderer_reset();
        hardware_reset();
    }
    void TearDown() override {
        hardware_reset();
        platform_use_headless(false);
    }

    struct Run {
        char name;
        bool catch_up;
        bool operator==(const Run&) const = default;
    };
    std::vector<Run> runs;

    static void record(const HGC& c, bool catch_up, void* context) {
        static_cast<Renderer*>(context)->runs.push_back({static_cast<char>(c.options[0]), catch_up});
    }

    // Queues a command named by options[0], stamped with the given frame number.
    static int32_t queue(char name, int64_t frame, int32_t kind, int32_t destination, int32_t source = 1) {
        display_state.next_frame_number = frame;
        HGC c{};
        c.kind = kind;
        c.destination = destination;
        c.source = source;
        c.options[0] = name;
        return queue_hardware_command(c);
    }

    void render(int64_t latest) {
        HgcRender r;
        r.latest = latest;
        EXPECT_TRUE(run_hardware_pass(r, 0, record, this));
        EXPECT_TRUE(run_hardware_pass(r, -1, record, this));
    }

    // The kinds of the commands kept, in queue order.
    static std::vector<int32_t> queued_kinds() {
        std::vector<int32_t> kinds;
        for (int32_t i = hardware_state.first_command; i;) {
            auto* c = static_cast<HGC*>(list_get(hardware_state.commands, i));
            if (!c) break;
            kinds.push_back(c->kind);
            i = c->next;
        }
        return kinds;
    }
};

TEST_F(Renderer, CommandQueueCatchesUpRunsByLayerAndCollects) {
    queue('A', 5, hgc_draw_image, 0);
    queue('B', 5, hgc_draw_image, 7);
    queue('C', 5, hgc_release_image, 0, 9);
    queue('D', 6, hgc_draw_image, -1);
    queue('E', 6, hgc_free_image, 0, 4);

    // Frame 5 was never rendered: only what draws into images runs, in catch-up; of
    // frame 6 the free runs in the first pass, the second layer's drawing in its own.
    render(6);
    EXPECT_EQ(runs, (std::vector<Run>{{'B', true}, {'E', false}, {'D', false}}));

    // Queuing collects what every rendered frame is done with (A and B); the release C
    // waits while frame 6 may still be drawing its image.
    queue('F', 7, hgc_draw_image, 0);
    EXPECT_EQ(queued_kinds(), (std::vector<int32_t>{hgc_release_image, hgc_draw_image, hgc_free_image, hgc_draw_image}));
    runs.clear();
    render(7);
    EXPECT_EQ(runs, (std::vector<Run>{{'F', false}}));

    // Once frame 7 is rendered the release becomes a free, queued for the next frame,
    // which the renderer runs even when that frame is skipped.
    display_state.next_frame_number = 8;
    collect_hardware_commands();
    std::vector<int32_t> kinds = queued_kinds();
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds.back(), hgc_free_image);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), hgc_release_image), 0);
    runs.clear();
    render(9);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].catch_up);
}

TEST_F(Renderer, HardwareImageRecords) {
    uint32_t pixels[4] = {1, 2, 3, 4};
    int32_t index = new_hardware_img(2, 2, pixels, hardware_img_deferred | hardware_img_copy_pixels);
    ASSERT_GT(index, 0);
    HardwareImg* img = hardware_img_from_handle(index + hardware_handle_base);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->texture, 0u);
    ASSERT_NE(img->pending_pixels, nullptr);
    EXPECT_NE(img->pending_pixels, pixels);
    EXPECT_EQ(img->pending_pixels[3], 4u);
    EXPECT_EQ(img->mag_filter, -1);
    EXPECT_EQ(hardware_img_from_handle(index), nullptr);                    // not a hardware handle
    EXPECT_EQ(hardware_img_from_handle(hardware_handle_end + index), nullptr);

    free_hardware_img(index);
    EXPECT_EQ(hardware_img_get(index), nullptr);
    free_hardware_img(index);
    std::lock_guard<std::mutex> guard(headless_platform.mutex);
    ASSERT_EQ(headless_platform.boxes.size(), 1u);
    EXPECT_EQ(headless_platform.boxes[0].text, "free_hardware_img: image does not exist");
}

TEST_F(Renderer, LayerOrder) {
    set_layer_order(4, 1, 2, 3);
    EXPECT_EQ(renderer_state.gl_layer_position.load(), 1);
    EXPECT_EQ(display_state.software_layer_position.load(), 2);
    EXPECT_EQ(renderer_state.hardware_layer_position.load(), 3);
    EXPECT_EQ(renderer_state.second_hardware_layer_position.load(), 4);

    set_layer_order(1, 1, 0, 0);  // a layer twice: refused
    EXPECT_EQ(runtime_flags.pending_error.load(), 5);
    EXPECT_EQ(display_state.software_layer_position.load(), 2);
    runtime_flags.pending_error = 0;

    set_layer_order(4, 0, 0, 9);  // the program's drawing alone; unknown codes ignored
    EXPECT_EQ(renderer_state.gl_layer_position.load(), 1);
    EXPECT_EQ(display_state.software_layer_position.load(), 0);
    EXPECT_EQ(renderer_state.hardware_layer_position.load(), 0);
}

TEST_F(Renderer, WindowEvents) {
    static std::vector<std::pair<int32_t, int32_t>> pause_keys;
    pause_keys.clear();
    window_handlers.pause_key = [](int32_t, int32_t a, int32_t b) { pause_keys.push_back({a, b}); };
    window_event(1, 0, 0, 0);
    EXPECT_EQ(runtime_flags.close_requests.load(), 1);
    window_event(2, 100019, 1, 0);
    window_event(2, 100019, -1, 0);
    EXPECT_EQ(pause_keys, (std::vector<std::pair<int32_t, int32_t>>{{100019, 1}, {100019, -1}}));
    window_handlers.pause_key = nullptr;
    window_event(9, 1, 1, 0);  // ignored
    EXPECT_EQ(runtime_flags.close_requests.load(), 1);
}

}  // namespace
