// The blending tables, the image attribute operations and the colour functions.

#include "runtime/screen/colours.h"

#include <atomic>
#include <mutex>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/screen/font_rasteriser.h"
#include "runtime/screen/fonts.h"
#include "runtime/screen/hardware_images.h"
#include "runtime/screen/screen_lock.h"

// Laid out as 256 planes, one per alpha, each indexed by source << 8 | destination, so the entry
// at a << 16 | s << 8 | d is d moved towards s by a/255; plane 0 gives d, plane 255 gives s.
uint8_t* blend_table = nullptr;
// Indexed by i << 8 | j, it holds the alpha of two coverages laid over each other: 255 with
// anything gives 255, 0 with 0 gives 0, and 128 with 128 gives 191.75, stored as 192.
uint8_t* alpha_table = nullptr;

// Builds both tables once, 16 MiB and 64 KiB. Returns true when they exist afterwards; on a failed
// allocation it frees both and leaves both pointers null, so a later call tries again.
bool build_blend_tables() {
    // Drawing happens on the program thread; the lock keeps a second drawing thread (a
    // test's, say) from building them twice.
    static std::mutex building;
    std::lock_guard<std::mutex> guard(building);
    // Checked under the lock, so a caller that waited behind the builder finds the finished tables
    // and returns at once.
    if (blend_table) return true;
    auto* blend = static_cast<uint8_t*>(std::malloc(size_t{256} * 256 * 256));
    auto* alpha = static_cast<uint8_t*>(std::malloc(size_t{256} * 256));
    if (!blend || !alpha) {
        std::free(blend);
        std::free(alpha);
        return false;
    }
    // Rounded to nearest, ties to even (the default rounding mode).
    for (int a = 0; a < 256; ++a) {
        double f = a / 255.0;
        uint8_t* plane = blend + (static_cast<size_t>(a) << 16);
        for (int s = 0; s < 256; ++s) {
            for (int d = 0; d < 256; ++d) {
                // Worked case: a = 51 makes f = 0.2, so s = 200 over d = 100 gives 100 * 0.8 + 200
                // * 0.2 = 120.
                plane[s << 8 | d] = static_cast<uint8_t>(std::nearbyint(d * (1.0 - f) + f * s));
            }
        }
    }
    for (int i = 0; i < 256; ++i) {
        for (int j = 0; j < 256; ++j) {
            alpha[i << 8 | j] =
                static_cast<uint8_t>(std::nearbyint(255.0 * (1.0 - (1.0 - i / 255.0) * (1.0 - j / 255.0))));
        }
    }
    // The blend table first: blend_colour looks at the alpha table to see that both exist.
    blend_table = blend;
    // The release fence keeps the filled contents and the blend_table store ahead of the
    // alpha_table store, which is what makes a non-null alpha_table mean both tables are complete.
    std::atomic_thread_fence(std::memory_order_release);
    alpha_table = alpha;
    return true;
}

namespace {

// The image an attribute operation works on; null (error 258 raised) when the handle
// names none.
ImageRecord* target_image(int32_t handle, bool handle_given) {
    // Slot zero stands for no image.
    int32_t slot = resolve_image_or_dest(handle, handle_given, ErrorCode::invalid_handle);
    return slot ? &image_record(slot) : nullptr;
}

// Out-of-range components are pinned, not rejected: -5 becomes 0 and 300 becomes 255.
int32_t clamp_component(int32_t v) { return std::clamp(v, 0, 255); }

// Highest palette index a colour of the image may use: text attributes have 16 colours.
uint32_t last_palette_index(const ImageRecord& r) {
    // Not a text image: colour_mask is capped at 255, so a mask of 1 allows only indices 0 and 1.
    return r.is_text ? 15u : std::min<uint32_t>(r.colour_mask, 255u);
}

uint32_t* pixels32(ImageRecord& r) { return reinterpret_cast<uint32_t*>(r.pixels); }
// Widening width before the multiply keeps the product of two int32 dimensions from overflowing.
size_t pixel_count(const ImageRecord& r) { return static_cast<size_t>(r.width) * r.height; }

// For a 32-bit image the colour itself is taken apart: 0x80FF4020 with shift 16 gives 255. For any
// other image the colour is a palette index, and an index past the image's last one, or an image
// with no palette, is an illegal function call.
int32_t colour_component(uint32_t colour, int32_t handle, bool handle_given, int shift) {
    if (error_pending()) return 0;
    const ImageRecord* r = target_image(handle, handle_given);
    if (!r) return 0;
    if (r->compat_mode == 32) return static_cast<int32_t>(colour >> shift & 0xFF);
    if (colour > last_palette_index(*r) || !r->palette) {
        raise_error(ErrorCode::illegal_function_call);
        return 0;
    }
    // Alpha of a palette index is 0 only for the transparent index and 255 otherwise; the widened
    // compare keeps a transparent_colour of -1 from ever matching.
    if (shift == 24) return static_cast<int64_t>(colour) == r->transparent_colour ? 0 : 255;
    return static_cast<int32_t>(r->palette[colour] >> shift & 0xFF);
}

}  // namespace

