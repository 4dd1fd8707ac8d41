#include "runtime/display/gl_extensions.h"

#include <gtest/gtest.h>

namespace {

// Extension names are whole words of the list: a name that only begins or ends another
// one is not listed.
TEST(GlExtensions, OnlyWholeNamesOfTheListCount) {
    const char* list = "GL_EXT_framebuffer_object_extra GL_ARB_texture GL_EXT_framebuffer_object GL_EXT_blend";
    struct Case {
        const char* extensions;
        const char* name;
        bool listed;
    };
    const Case cases[] = {
        {list, "GL_EXT_framebuffer_object", true},
        {list, "GL_EXT_blend", true},
        {list, "GL_ARB_texture", true},
        {list, "GL_ARB_tex", false},
        {list, "EXT_blend", false},
        {"GL_EXT_framebuffer_object_extra", "GL_EXT_framebuffer_object", false},
        {"", "GL_EXT_blend", false},
        {nullptr, "GL_EXT_blend", false},
        {list, "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(extension_listed(c.extensions, c.name), c.listed) << (c.extensions ? c.extensions : "null") << " / " << c.name;
    }
}

}  // namespace
