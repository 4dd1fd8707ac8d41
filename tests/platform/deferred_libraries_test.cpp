#include "runtime/platform/deferred_libraries.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

namespace {

// A forwarder loads its library on the first call and then calls the real function.
TEST(DeferredLibraries, AForwarderLoadsItsLibraryAndCallsThrough) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans Mono:size=12"));
    ASSERT_NE(pattern, nullptr);
    EXPECT_TRUE(deferred_library_loaded(DeferredLibrary::fontconfig));
    FcChar8* family = nullptr;
    ASSERT_EQ(FcPatternGetString(pattern, FC_FAMILY, 0, &family), FcResultMatch);
    EXPECT_STREQ(reinterpret_cast<const char*>(family), "DejaVu Sans Mono");
    FcPatternDestroy(pattern);
}

// What cannot be found ends the process as the dynamic loader would, naming it.
TEST(DeferredLibrariesDeathTest, AMissingFunctionEndsTheProcessWithCode127) {
    EXPECT_EXIT(
        {
            static std::atomic<void*> entry{nullptr};
            deferred_entry(entry, DeferredLibrary::x11, "XNoSuchFunctionAnywhere");
        },
        testing::ExitedWithCode(127), "XNoSuchFunctionAnywhere");
}

}  // namespace
