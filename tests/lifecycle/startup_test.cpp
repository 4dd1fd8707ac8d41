#include <gtest/gtest.h>

#include "runtime/lifecycle/startup.h"

namespace {

TEST(CommandLine, ArgumentsAreJoinedBySingleSpaces) {
    char prog[] = "/opt/varno/varnoos";
    char one[] = "first";
    char two[] = "two words";
    char* none[] = {prog, nullptr};
    char* both[] = {prog, one, two, nullptr};
    EXPECT_EQ(join_command_line(1, none), "");
    EXPECT_EQ(join_command_line(3, both), "first two words");
}

TEST(CommandLine, ArgumentsByIndex) {
    char prog[] = "/opt/varno/varnoos";
    char one[] = "first";
    char* argv[] = {prog, one, nullptr};
    startup.saved_argc = 2;
    startup.saved_argv = argv;
    EXPECT_EQ(command_argument_text(0), "/opt/varno/varnoos");
    EXPECT_EQ(command_argument_text(1), "first");
    EXPECT_EQ(command_argument_text(2), "");
    EXPECT_EQ(command_argument_text(-1), "");
    startup.saved_argc = 0;
    startup.saved_argv = nullptr;
}

TEST(ExecutableFolder, CutAtTheLastSeparator) {
    struct Case {
        const char* path;
        const char* folder;
    };
    const Case cases[] = {
        {"/opt/varno/varnoos", "/opt/varno"},
        {"C:\\Apps\\varno.exe", "C:\\Apps"},
        {"C:varno.exe", "C:"},
        {"varnoos", "varnoos"},
        {"/varnoos", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(executable_folder(c.path), c.folder) << c.path;
}

}  // namespace
