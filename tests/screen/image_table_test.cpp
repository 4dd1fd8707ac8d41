/*
 * Tests the image table: start-up pages, selections and built-in images, image_new validation, new
 * images taking over the destination's state, slot reuse and growth, which handles image_free
 * refuses, copies (including to GPU-side images), images_free_all, and the process ending when
 * slot space runs out. Pages sit at slot page + 2, so page 0 is handle -2, and page 7 is slot 9.
 * The two start-up images take slots 10 and 11, so the first program image is -12. Failures are
 * read back through take_error, which also clears the pending error for the next case.
 */
#include <cstring>
#include <vector>

#include "runtime/core/lists.h"
#include "runtime/screen/colours.h"
#include "runtime/screen/hardware_images.h"
#include "runtime/screen/image.h"
#include "screen_fixture.h"

namespace {

using ImageTableTest = ScreenTest;

TEST_F(ImageTableTest, StartUpLeavesPageZeroSelectedAndTheFirstProgramImageAtMinus12) {
    // Visible page, destination and source all start on page 0, handle -2.
    EXPECT_EQ(visible_get(), -2);
    EXPECT_EQ(dest_get(), -2);
    EXPECT_EQ(source_get(), -2);
    EXPECT_EQ(image_table.screen_untouched, 1);
    EXPECT_EQ(image_table.startup_image_small, -10);
    EXPECT_EQ(image_table.startup_image_large, -11);
    const ImageRecord& small = image_record(10);
    const ImageRecord& large = image_record(11);
    EXPECT_EQ(small.compat_mode, 32);
    EXPECT_EQ(small.width, 16);
    EXPECT_EQ(large.width, 32);
    // A picture, not an empty image: opaque pixels inside a clear margin.
    auto* pixels = reinterpret_cast<const uint32_t*>(large.pixels);
    EXPECT_EQ(pixels[0], 0u);
    EXPECT_EQ(pixels[16 * 32 + 16] >> 24, 0xFFu);

    const ImageRecord& p0 = page(0);
    EXPECT_EQ(p0.width, 80);
    EXPECT_EQ(p0.height, 25);
    EXPECT_EQ(p0.font, 16u);
    // Page 0 is an 80 × 25 text page with font 16. Its region runs from row 1 to row 24, and its
    // first cell holds a space (0x20) with attribute 0x07.
    EXPECT_EQ(p0.region_top, 1);
    EXPECT_EQ(p0.region_bottom, 24);
    EXPECT_EQ(p0.pixels[0], 0x20);
    EXPECT_EQ(p0.pixels[1], 0x07);

    // Slots 0 to 11 are taken at start-up, so the first new image gets -12 with no error.
    EXPECT_EQ(image_new(8, 8, 13, true), -12);
    EXPECT_EQ(take_error(), 0);
}

TEST_F(ImageTableTest, ImageNewRejectsBadSizesAndModes) {
    struct Case {
        int32_t width, height, mode;
        bool mode_given;
        int32_t result, error;
    };
    // Zero or negative sizes, a width of 70000 and modes 5, 33, 257 and -1 each return 0 with
    // error 5. Modes 256 and 32, and no mode at all, succeed and take the next slots, -12, -13 and
    // -14.
    const Case cases[] = {
        {    0,  10,   13, true,    0, 5},
        {   10,   0,   13, true,    0, 5},
        {   -4,  10,    0, false,   0, 5},
        {70000,   1,   32, true,    0, 5},
        {   10,  10,    5, true,    0, 5},
        {   10,  10,   33, true,    0, 5},
        {   10,  10,  257, true,    0, 5},
        {   10,  10,   -1, true,    0, 5},
        {   10,  10,  256, true,  -12, 0},
        {   10,  10,   32, true,  -13, 0},
        {   10,  10,    0, false, -14, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " mode " << c.mode);
        EXPECT_EQ(image_new(c.width, c.height, c.mode, c.mode_given), c.result);
        EXPECT_EQ(take_error(), c.error);
    }
    // Nothing happens while an error waits.
    runtime_flags.pending_error.store(5);
    EXPECT_EQ(image_new(10, 10, 32, true), 0);
    EXPECT_EQ(take_error(), 5);
    EXPECT_EQ(image_new(10, 10, 32, true), -15);
}

TEST_F(ImageTableTest, ImageWithoutModeTakesOverTheDestination) {
    screen_statement(13, 0, 0, screen_given_mode);
    dest().fore_colour = 42;
    dest().back_colour = 7;
    dest().transparent_colour = 3;
    dest().print_mode = 1;
    dest().palette[200] = 0x00123456;
    // With no mode given, the image copies the destination's mode 13, colours, transparent colour,
    // print mode and palette contents. The palette goes into its own buffer, shown by the pointer
    // differing.
    int32_t handle = image_new(64, 16, 0, false);
    const ImageRecord& r = image_record(-handle);
    EXPECT_EQ(r.compat_mode, 13);
    EXPECT_EQ(r.fore_colour, 42u);
    EXPECT_EQ(r.back_colour, 7u);
    EXPECT_EQ(r.transparent_colour, 3);
    EXPECT_EQ(r.print_mode, 1);
    EXPECT_EQ(r.palette[200], 0x00123456u);
    EXPECT_NE(r.palette, dest().palette);
    EXPECT_EQ(r.font, 8u);
    EXPECT_EQ(r.region_bottom, 1);  // 16 pixels: two rows of font 8
}

TEST_F(ImageTableTest, FreedSlotsAreReusedAndGrowthKeepsSelectionsValid) {
    int32_t a = image_new(4, 4, 32, true);
    image_free(a, true);
    // A freed slot is handed out again, so the same handle comes back.
    EXPECT_EQ(image_new(4, 4, 32, true), a);

    dest_set(a);
    std::vector<int32_t> handles;
    // Adding image_table_growth images past the first growth doubles the capacity. The cached
    // dest_record and visible_record pointers must then point into the grown table: the
    // destination is still image a at slot 12, and the visible page is still slot 2.
    for (int i = 0; i < image_table_growth; ++i) handles.push_back(image_new(1, 1, 256, true));
    EXPECT_EQ(image_table.capacity, 2 * image_table_growth);
    EXPECT_EQ(image_table.dest_record, &image_record(-a));
    EXPECT_EQ(image_table.visible_record, &image_record(2));
    // a holds slot 12, so the new images run from 13 to 12 + image_table_growth.
    EXPECT_EQ(handles.back(), -(12 + image_table_growth));
    for (int32_t h : handles) image_free(h, true);
    EXPECT_EQ(take_error(), 0);
    // After freeing them in order, the next image_new returns the last one freed, so freed slots
    // come back last-freed first.
    EXPECT_EQ(image_new(1, 1, 256, true), handles.back());
}

TEST_F(ImageTableTest, FreeingRefusesPagesAndBadHandles) {
    struct Case {
        int32_t handle;
        int32_t error;
    };
    // Positive numbers are page numbers, and -2 and -4 are page slots: all set error 5. An unused
    // slot (-1), a slot not yet made (-12) and -8388608 set error 258.
    const Case cases[] = {
        {       0, 5},    // a page number
        {       3, 5},
        {      -2, 5},    // page 0 by its slot
        {      -4, 5},    // page 2
        {      -1, 258},
        {     -12, 258},  // not made yet
        {-8388608, 258},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        image_free(c.handle, true);
        EXPECT_EQ(take_error(), c.error);
    }
    // GPU-side handles go to the renderer without an error.
    image_free(-8388609, true);
    EXPECT_EQ(take_error(), 0);
}

TEST_F(ImageTableTest, FreeingTheDestinationOrSourceSelectsTheVisiblePage) {
    // Active page 1 is given, yet freeing the destination below returns it to the visible page 0
    // (-2), not to the active page.
    screen_statement(0, 1, 0, screen_given_mode | screen_given_active | screen_given_visible);
    int32_t a = image_new(8, 8, 32, true);
    int32_t b = image_new(8, 8, 32, true);
    dest_set(a);
    source_set(b);
    // With the flag false, handle 0 means the destination, image a. Freeing source b likewise
    // resets the source to -2.
    image_free(0, false);  // no handle: the destination
    EXPECT_EQ(dest_get(), visible_get());
    EXPECT_EQ(dest_get(), -2);
    image_free(b, true);
    EXPECT_EQ(source_get(), -2);
    EXPECT_FALSE(image_record(-a).in_use);
    EXPECT_EQ(take_error(), 0);
}

TEST_F(ImageTableTest, CopyHasItsOwnBufferAndPaletteAndIsNoPage) {
    // Handle 1 names page 1 here. The copy takes the first free slot, -12, owns its own pixel and
    // palette buffers, and holds the same 80 × 25 × 2 bytes of cells.
    int32_t copy = image_copy(1, 0, false);
    ASSERT_EQ(copy, -12);
    const ImageRecord& original = page(1);
    const ImageRecord& r = image_record(-copy);
    EXPECT_EQ(r.ownership, static_cast<uint32_t>(owns_pixels | owns_palette));
    EXPECT_NE(r.pixels, original.pixels);
    EXPECT_NE(r.palette, original.palette);
    EXPECT_EQ(std::memcmp(r.pixels, original.pixels, 80 * 25 * 2), 0);
    EXPECT_EQ(r.width, 80);
    image_free(copy, true);
    EXPECT_EQ(take_error(), 0);

    // image_copy fails with -1, where image_new fails with 0. An unknown handle sets 258, and
    // asking a text page for mode 13 sets 5.
    EXPECT_EQ(image_copy(-99, 0, false), -1);
    EXPECT_EQ(take_error(), 258);
    EXPECT_EQ(image_copy(0, 13, true), -1);
    EXPECT_EQ(take_error(), 5);
}

TEST_F(ImageTableTest, CopyToModeThirtyThreeMakesAWorkingHardwareImage) {
    // Clears hardware state so earlier commands do not affect the checks on hardware_state below.
    hardware_reset();
    const ImageRecord& source = image_record(10);  // the 32-bit start-up image
    ASSERT_EQ(source.bytes_per_pixel, 4);
    // Marks the first source pixel so the pending copy can be told apart from an unchanged buffer.
    reinterpret_cast<uint32_t*>(source.pixels)[0] = 0xFF123456u;
    // Mode 33 turns the 32-bit start-up image at slot 10 into a hardware handle instead of a table
    // slot.
    int32_t handle = image_copy(-10, 33, true);
    EXPECT_EQ(take_error(), 0);
    ASSERT_TRUE(is_hardware_handle(handle)) << handle;
    HardwareImg* img = hardware_img_from_handle(handle);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->width, source.width);
    EXPECT_EQ(img->height, source.height);
    // The pixels wait, copied, for the renderer to make the texture.
    ASSERT_NE(img->pending_pixels, nullptr);
    EXPECT_NE(static_cast<void*>(img->pending_pixels), static_cast<void*>(source.pixels));
    EXPECT_EQ(img->pending_pixels[0], 0xFF123456u);
    // The attribute functions reach it through its handle.
    EXPECT_EQ(image_width(handle, true), source.width);
    disable_blending(handle, true);
    EXPECT_EQ(img->blending, 0);
    EXPECT_EQ(take_error(), 0);
    // Freeing it queues its release for the renderer.
    image_free(handle, true);
    EXPECT_EQ(take_error(), 0);
    const HGC* release = static_cast<const HGC*>(list_get(hardware_state.commands, hardware_state.last_command));
    ASSERT_NE(release, nullptr);
    EXPECT_EQ(release->kind, hgc_release_image);
    // The release command is the last entry in hardware_state.commands and names the image by its
    // offset from hardware_handle_base.
    EXPECT_EQ(release->source, handle - hardware_handle_base);
    // Only 32-bit images have GPU-side copies.
    int32_t indexed = image_new(8, 8, 13, true);
    EXPECT_EQ(image_copy(indexed, 33, true), -1);
    EXPECT_EQ(take_error(), 5);
    image_free(indexed, true);
    // Resets again so the queued release does not leak into later tests.
    hardware_reset();
}

