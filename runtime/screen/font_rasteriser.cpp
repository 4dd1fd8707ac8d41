// Loaded fonts rendered with FreeType.

#include "runtime/screen/font_rasteriser.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "runtime/screen/font_data.h"
#include "runtime/screen/fonts.h"

namespace {

// Glyphs kept per font at most, and the tallest font whose glyphs are kept at all.
constexpr size_t kept_glyphs = 4096;
// Taller fonts render every glyph afresh; otherwise one font keeps at most kept_glyphs bitmaps.
constexpr int32_t tallest_kept = 512;

// One loaded face with cell metrics worked out once at load, plus its cache of rendered glyphs.
struct LoadedFont {
    std::vector<uint8_t> bytes;  // FreeType reads the face from these while it lives
    FT_Face face = nullptr;
    int32_t height = 0;
    int32_t options = 0;
    int32_t baseline = 0;     // pixels from the top of the cell
    int32_t fixed_width = 0;  // 0: proportional
    bool centred = false;     // a proportional face set in fixed cells
    int32_t underline_top = 0;
    int32_t underline_rows = 0;
    // Keyed by code point shifted left once, with the low bit set for monochrome, so the two modes
    // are cached apart.
    std::unordered_map<uint64_t, RenderedGlyph> kept;

    // The destructor body runs before the members are destroyed, so the face is closed while the
    // bytes it reads still exist.
    ~LoadedFont() {
        if (face) FT_Done_Face(face);
    }
};

// Every public entry takes the mutex before it touches the library or a font. Handles start at 1,
// so 0 can mean failure, and they only count upwards.
struct Rasteriser {
    std::mutex mutex;
    FT_Library library = nullptr;
    std::unordered_map<int32_t, std::unique_ptr<LoadedFont>> fonts;
    int32_t next_handle = 1;
};

// Made once and never destroyed: a thread may still render while the process ends.
Rasteriser& rasteriser() {
    static Rasteriser* r = new Rasteriser;
    return *r;
}

// Unknown or freed handles give null.
LoadedFont* font_of(Rasteriser& r, int32_t handle) {
    auto it = r.fonts.find(handle);
    return it == r.fonts.end() ? nullptr : it->second.get();
}

// Converts FreeType's 26.6 fixed point to whole pixels, rounding to nearest: 96 (1.5 px) gives 2,
// and 95 gives 1.
int32_t pixels_of(FT_Pos value) { return static_cast<int32_t>((value + 32) >> 6); }

// The glyph of a code point in the face's slot, with the synthesised styles; false when
// FreeType cannot load it.
bool load_glyph(const LoadedFont& f, uint32_t code_point, bool monochrome) {
    // A character missing from the face gets index 0, the face's missing-glyph, which is then
    // loaded and drawn.
    FT_UInt index = FT_Get_Char_Index(f.face, code_point);
    FT_Int32 flags = FT_LOAD_DEFAULT | (monochrome ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
    if (FT_Load_Glyph(f.face, index, flags)) return false;
    FT_GlyphSlot slot = f.face->glyph;
    // Bold and italic are synthesised on outlines only; glyphs that are already bitmaps keep their
    // drawn style.
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        if (f.options & font_bold) FT_GlyphSlot_Embolden(slot);
        if (f.options & font_italic) FT_GlyphSlot_Oblique(slot);
    }
    return true;
}

int32_t advance_of(const LoadedFont& f, uint32_t code_point) {
    // A failed load or a negative advance counts as 0.
    return load_glyph(f, code_point, false) ? std::max(pixels_of(f.face->glyph->advance.x), 0) : 0;
}

// Sizes the face for the cell height; false when it has no size near it.
bool size_face(LoadedFont& f) {
    FT_Face face = f.face;
    if (FT_IS_SCALABLE(face)) {
        // A REAL_DIM request makes ascender minus descender equal to the cell height, given in
        // 26.6 units; a width of 0 follows the height.
        FT_Size_RequestRec request{FT_SIZE_REQUEST_TYPE_REAL_DIM, 0, FT_Long{f.height} * 64, 0, 0};
        if (FT_Request_Size(face, &request)) return false;
        double ascender = face->ascender, descender = face->descender;
        // The cell height is split in the ratio of ascender to the whole. With height 16, ascender
        // 800 and descender -200, 12.8 rounds to a baseline of 13. Empty metrics put the baseline
        // at the cell's bottom.
        f.baseline = ascender - descender > 0 ? static_cast<int32_t>(std::lround(f.height * ascender / (ascender - descender)))
                                              : f.height;
        FT_Fixed y_scale = face->size->metrics.y_scale;
        f.underline_rows = std::max(1, pixels_of(FT_MulFix(face->underline_thickness, y_scale)));
        // The underline position is measured upwards from the baseline, so subtracting it moves a
        // negative position down; half the thickness comes off so the bar centres on that
        // position.
        f.underline_top = f.baseline - pixels_of(FT_MulFix(face->underline_position, y_scale)) - f.underline_rows / 2;
        return true;
    }
    if (face->num_fixed_sizes <= 0) return false;
    int best = 0;
    // A face with bitmaps only takes the strike of the nearest height; the strict comparison keeps
    // the earlier strike on a tie.
    for (int i = 1; i < face->num_fixed_sizes; ++i) {
        if (std::abs(face->available_sizes[i].height - f.height) < std::abs(face->available_sizes[best].height - f.height)) {
            best = i;
        }
    }
    if (FT_Select_Size(face, best)) return false;
    f.baseline = pixels_of(face->size->metrics.ascender);
    // An ascender outside 1..height puts the baseline at the cell's bottom. The underline row just
    // below it may fall outside the cell, and render_glyph's row limits then drop it.
    if (f.baseline <= 0 || f.baseline > f.height) f.baseline = f.height;
    f.underline_rows = 1;
    f.underline_top = f.baseline + 1;
    return true;
}

// A fixed-width face takes the advance of '0', or max_advance when that is 0. A proportional face
// with the monospace option takes the widest advance of codes 32 to 126 and has its glyphs
// centred. Otherwise fixed_width stays 0 and each glyph is as wide as its own advance.
void set_cell_width(LoadedFont& f) {
    if (FT_IS_FIXED_WIDTH(f.face)) {
        f.fixed_width = advance_of(f, '0');
        if (!f.fixed_width) f.fixed_width = std::max(pixels_of(f.face->size->metrics.max_advance), 1);
    } else if (f.options & font_monospace) {
        for (uint32_t c = 32; c < 127; ++c) f.fixed_width = std::max(f.fixed_width, advance_of(f, c));
        f.fixed_width = std::max(f.fixed_width, 1);
        f.centred = true;
    }
}

// Copies the slot's bitmap into the cell at x, y (its top left corner).
void place_bitmap(const FT_Bitmap& bitmap, int32_t x, int32_t y, bool monochrome, RenderedGlyph& out) {
    // A non-positive pitch or a missing buffer leaves the cell blank.
    if (bitmap.pitch <= 0 || !bitmap.buffer) return;
    for (uint32_t row = 0; row < bitmap.rows; ++row) {
        int32_t cy = y + static_cast<int32_t>(row);
        // Rows and columns outside the cell are skipped, so bearings and oversized glyphs are
        // clipped rather than written past the bitmap.
        if (cy < 0 || cy >= out.height) continue;
        const uint8_t* in = bitmap.buffer + static_cast<size_t>(row) * static_cast<size_t>(bitmap.pitch);
        for (uint32_t column = 0; column < bitmap.width; ++column) {
            int32_t cx = x + static_cast<int32_t>(column);
            if (cx < 0 || cx >= out.width) continue;
            uint32_t value;
            if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
                // Mono bitmaps pack eight pixels a byte, with the most significant bit on the
                // left.
                value = (in[column / 8] >> (7 - column % 8) & 1) ? 255 : 0;
            } else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
                value = in[column];
                // Grey levels are stretched to 0..255: with 16 levels, a value of 15 becomes 255.
                if (bitmap.num_grays > 1 && bitmap.num_grays != 256) value = value * 255 / (bitmap.num_grays - 1u);
            } else {
                // Any other pixel mode leaves these pixels blank.
                continue;
            }
            if (monochrome) value = value >= 128 ? 255 : 0;
            out.bitmap[static_cast<size_t>(cy) * out.width + cx] = static_cast<uint8_t>(value);
        }
    }
}