// ---------------------------------------------------------------- attributes

void enable_blending(int32_t handle, bool handle_given) {
    if (error_pending()) return;
    // Hardware handles have no image record; a failed change is reported as an invalid handle.
    if (handle_given && is_hardware_handle(handle)) {
        if (!hardware_image_set_blending(handle, true)) raise_error(ErrorCode::invalid_handle);
        return;
    }
    ImageRecord* r = target_image(handle, handle_given);
    if (!r) return;
    // Blending is only for 32-bit images; asking for it on any other image is an illegal function
    // call.
    if (r->compat_mode != 32) return raise_error(ErrorCode::illegal_function_call);
    ScreenLock guard(screen_lock());
    r->blend_off = 0;
}

void disable_blending(int32_t handle, bool handle_given) {
    if (error_pending()) return;
    if (handle_given && is_hardware_handle(handle)) {
        if (!hardware_image_set_blending(handle, false)) raise_error(ErrorCode::invalid_handle);
        return;
    }
    ImageRecord* r = target_image(handle, handle_given);
    // Unlike enable_blending, a paletted image is passed over here with no error.
    if (!r || r->compat_mode != 32) return;
    ScreenLock guard(screen_lock());
    r->blend_off = 1;
}

int32_t is_blending(int32_t handle, bool handle_given) {
    if (error_pending()) return 0;
    const ImageRecord* r = target_image(handle, handle_given);
    // True is -1 and false is 0.
    return r && r->compat_mode == 32 && !r->blend_off ? -1 : 0;
}

// given is a set of flags saying which arguments the caller passed.
void set_clear_colour(uint32_t colour, int32_t handle, int32_t given) {
    if (error_pending()) return;
    ImageRecord* r = target_image(handle, given & clear_given_handle);
    if (!r) return;
    bool none = given & clear_given_none;
    bool has_colour = given & clear_given_colour;
    if (r->is_text) {
        // A text image accepts only the bare form with no colour; anything else is an error, and
        // nothing is changed either way.
        if (has_colour || !none) raise_error(ErrorCode::illegal_function_call);
        return;
    }
    // Exactly one of a colour or none must be given.
    if (none == has_colour) return raise_error(ErrorCode::illegal_function_call);
    ScreenLock guard(screen_lock());
    // A 32-bit image stores no transparent colour. Every pixel whose RGB matches gets alpha 0, so
    // colour 0xFF102030 turns pixel 0xFF102030 into 0x00102030, and none does nothing.
    if (r->compat_mode == 32) {
        if (none) return;
        uint32_t rgb = colour & 0xFFFFFFu;
        uint32_t* p = pixels32(*r);
        for (size_t i = 0, n = pixel_count(*r); i < n; ++i) {
            if ((p[i] & 0xFFFFFFu) == rgb) p[i] = rgb;
        }
        return;
    }
    // -1 marks a paletted image as having no transparent index.
    if (none) {
        r->transparent_colour = -1;
    } else if (colour >= 256) {
        raise_error(ErrorCode::illegal_function_call);
    } else {
        r->transparent_colour = static_cast<int32_t>(colour);
    }
}

int32_t get_clear_colour(int32_t handle, bool handle_given) {
    if (error_pending()) return 0;
    const ImageRecord* r = target_image(handle, handle_given);
    if (!r) return 0;
    // A text image answers -1 and a 32-bit image 0; a paletted image gives its transparent index,
    // or -1 when it has none.
    if (r->is_text) return -1;
    return r->compat_mode == 32 ? 0 : r->transparent_colour;
}

