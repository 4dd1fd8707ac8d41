/*
 * Checks start-up: joining the arguments after the program name into one command string, reading
 * the saved arguments by index, cutting an executable path at its last separator, and what
 * runtime_prepare and runtime_prepare_console leave behind (folders, command string, tick count,
 * conventional-memory words, the standard device table), plus the growth of a device's snapshots.
 * The Prepared fixture switches to the headless platform and resets the runtime flags before each
 * test. It also puts back the working folder, because runtime_prepare changes it.
 */
#include <gtest/gtest.h>

#include "runtime/lifecycle/startup.h"
#include "runtime/core/process.h"

namespace {

TEST(CommandLine, ArgumentsAreJoinedBySingleSpaces) {
    char prog[] = "/opt/varno/varnoos";
    char one[] = "first";
    char two[] = "two words";
    char* none[] = {prog, nullptr};
    char* both[] = {prog, one, two, nullptr};
    // With argc 1 only the program name exists, so the result is empty, with no leading or
    // trailing space.
    EXPECT_EQ(join_command_line(1, none), "");
    // "two words" is one argument and is copied as it stands; single spaces go only between
    // arguments.
    EXPECT_EQ(join_command_line(3, both), "first two words");
}

TEST(CommandLine, ArgumentsByIndex) {
    char prog[] = "/opt/varno/varnoos";
    char one[] = "first";
    char* argv[] = {prog, one, nullptr};
    // command_argument_text reads the argc and argv saved in process_state, set directly here; any
    // index outside 0..argc-1, negative included, gives empty text.
    process_state.saved_argc = 2;
    process_state.saved_argv = argv;
    EXPECT_EQ(command_argument_text(0), "/opt/varno/varnoos");
    EXPECT_EQ(command_argument_text(1), "first");
    EXPECT_EQ(command_argument_text(2), "");
    EXPECT_EQ(command_argument_text(-1), "");
    // Cleared so later tests never reach pointers into this test's stack arrays.
    process_state.saved_argc = 0;
    process_state.saved_argv = nullptr;
}

TEST(ExecutableFolder, CutAtTheLastSeparator) {
    struct Case {
        const char* path;
        const char* folder;
    };
    // Both '/' and '\\' cut the path, and a drive colon ends the folder and is kept ("C:varno.exe"
    // gives "C:"); a path with no separator comes back whole, and one at position 0 leaves an
    // empty folder.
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

#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>

#include "runtime/input/keyboard.h"
#include "runtime/core/devices.h"
#include "runtime/screen/console_image.h"
#include "runtime/screen/image.h"
#include "runtime/core/flags.h"
#include "runtime/platform/user_interface.h"
#include "runtime/platform/headless.h"
#include "runtime/strings/basic_string.h"

namespace {

// Copies exactly length bytes, so the text needs no terminator; a null string gives empty text.
std::string text_of(const BasicString* s) {
    return s ? std::string(reinterpret_cast<const char*>(s->chars), static_cast<size_t>(s->length)) : "";
}

class Prepared : public ::testing::Test {
protected:
    void SetUp() override {
        // Headless first, so runtime_prepare reads the scripted key_states below instead of asking
        // a display.
        platform_use_headless(true);
        runtime_flags_reset();
        original_ = std::filesystem::current_path();
    }
    void TearDown() override {
        std::filesystem::current_path(original_);
        platform_use_headless(false);
    }
    std::filesystem::path original_;
};

TEST_F(Prepared, FoldersCommandLineTimeBaseAndDevices) {
    // Started from another folder, with Caps Lock on.
    std::filesystem::path elsewhere = std::filesystem::temp_directory_path() / "varno-startup-test";
    std::filesystem::create_directories(elsewhere);
    std::filesystem::current_path(elsewhere);
    headless_platform.key_states[static_cast<int>(PlatformKey::caps_lock)] = key_state_toggled;
    char prog[] = "varnoos";
    char one[] = "first";
    char two[] = "two words";
    char* argv[] = {prog, one, two, nullptr};

    runtime_prepare(3, argv);

    // The program folder comes from the running executable's link, not from argv[0], which here is
    // a bare name.
    std::filesystem::path exe_folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    EXPECT_EQ(text_of(startup.startup_directory), elsewhere.string());
    EXPECT_EQ(text_of(startup.program_directory), exe_folder.string());
    // runtime_prepare moves the working folder to the program's folder, while startup_directory
    // keeps the folder it started in.
    EXPECT_EQ(std::filesystem::current_path(), exe_folder);
    EXPECT_EQ(text_of(startup.command_string), "first two words");

    // The tick count follows the local time of day.
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    // Milliseconds since local midnight, times 0.0182 ticks per millisecond: at 01:00:00,
    // 3,600,000 ms gives about 65,520 ticks; the tolerance of 40 ticks is roughly two seconds.
    uint32_t ms = static_cast<uint32_t>((local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 1000);
    // The count is read as three little-endian bytes; the fourth must stay zero.
    uint32_t ticks = conventional_memory[0x46C] | conventional_memory[0x46D] << 8 | conventional_memory[0x46E] << 16;
    EXPECT_NEAR(static_cast<double>(ticks), ms * 0.0182, 40.0);
    EXPECT_EQ(conventional_memory[0x46F], 0);

    // Both words hold the same value before any key is typed.
    EXPECT_EQ(conv_load16(0x41A), 0x001E);
    EXPECT_EQ(conv_load16(0x41C), 0x001E);
    // Caps Lock on at start is seen before any key is typed.
    EXPECT_EQ(key_is_down(100301), 1);
    EXPECT_TRUE(conventional_memory[0x417] & 0x40);

    // Two devices, addressed from index 1: the keyboard at 1 and the mouse at 2.
    EXPECT_EQ(device_table.device_count, 2);
    const DeviceRecord& keyboard = device_table.devices[1];
    const DeviceRecord& mouse = device_table.devices[2];
    EXPECT_EQ(keyboard.description, "[KEYBOARD][BUTTON]");
    EXPECT_EQ(keyboard.button_count, 512);
    EXPECT_EQ(keyboard.name, "Keyboard");
    EXPECT_EQ(mouse.description, "[MOUSE][BUTTON][AXIS][WHEEL]");
    EXPECT_EQ(mouse.button_count, 3);
    EXPECT_EQ(mouse.axis_count, 2);
    EXPECT_EQ(mouse.wheel_count, 3);
    // The mouse starts with two snapshots in a capacity of two; commits grow it (see the last
    // test).
    EXPECT_EQ(mouse.snapshot_count, 2);
    EXPECT_EQ(mouse.snapshot_capacity, 2);
    EXPECT_EQ(shared_blank_string->length, 1);
    EXPECT_EQ(shared_blank_string->in_conventional, 1);
}

// A console program asks no display for the keys held at start, and its first statement
// prints to standard output and reads standard input.
TEST_F(Prepared, TheConsoleStartSelectsTheConsoleAndAsksNoDisplay) {
    // Clears keys left by earlier tests; the console start must not read key_states, so Caps Lock
    // stays up although it is toggled.
    key_state_reset();
    headless_platform.key_states[static_cast<int>(PlatformKey::caps_lock)] = key_state_toggled;
    char prog[] = "game";
    char* argv[] = {prog, nullptr};

    runtime_prepare_console(1, argv);

    EXPECT_TRUE(console_program());
    EXPECT_EQ(key_is_down(100301), 0);
    EXPECT_TRUE(image_table.dest_record && image_table.dest_record->is_console);
    EXPECT_EQ(dest_get(), console_image_handle());
    EXPECT_EQ(source_get(), console_image_handle());
    EXPECT_EQ(text_of(startup.command_string), "");
    EXPECT_EQ(device_table.device_count, 2);
    process_state_reset();
}

TEST(Devices, SnapshotsGrowTo1024ThenDropTheOldest) {
    devices_reset();
    devices_describe_standard();
    // The mouse: each event copies the last snapshot and takes the next event number.
    for (int i = 0; i < 1100; ++i) {
        int32_t s = device_begin_event(2);
        device_set_axis(2, s, 0, static_cast<float>(i));
        device_commit_event(2);
    }
    const DeviceRecord& mouse = device_table.devices[2];
    EXPECT_EQ(mouse.snapshot_capacity, 1024);
    EXPECT_EQ(mouse.snapshot_count, 1024);
    // The newest snapshot is the last event; the oldest kept is 1023 events earlier.
    EXPECT_EQ(device_axis(2, 1023, 0), 1099.0f);
    // The oldest kept is event 1099 - 1023 = 76, which set axis 0 to 76.
    EXPECT_EQ(device_axis(2, 0, 0), 76.0f);
    EXPECT_EQ(device_event_number(2, 1023), 1099);
    // A button pressed stays pressed in the following snapshots.
    int32_t s = device_begin_event(2);
    device_set_button(2, s, 1, 1);
    device_commit_event(2);
    s = device_begin_event(2);
    device_commit_event(2);
    // s is the second, untouched snapshot; the pressed button was carried into it.
    EXPECT_EQ(device_button(2, s, 1), 1);
    // Leaves an empty table for later tests.
    devices_reset();
}

}  // namespace
