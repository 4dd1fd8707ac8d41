// The FreeType and fontconfig functions the runtime calls, loaded with their libraries
// on the first call (deferred_libraries.h says why).
#include "runtime/platform/deferred_libraries.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

// Each DEFERRED_FUNCTION line defines an extern "C" function with the library's own name and
// signature, so the runtime's calls resolve to it and not to the library. Its body keeps one
// static atomic address per function. On the first call, deferred_entry loads fontconfig or
// FreeType and looks the name up. Later calls jump straight through the stored address. The
// parameter list must match the declaration in the library's header, because the stored address is
// cast to decltype(&name). For example, the first FT_Init_FreeType call opens libfreetype.so.6. A
// missing library or symbol ends the program with exit code 127.
DEFERRED_FUNCTION(fontconfig, FcBool, FcConfigSubstitute, (FcConfig* a0, FcPattern* a1, FcMatchKind a2), (a0, a1, a2))
DEFERRED_FUNCTION(fontconfig, FcBool, FcObjectSetAdd, (FcObjectSet* a0, const char* a1), (a0, a1))
DEFERRED_FUNCTION(fontconfig, FcConfig*, FcInitLoadConfigAndFonts, (), ())
DEFERRED_FUNCTION(fontconfig, FcFontSet*, FcFontList, (FcConfig* a0, FcPattern* a1, FcObjectSet* a2), (a0, a1, a2))
DEFERRED_FUNCTION(fontconfig, FcObjectSet*, FcObjectSetCreate, (), ())
DEFERRED_FUNCTION(fontconfig, FcPattern*, FcFontMatch, (FcConfig* a0, FcPattern* a1, FcResult* a2), (a0, a1, a2))
DEFERRED_FUNCTION(fontconfig, FcPattern*, FcNameParse, (const FcChar8* a0), (a0))
DEFERRED_FUNCTION(fontconfig, FcPattern*, FcPatternCreate, (), ())
DEFERRED_FUNCTION(fontconfig, FcResult, FcPatternGetString, (const FcPattern* a0, const char* a1, int a2, FcChar8** a3), (a0, a1, a2, a3))
DEFERRED_FUNCTION(fontconfig, void, FcDefaultSubstitute, (FcPattern* a0), (a0))
DEFERRED_FUNCTION(fontconfig, void, FcFontSetDestroy, (FcFontSet* a0), (a0))
DEFERRED_FUNCTION(fontconfig, void, FcObjectSetDestroy, (FcObjectSet* a0), (a0))
DEFERRED_FUNCTION(fontconfig, void, FcPatternDestroy, (FcPattern* a0), (a0))
DEFERRED_FUNCTION(freetype, FT_Error, FT_Done_Face, (FT_Face a0), (a0))
DEFERRED_FUNCTION(freetype, FT_Error, FT_Init_FreeType, (FT_Library* a0), (a0))
DEFERRED_FUNCTION(freetype, FT_Error, FT_Load_Glyph, (FT_Face a0, FT_UInt a1, FT_Int32 a2), (a0, a1, a2))
DEFERRED_FUNCTION(freetype, FT_Error, FT_New_Memory_Face, (FT_Library a0, const FT_Byte* a1, FT_Long a2, FT_Long a3, FT_Face* a4), (a0, a1, a2, a3, a4))
DEFERRED_FUNCTION(freetype, FT_Error, FT_Render_Glyph, (FT_GlyphSlot a0, FT_Render_Mode a1), (a0, a1))
DEFERRED_FUNCTION(freetype, FT_Error, FT_Request_Size, (FT_Face a0, FT_Size_Request a1), (a0, a1))
DEFERRED_FUNCTION(freetype, FT_Error, FT_Select_Charmap, (FT_Face a0, FT_Encoding a1), (a0, a1))
DEFERRED_FUNCTION(freetype, FT_Error, FT_Select_Size, (FT_Face a0, FT_Int a1), (a0, a1))
DEFERRED_FUNCTION(freetype, FT_Long, FT_MulFix, (FT_Long a0, FT_Long a1), (a0, a1))
DEFERRED_FUNCTION(freetype, FT_UInt, FT_Get_Char_Index, (FT_Face a0, FT_ULong a1), (a0, a1))
DEFERRED_FUNCTION(freetype, void, FT_GlyphSlot_Embolden, (FT_GlyphSlot a0), (a0))
DEFERRED_FUNCTION(freetype, void, FT_GlyphSlot_Oblique, (FT_GlyphSlot a0), (a0))
