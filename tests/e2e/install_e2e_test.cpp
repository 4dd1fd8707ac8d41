// VarnoOS installed as a desktop program: `make install` into a temporary DESTDIR gives a
// valid desktop entry, a man page without warnings and the icons, and the installed
// program started from another folder boots; `make package` gives a Debian package with
// those files and the dependencies a fresh machine needs.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/program_runner.h"

namespace fs = std::filesystem;

namespace {

// Runs a shell command; its standard output and error together, and its exit status.
struct CommandResult {
    // Stays -1 when the pipe cannot be opened or the command ended without a normal exit, such as
    // from a signal.
    int status = -1;
    std::string output;
};

CommandResult run(const std::string& command) {
    CommandResult r;
    // The " 2>&1" suffix makes `output` collect standard error together with standard output.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return r;
    std::array<char, 4096> buffer;
    while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) r.output.append(buffer.data(), n);
    // pclose waits for the shell and returns its raw wait status, which the next line decodes.
    int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Single quotes keep a path with spaces as one shell word.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

fs::path temporary_folder(const char* name) {
    std::string pattern = (fs::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    // mkdtemp replaces the XXXXXX in place and creates the folder; on failure an empty path is
    // returned, which callers test with ASSERT_FALSE(empty()).
    return mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
}

// The width and height in a PNG file's header.
std::pair<int, int> png_size(const fs::path& file) {
    // A PNG starts with an 8-byte signature, then the IHDR chunk's 4-byte length and 4-byte type,
    // so the width is at byte 16 and the height at byte 20, both big-endian.
    std::ifstream in(file, std::ios::binary);
    // Zero-filled so a missing or short file reads as {0, 0} instead of garbage.
    unsigned char header[24] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    // Example: bytes 00 00 01 00 at offset 16 give a width of 256.
    auto word = [&](int at) { return (header[at] << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) | header[at + 3]; };
    return {word(16), word(20)};
}

TEST(Installed, DesktopEntryManPageIconsAndTheProgramFromAnotherFolder) {
    fs::path destdir = temporary_folder("varnoos-install");
    ASSERT_FALSE(destdir.empty());
    // A staged install: with prefix /usr/local every file lands under destdir/usr/local, which
    // `root` names.
    CommandResult install = run("DESTDIR=" + quoted(destdir) + " cmake --install " + quoted(VARNO_BUILD_DIR) +
                                " --prefix /usr/local");
    ASSERT_EQ(install.status, 0) << install.output;
    const fs::path root = destdir / "usr/local";

    CommandResult desktop = run("desktop-file-validate " + quoted(root / "share/applications/varnoos.desktop"));
    EXPECT_EQ(desktop.status, 0) << desktop.output;
    // Checking the output as well as the status catches warnings, which appear as output even when
    // the exit status is 0.
    EXPECT_EQ(desktop.output, "");

    CommandResult manual = run("man --warnings -l " + quoted(root / "share/man/man6/varnoos.6") + " >/dev/null");
    EXPECT_EQ(manual.status, 0) << manual.output;
    EXPECT_EQ(manual.output, "");

    // Each hicolor size folder must hold a PNG whose header size matches the folder name, e.g.
    // 48x48 holds a 48 by 48 picture.
    for (int size : {16, 32, 48, 64, 128, 256}) {
        fs::path icon = root / ("share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) +
                                "/apps/varnoos.png");
        ASSERT_TRUE(fs::exists(icon)) << icon;
        EXPECT_EQ(png_size(icon), std::make_pair(size, size)) << icon;
    }
    EXPECT_TRUE(fs::exists(root / "share/doc/varnoos/README.md"));
    CommandResult varno_manual = run("man --warnings -l " + quoted(root / "share/man/man1/varno.1") + " >/dev/null");
    EXPECT_EQ(varno_manual.status, 0) << varno_manual.output;
    EXPECT_EQ(varno_manual.output, "");

    // The installed varno builds a program outside the build tree, from the installed
    // headers and runtime alone, and the program runs from another folder.
    {
        fs::path work = temporary_folder("varno-installed");
        std::ofstream(work / "sum.bas") << "INPUT a, b\nPRINT \"sum\"; a + b\n";
        // VARNO_RUNTIME_CONFIG is removed from the environment, and the cache is placed under the
        // work folder so remove_all clears it.
        CommandResult build = run("cd " + quoted(work) + " && env -u VARNO_RUNTIME_CONFIG XDG_CACHE_HOME=" +
                                  quoted(work / "cache") + " " + quoted(root / "bin/varno") +
                                  " build --console sum.bas -o " + quoted(work / "sum"));
        ASSERT_EQ(build.status, 0) << build.output;
        // cd / runs the program away from both trees, echo feeds "2,3" to its INPUT, and DISPLAY
        // is removed, so the console build runs without an X display.
        CommandResult ran = run("cd / && echo 2,3 | env -u DISPLAY " + quoted(work / "sum"));
        EXPECT_EQ(ran.status, 0) << ran.output;
        // "? " is the INPUT prompt; 2 + 3 prints as "5 " with a trailing blank, giving "sum 5 ".
        EXPECT_EQ(ran.output, "? \nsum 5 \n");
        fs::remove_all(work);
    }

    // The installed program, started from a folder that has nothing to do with the build.
    Display* d = test_display();
    if (!d) GTEST_SKIP() << "no X display";
    fs::path elsewhere = temporary_folder("varnoos-elsewhere");
    fs::path previous = fs::current_path();
    // The forked child inherits the working directory, so the current folder is changed just
    // before Program is constructed and restored right after.
    fs::current_path(elsewhere);
    const std::string program_path = (root / "bin/varnoos").string();
    Program program(d, program_path.c_str());
    fs::current_path(previous);
    ASSERT_TRUE(program.wait_for_window());
    ScreenRows boot(25);
    boot[0] = "Halvik Workstation";
    boot[2] = "boot:";
    ScreenRows shown = program.wait_for_screen(boot);
    EXPECT_EQ(shown, boot) << describe(shown);
    // Answering 0 at the boot prompt leads to the end screen, and any key then ends the program.
    program.type("0\n");
    ScreenRows end = boot;
    end[2] = "boot: 0";
    end[24] = "Press any key to continue";
    shown = program.wait_for_screen(end);
    EXPECT_EQ(shown, end) << describe(shown);
    program.type("k");
    EXPECT_EQ(program.wait_for_exit(), 0);
    fs::remove_all(elsewhere);
    fs::remove_all(destdir);
}

TEST(Package, HoldsTheProgramsFilesAndNamesWhatItNeeds) {
    fs::path out = temporary_folder("varnoos-package");
    ASSERT_FALSE(out.empty());
    // cpack -B writes the package into the fresh temporary folder, so any .deb found there comes
    // from this run.
    CommandResult pack = run("cd " + quoted(VARNO_BUILD_DIR) + " && cpack -G DEB -B " + quoted(out));
    ASSERT_EQ(pack.status, 0) << pack.output;
    fs::path deb;
    for (const auto& entry : fs::directory_iterator(out)) {
        // If several .deb files are present, the last one the iteration visits is kept.
        if (entry.path().extension() == ".deb") deb = entry.path();
    }
    ASSERT_FALSE(deb.empty()) << pack.output;
    // rfind with a start position of 0 matches only at position 0, so this checks that the file
    // name starts with "varnoos_".
    EXPECT_EQ(deb.filename().string().rfind("varnoos_", 0), 0u) << deb;

    CommandResult info = run("dpkg-deb -I " + quoted(deb));
    ASSERT_EQ(info.status, 0) << info.output;
    for (const char* needed : {"libglut3.12", "libxi6", "libfreetype6", "libfontconfig1", "libsdl2-2.0-0", "libgl1", "libx11-6", "zlib1g",
                               "libgl1-mesa-dri", "xfonts-base", "g++", "libsdl2-dev"}) {
        // Names are found as substrings of the whole info text, so "libgl1" is also satisfied by
        // "libgl1-mesa-dri".
        EXPECT_NE(info.output.find(needed), std::string::npos) << needed << "\n" << info.output;
    }

    CommandResult files = run("dpkg-deb -c " + quoted(deb));
    ASSERT_EQ(files.status, 0) << files.output;
    // dpkg-deb -c lists the archive's entries with a leading "./", so the paths are written that
    // way.
    for (const char* file : {"./usr/bin/varnoos", "./usr/share/applications/varnoos.desktop",
                             "./usr/share/man/man6/varnoos.6", "./usr/share/doc/varnoos/README.md",
                             "./usr/share/icons/hicolor/48x48/apps/varnoos.png", "./usr/bin/varno",
                             "./usr/lib/varno/libvarno_runtime.a", "./usr/lib/varno/varno-runtime.conf",
                             "./usr/include/varno/program/translated.h", "./usr/include/varno/runtime/core/flags.h",
                             "./usr/share/man/man1/varno.1", "./usr/share/doc/varnoos/language.md"}) {
        EXPECT_NE(files.output.find(file), std::string::npos) << file << "\n" << files.output;
    }
    fs::remove_all(out);
}

}  // namespace