void set_alpha(int32_t alpha, uint32_t from, uint32_t to, int32_t handle, int32_t given) {
    if (error_pending()) return;
    ImageRecord* r = target_image(handle, given & alpha_given_handle);
    if (!r) return;
    bool has_from = given & alpha_given_colour;
    bool has_to = given & alpha_given_second;
    // A second colour only ever completes a range.
    if (r->compat_mode != 32 || alpha < 0 || alpha > 255 || (has_to && !has_from)) return raise_error(ErrorCode::illegal_function_call);
    ScreenLock guard(screen_lock());
    uint32_t a = static_cast<uint32_t>(alpha) << 24;
    uint32_t* p = pixels32(*r);
    size_t n = pixel_count(*r);
    if (!has_from) {
        // With no colour given, every pixel takes the new alpha and keeps its RGB.
        for (size_t i = 0; i < n; ++i) p[i] = (p[i] & 0xFFFFFFu) | a;
    } else if (has_to && from != to) {
        uint8_t low[4], high[4];
        for (int k = 0; k < 4; ++k) {
            uint8_t x = static_cast<uint8_t>(from >> (k * 8)), y = static_cast<uint8_t>(to >> (k * 8));
            low[k] = std::min(x, y);
            high[k] = std::max(x, y);
        }
        for (size_t i = 0; i < n; ++i) {
            bool inside = true;
            for (int k = 0; k < 4 && inside; ++k) {
                uint8_t byte = static_cast<uint8_t>(p[i] >> (k * 8));
                inside = byte >= low[k] && byte <= high[k];
            }
            if (inside) p[i] = (p[i] & 0xFFFFFFu) | a;
        }
    } else {
        // With one colour, or two equal ones, all 32 bits must match, so the pixel's current alpha
        // counts too.
        for (size_t i = 0; i < n; ++i) {
            if (p[i] == from) p[i] = (from & 0xFFFFFFu) | a;
        }
    }
}

namespace {

int32_t image_dimension(int32_t handle, bool handle_given, bool want_width) {
    if (error_pending()) return 0;
    // Hardware images answer from their own size query, not from an image record.
    if (handle_given && is_hardware_handle(handle)) {
        int32_t width = 0, height = 0;
        if (!hardware_image_size(handle, width, height)) raise_error(ErrorCode::invalid_handle);
        return want_width ? width : height;
    }
    // Only a console image reports the console window's size, and there is no console.
    const ImageRecord* r = target_image(handle, handle_given);
    if (!r) return 0;
    return want_width ? r->width : r->height;
}

}  // namespace

int32_t image_width(int32_t handle, bool handle_given) { return image_dimension(handle, handle_given, true); }
int32_t image_height(int32_t handle, bool handle_given) { return image_dimension(handle, handle_given, false); }

int32_t pixel_size(int32_t handle, bool handle_given) {
    if (error_pending()) return 0;
    const ImageRecord* r = target_image(handle, handle_given);
    if (!r || r->is_text) return 0;
    // Bytes per pixel: 4 for 32-bit images, 1 for paletted ones, and 0 for text.
    return r->compat_mode == 32 ? 4 : 1;
}

uint32_t get_fore_colour(int32_t handle, bool handle_given) {
    if (error_pending()) return 0;
    const ImageRecord* r = target_image(handle, handle_given);
    return r ? r->fore_colour : 0;
}

uint32_t get_back_colour(int32_t handle, bool handle_given) {
    if (error_pending()) return 0;
    const ImageRecord* r = target_image(handle, handle_given);
    return r ? r->back_colour : 0;
}

uint32_t get_palette_colour(int32_t index, int32_t handle, bool handle_given) {
    if (error_pending()) return 0;
    const ImageRecord* r = target_image(handle, handle_given);
    if (!r) return 0;
    if (!r->palette || index < 0 || index > 255) {
        raise_error(ErrorCode::illegal_function_call);
        return 0;
    }
    // Entries read back as opaque, whatever alpha byte was stored.
    return r->palette[index] | 0xFF000000u;
}

void set_palette_colour(int32_t index, uint32_t colour, int32_t handle, bool handle_given) {
    if (error_pending()) return;
    ImageRecord* r = target_image(handle, handle_given);
    if (!r) return;
    if (!r->palette || index < 0 || index > 255) return raise_error(ErrorCode::illegal_function_call);
    ScreenLock guard(screen_lock());
    // Stored as given, alpha byte included.
    r->palette[index] = colour;
}

void copy_palette(int32_t from, int32_t to, int32_t given) {
    if (error_pending()) return;
    // Without the from or to flag, the current source or destination image stands in.
    int32_t a = given & copy_palette_given_from ? resolve_image(from, ErrorCode::invalid_handle) : image_table.source_image;
    if (!a) return raise_error(ErrorCode::invalid_handle);
    int32_t b = given & copy_palette_given_to ? resolve_image(to, ErrorCode::invalid_handle) : image_table.dest_image;
    if (!b) return raise_error(ErrorCode::invalid_handle);
    const ImageRecord& s = image_record(a);
    ImageRecord& d = image_record(b);
    if (!s.palette || !d.palette) return raise_error(ErrorCode::illegal_function_call);
    ScreenLock guard(screen_lock());
    // All 256 entries are copied; memmove keeps copying an image's palette onto itself
    // well-defined.
    std::memmove(d.palette, s.palette, 256 * sizeof(uint32_t));
}