bool render_glyph(LoadedFont& f, uint32_t code_point, bool monochrome, RenderedGlyph& out) {
    const uint64_t key = uint64_t{code_point} << 1 | (monochrome ? 1 : 0);
    auto kept = f.kept.find(key);
    // A cache hit returns without touching FreeType.
    if (kept != f.kept.end()) {
        out = kept->second;
        return true;
    }
    if (!load_glyph(f, code_point, monochrome)) return false;
    FT_GlyphSlot slot = f.face->glyph;
    // A glyph that is already a bitmap needs no rendering; an outline is rendered in the chosen
    // mode.
    if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
        FT_Render_Glyph(slot, monochrome ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL)) {
        return false;
    }
    int32_t advance = std::max(pixels_of(slot->advance.x), 0);
    out.width = f.fixed_width ? f.fixed_width : advance;
    out.height = f.height;
    out.bitmap.assign(static_cast<size_t>(out.width) * out.height, 0);
    // A centred glyph sits in the middle of its fixed cell: a cell of 10 with an advance of 6
    // starts at 2.
    int32_t origin = f.centred ? (out.width - advance) / 2 : 0;
    // bitmap_top counts upwards from the baseline to the top row, so a baseline of 13 with
    // bitmap_top 10 puts the top row at row 3.
    place_bitmap(slot->bitmap, origin + slot->bitmap_left, f.baseline - slot->bitmap_top, monochrome, out);
    if (f.options & font_underline) {
        // The underline rows are limited to the cell.
        for (int32_t row = std::max(f.underline_top, 0); row < std::min(f.underline_top + f.underline_rows, out.height);
             ++row) {
            std::fill_n(out.bitmap.begin() + static_cast<ptrdiff_t>(row) * out.width, out.width, uint8_t{255});
        }
    }
    // A full cache stops taking new glyphs, which are then rendered on every call while the cached
    // ones stay; failed glyphs are never cached.
    if (f.height <= tallest_kept && f.kept.size() < kept_glyphs) f.kept.emplace(key, out);
    return true;
}

}  // namespace

