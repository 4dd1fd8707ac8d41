// Memory blocks over images and pages, and the console image.

#include <cstring>

#include "runtime/core/lists.h"
#include "runtime/screen/console_image.h"
#include "runtime/screen/image_memory.h"
#include "screen/screen_fixture.h"

namespace {

class ImageMemory : public ScreenTest {};

TEST_F(ImageMemory, BlocksCoverThePixelsAndShareTheImagesLock) {
    int32_t handle = image_new(10, 4, 32, true);
    ASSERT_LT(handle, -1);
    MemBlock b = mem_of_image(handle, true);
    const ImageRecord& r = image_record(-handle);
    EXPECT_EQ(b.offset, reinterpret_cast<uint64_t>(r.pixels));
    EXPECT_EQ(b.size, 10u * 4 * 4);
    EXPECT_EQ(b.type, 3204u);
    EXPECT_EQ(b.element_size, 4u);
    EXPECT_EQ(b.image, handle);
    EXPECT_EQ(b.lock, r.lock);
    EXPECT_EQ(b.lock->kind, lock_kind_image);
    // A second block shares the lock.
    MemBlock again = mem_of_image(handle, true);
    EXPECT_EQ(again.lock, b.lock);
    EXPECT_EQ(again.lock_id, b.lock_id);

    const uint32_t red = 0xFFFF0000;
    mem_fill(b, b.offset + 4, 8, reinterpret_cast<const uint8_t*>(&red), 4);
    EXPECT_EQ(take_error(), 0);
    uint32_t second;
    std::memcpy(&second, r.pixels + 4, 4);
    EXPECT_EQ(second, red);

    // A block over an image goes stale once the image is freed.
    image_free(handle, true);
    EXPECT_EQ(mem_exists(b), 0);
    EXPECT_EQ(mem_exists(again), 0);
    mem_fill(b, b.offset, 4, reinterpret_cast<const uint8_t*>(&red), 4);
    EXPECT_EQ(take_error(), 308);
}

TEST_F(ImageMemory, PagesTheDestinationAndErrors) {
    screen_statement(13, 0, 0, screen_given_mode);
    MemBlock page0 = mem_of_image(0, true);
    EXPECT_EQ(page0.size, 320u * 200);
    EXPECT_EQ(page0.type, 3201u);
    EXPECT_EQ(page0.offset, reinterpret_cast<uint64_t>(page(0).pixels));
    MemBlock dest_block = mem_of_image(0, false);
    EXPECT_EQ(dest_block.offset, page0.offset);
    EXPECT_EQ(take_error(), 0);

    // A new screen mode frees the pages: their blocks go stale.
    screen_statement(0, 0, 0, screen_given_mode);
    EXPECT_EQ(mem_exists(page0), 0);
    MemBlock text = mem_of_image(0, true);
    EXPECT_EQ(text.size, uint64_t{page(0).width} * page(0).height * 2);
    EXPECT_EQ(text.offset, reinterpret_cast<uint64_t>(page(0).pixels));
    EXPECT_EQ(text.element_size, 2u);

    struct Case {
        int32_t handle;
        int32_t error;
    };
    for (Case c : {Case{-500, 258}, Case{-1, 258}, Case{hardware_handle_base, 258}}) {
        SCOPED_TRACE(c.handle);
        MemBlock bad = mem_of_image(c.handle, true);
        EXPECT_EQ(take_error(), c.error);
        EXPECT_EQ(bad.size, 0u);
        EXPECT_EQ(bad.type, 0u);
        EXPECT_EQ(bad.lock_id, mem_dead_lock_id);
        EXPECT_EQ(mem_exists(bad), 0);
    }
}

TEST_F(ImageMemory, ConsoleImageIsMadeOnceAndOutlivesFreeingEveryImage) {
    EXPECT_EQ(image_table.console_image, -1);
    int32_t console = console_image_handle();
    ASSERT_LT(console, -1);
    EXPECT_EQ(console_image_handle(), console);
    const ImageRecord& r = image_record(-console);
    EXPECT_EQ(r.is_console, 1);
    EXPECT_EQ(r.width, 80);
    EXPECT_EQ(r.height, 25);
    images_free_all();
    EXPECT_TRUE(image_record(-console).in_use);
    image_free(console, true);
    EXPECT_EQ(image_table.console_image, -1);
}

}  // namespace