int32_t get_font(int32_t handle, bool handle_given) {
    if (error_pending()) return 0;
    const ImageRecord* r = target_image(handle, handle_given);
    return r ? static_cast<int32_t>(r->font) : 0;
}

void free_font(int32_t font) {
    if (error_pending()) return;
    // Fonts below 32 cannot be freed.
    if (font < 32 || !font_is_valid(static_cast<uint32_t>(font))) return raise_error(ErrorCode::invalid_handle);
    const ImageTable& t = image_table;
    // A font still set on any image in use, from slot 2 up, cannot be freed.
    for (int32_t slot = 2; slot < t.slot_count; ++slot) {
        if (t.records[slot].in_use && t.records[slot].font == static_cast<uint32_t>(font)) return raise_error(ErrorCode::illegal_function_call);
    }
    ScreenLock guard(screen_lock());
    rasteriser_free(font_table.font_object[font]);
    font_table.font_object[font] = 0;
}

void set_print_mode(int32_t mode, int32_t handle, bool handle_given) {
    if (error_pending()) return;
    ImageRecord* r = target_image(handle, handle_given);
    if (!r) return;
    // Text cells always carry both colours.
    if (r->is_text && mode != 1) return raise_error(ErrorCode::illegal_function_call);
    ScreenLock guard(screen_lock());
    // The argument is mapped, not stored: 1 to 3, 2 to 1 and 3 to 2, so get_print_mode returns the
    // mapped value. Any other mode on a non-text image leaves the setting unchanged.
    switch (mode) {
        case 1: r->print_mode = 3; break;
        case 2: r->print_mode = 1; break;
        case 3: r->print_mode = 2; break;
        default: break;
    }
}

int32_t get_print_mode(int32_t handle, bool handle_given) {
    if (error_pending()) return 0;
    const ImageRecord* r = target_image(handle, handle_given);
    return r ? r->print_mode : 0;
}

// ---------------------------------------------------------------- colour functions

uint32_t nearest_palette_index(int32_t red, int32_t green, int32_t blue, const ImageRecord& image) {
    // Distance is the sum of absolute RGB differences, at most 765, so the start value of 1000
    // always gives way. An exact match returns at once, and on ties the lower index wins: (10,0,0)
    // against (0,0,0) and (20,0,0) picks index 0.
    if (!image.palette) return 0;
    uint32_t last = last_palette_index(image);
    int32_t best = 1000;
    uint32_t best_index = 0;
    for (uint32_t i = 0; i <= last; ++i) {
        uint32_t e = image.palette[i];
        int32_t distance = std::abs(red - static_cast<int32_t>(e >> 16 & 0xFF)) +
                           std::abs(green - static_cast<int32_t>(e >> 8 & 0xFF)) +
                           std::abs(blue - static_cast<int32_t>(e & 0xFF));
        if (distance == 0) return i;
        if (distance < best) {
            best = distance;
            best_index = i;
        }
    }
    return best_index;
}

uint32_t make_rgb(int32_t red, int32_t green, int32_t blue, int32_t handle, bool handle_given) {
    // An alpha of 255 makes the colour opaque.
    return make_rgba(red, green, blue, 255, handle, handle_given);
}

uint32_t make_rgba(int32_t red, int32_t green, int32_t blue, int32_t alpha, int32_t handle,
                   bool handle_given) {
    if (error_pending()) return 0;
    const ImageRecord* r = target_image(handle, handle_given);
    if (!r) return 0;
    red = clamp_component(red);
    green = clamp_component(green);
    blue = clamp_component(blue);
    alpha = clamp_component(alpha);
    // Packed as ARGB: make_rgba(300, -4, 16, 128) gives 0x80FF0010.
    if (r->compat_mode == 32) {
        return static_cast<uint32_t>(alpha) << 24 | static_cast<uint32_t>(red) << 16 |
               static_cast<uint32_t>(green) << 8 | static_cast<uint32_t>(blue);
    }
    // On a paletted image, full transparency becomes the transparent index when one is set; any
    // other alpha is dropped.
    if (alpha == 0 && r->transparent_colour != -1) return static_cast<uint32_t>(r->transparent_colour);
    return nearest_palette_index(red, green, blue, *r);
}

int32_t colour_alpha(uint32_t colour, int32_t handle, bool handle_given) {
    return colour_component(colour, handle, handle_given, 24);
}
int32_t colour_red(uint32_t colour, int32_t handle, bool handle_given) {
    return colour_component(colour, handle, handle_given, 16);
}
int32_t colour_green(uint32_t colour, int32_t handle, bool handle_given) {
    return colour_component(colour, handle, handle_given, 8);
}
int32_t colour_blue(uint32_t colour, int32_t handle, bool handle_given) {
    return colour_component(colour, handle, handle_given, 0);
}