// Returns 0 on any failure. The library is set up on the first load under the mutex, and a failed
// set-up leaves it null so a later load tries again.
int32_t rasteriser_load(const uint8_t* bytes, int64_t size, int32_t height, int32_t options) {
    if (!bytes || size <= 0 || size > INT32_MAX || height < 1) return 0;
    Rasteriser& r = rasteriser();
    std::lock_guard<std::mutex> guard(r.mutex);
    if (!r.library && FT_Init_FreeType(&r.library)) {
        r.library = nullptr;
        return 0;
    }
    auto font = std::make_unique<LoadedFont>();
    // The caller's bytes are copied, and the face reads from this copy.
    font->bytes.assign(bytes, bytes + size);
    font->height = height;
    font->options = options;
    if (FT_New_Memory_Face(r.library, font->bytes.data(), static_cast<FT_Long>(size), 0, &font->face)) {
        font->face = nullptr;
        return 0;
    }
    // Characters are looked up as Unicode; a font without a Unicode map keeps its own.
    FT_Select_Charmap(font->face, FT_ENCODING_UNICODE);
    // Each early return drops the unique_ptr, whose destructor closes the face; a handle number is
    // used up only once loading has succeeded.
    if (!size_face(*font)) return 0;
    set_cell_width(*font);
    int32_t handle = r.next_handle++;
    r.fonts.emplace(handle, std::move(font));
    return handle;
}

bool rasteriser_render(int32_t font, uint32_t code, bool monochrome, RenderedGlyph& out) {
    // Only the low byte is used, taken as a code page 437 code and drawn as its Unicode character.
    return rasteriser_render_code_point(font, cp437_unicode[code & 0xFF], monochrome, out);
}

bool rasteriser_render_code_point(int32_t font, uint32_t code_point, bool monochrome, RenderedGlyph& out) {
    Rasteriser& r = rasteriser();
    std::lock_guard<std::mutex> guard(r.mutex);
    LoadedFont* f = font_of(r, font);
    return f && render_glyph(*f, code_point, monochrome, out);
}

int32_t rasteriser_fixed_width(int32_t font) {
    Rasteriser& r = rasteriser();
    std::lock_guard<std::mutex> guard(r.mutex);
    LoadedFont* f = font_of(r, font);
    // 0 for a proportional font or an unknown handle.
    return f ? f->fixed_width : 0;
}

void rasteriser_free(int32_t font) {
    Rasteriser& r = rasteriser();
    std::lock_guard<std::mutex> guard(r.mutex);
    // Erasing destroys the face and its glyph cache; an unknown handle changes nothing, and freed
    // numbers are never handed out again.
    r.fonts.erase(font);
}
