/*
 * Turns program values into what the drawing code uses: colours become 32 bits, an element pointer
 * becomes the byte span to its array's end, and PMAP is worked out from the destination image's
 * graphics state. colour_argument and pmap_value give 0 when an error is pending.
 */
#include "runtime/language/graphics.h"

#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/language/arrays.h"
#include "runtime/screen/coordinates.h"
#include "runtime/screen/image.h"

uint32_t colour_argument(int64_t value) {
    if (error_pending()) return 0;
    // For example, &HFF000000 held as LONG -16777216 becomes 0xFF000000, while 4294967296 is out
    // of range.
    if (value < INT32_MIN || value > int64_t{UINT32_MAX}) {
        raise_error(ErrorCode::overflow);
        return 0;
    }
    return static_cast<uint32_t>(value);
}

ArrayBytes array_bytes_from(BasicArray& array, const void* element) {
    int64_t total = array.count * array.element_size;
    if (array.data == nullptr || total <= 0) return {nullptr, 0};
    if (element == nullptr) return {array.data, total};
    const uint8_t* at = static_cast<const uint8_t*>(element);
    // With 10 elements of 4 bytes, any pointer below data or from data+40 on gives nothing.
    if (at < array.data || at >= array.data + total) return {nullptr, 0};
    return {array.data + (at - array.data), total - (at - array.data)};
}

double pmap_value(double value, int32_t n) {
    if (error_pending()) return 0;
    ImageRecord* d = image_table.dest_record;
    if (d == nullptr || d->is_text || n < 0 || n > 3) {
        raise_error(ErrorCode::illegal_function_call);
        return 0;
    }
    const GraphicsState& g = d->graphics;
    switch (n) {
    case 0: return pixel_round(window_x(g, value));
    case 1: return pixel_round(window_y(g, value));
    // Mapping 2 with a non-zero scale undoes offset and scale: x = (pixel - offset_x) / scale_x.
    // Otherwise the pixel comes back unchanged.
    case 2: return g.mapping == 2 && g.scale_x != 0 ? (value - g.offset_x) / g.scale_x : value;
    default: return g.mapping == 2 && g.scale_y != 0 ? (value - g.offset_y) / g.scale_y : value;
    }
}