TEST_F(ImageTableTest, FreeAllKeepsPages) {
    int32_t a = image_new(8, 8, 32, true);
    int32_t b = image_new(8, 8, 13, true);
    // Making b the destination shows that images_free_all also resets the destination to page 0.
    dest_set(b);
    images_free_all();
    EXPECT_FALSE(image_record(-a).in_use);
    EXPECT_FALSE(image_record(-b).in_use);
    EXPECT_TRUE(page(0).in_use);
    EXPECT_TRUE(image_record(9).in_use);  // page 7
    EXPECT_EQ(dest_get(), -2);
    EXPECT_EQ(take_error(), 0);
}

TEST_F(ImageTableTest, RunningOutOfSlotsEndsTheProcess) {
    // In the death-test child, slot_limit is set to the current capacity, so the growth that
    // image_table_growth new images force is refused. The process must then exit with code 0; the
    // empty pattern accepts any stderr.
    EXPECT_EXIT(
        {
            image_table.slot_limit = image_table.capacity;
            for (int i = 0; i < image_table_growth; ++i) image_new(1, 1, 256, true);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(ImageTableTest, RunningOutOfFreeSlotSpaceEndsTheProcess) {
    EXPECT_EXIT(
        {
            image_table.free_slot_limit = image_table.free_capacity;
            std::vector<int32_t> handles;
            for (int i = 0; i <= image_table_growth; ++i) handles.push_back(image_new(1, 1, 256, true));
            for (int32_t h : handles) image_free(h, true);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(ImageTableTest, StartUpErrorStaysPendingButTheFirstScreenIsMade) {
    // An error pending before the reset survives image_table_reset and screen_first_page and is
    // still reported after them. Page 0 is built anyway, and slots start again at -12.
    runtime_flags.pending_error.store(51);
    image_table_reset();
    screen_first_page();
    EXPECT_EQ(take_error(), 51);
    EXPECT_EQ(dest_get(), -2);
    EXPECT_EQ(page(0).width, 80);
    EXPECT_EQ(image_new(1, 1, 32, true), -12);
}

}  // namespace
