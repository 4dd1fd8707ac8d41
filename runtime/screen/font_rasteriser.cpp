#include "runtime/screen/font_rasteriser.h"

int32_t rasteriser_load(const uint8_t*, int64_t, int32_t, int32_t) { return 0; }

bool rasteriser_render(int32_t, uint32_t, bool, RenderedGlyph&) { return false; }

bool rasteriser_render_code_point(int32_t, uint32_t, bool, RenderedGlyph&) { return false; }

int32_t rasteriser_fixed_width(int32_t) { return 0; }

void rasteriser_free(int32_t) {}
