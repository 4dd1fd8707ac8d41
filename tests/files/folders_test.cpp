// The folder statements against the real file system, with the errors the system
// reports, and the special folders of a private home with its own user-dirs.dirs.

#include "files/host_fixture.h"
#include "runtime/files/folders.h"
#include "runtime/platform/folders.h"
#include "runtime/platform/host.h"

namespace {

using Folders = HostTest;

TEST_F(Folders, StatementsDoTheirWork) {
    make_folder(str("made"));
    EXPECT_TRUE(fs::is_directory(root_ / "made"));
    // change_folder moves the process's real working directory. Relative paths would resolve
    // inside "made" until the ".." step returns to root_.
    change_folder(str("made"));
    EXPECT_EQ(fs::current_path(), root_ / "made");
    change_folder(str(".."));
    // Backslashes separate folders too.
    make_folder(str("made\\inner"));
    EXPECT_TRUE(fs::is_directory(root_ / "made" / "inner"));
    write_file(root_ / "old name.txt", "kept");
    // rename_path moves across folders as well as renaming. The file leaves the root and arrives
    // under "made" with a new name that contains a blank.
    rename_path(str("old name.txt"), str("made\\new name.txt"));
    EXPECT_FALSE(fs::exists(root_ / "old name.txt"));
    std::ifstream moved(root_ / "made" / "new name.txt");
    std::string content;
    // Reading with >> stops at whitespace, but the content "kept" has none, so the whole text is
    // compared.
    moved >> content;
    EXPECT_EQ(content, "kept");
    // This rename uses forward slashes, so both separators are exercised on rename_path.
    rename_path(str("made/inner"), str("made/renamed"));
    EXPECT_TRUE(fs::is_directory(root_ / "made" / "renamed"));
    remove_folder(str("made/renamed"));
    EXPECT_FALSE(fs::exists(root_ / "made" / "renamed"));
    // take_error returns and clears the pending code, so 0 here means no statement above raised
    // one.
    EXPECT_EQ(take_error(), 0);
}

// "full" is a folder with a file in it. a.txt and b.txt hold different content, so an overwrite of
// b.txt would show. "locked" lets its owner read and search but not write.
TEST_F(Folders, FailuresRaiseTheirErrors) {
    fs::create_directory(root_ / "full");
    write_file(root_ / "full" / "inside.txt");
    write_file(root_ / "a.txt", "a");
    write_file(root_ / "b.txt", "b");
    fs::create_directory(root_ / "locked");
    write_file(root_ / "locked" / "file.txt");
    fs::permissions(root_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    // Cases marked needs_permissions are skipped when this is false, because the locked folder
    // would refuse nothing.
    bool permissions_hold = getuid() != 0;  // root passes every permission check

    // Each case names itself for the trace and runs one statement through a captureless lambda,
    // which converts to the plain function pointer. It then expects the given pending error code.
    struct Case {
        const char* what;
        void (*run)();
        int32_t error;
        bool needs_permissions;
    };
    const Case cases[] = {
        {"rename onto an existing name", [] { rename_path(str("a.txt"), str("b.txt")); },          75, false},
        {"rename a folder onto a file",  [] { rename_path(str("full"), str("a.txt")); },           75, false},
        {"rename what is missing",       [] { rename_path(str("missing"), str("c.txt")); },        53, false},
        {"rename into a missing folder", [] { rename_path(str("a.txt"), str("none/a.txt")); },     53, false},
        {"rename a folder into itself",  [] { rename_path(str("full"), str("full/sub")); },        64, false},
        {"rename in a locked folder",    [] { rename_path(str("locked/file.txt"), str("x")); },    75, true},
        {"remove a folder with files",   [] { remove_folder(str("full")); },                       75, false},
        {"remove what is missing",       [] { remove_folder(str("missing")); },                    76, false},
        {"remove a file",                [] { remove_folder(str("a.txt")); },                      76, false},
        {"make what exists",             [] { make_folder(str("full")); },                         75, false},
        {"make over a file",             [] { make_folder(str("a.txt")); },                        75, false},
        {"make in a missing folder",     [] { make_folder(str("none/new")); },                     76, false},
        {"make in a locked folder",      [] { make_folder(str("locked/new")); },                   76, true},
        {"change into a file",           [] { change_folder(str("a.txt")); },                      76, false},
        {"change into what is missing",  [] { change_folder(str("missing")); },                    76, false},
    };
    for (const Case& c : cases) {
        if (c.needs_permissions && !permissions_hold) continue;
        SCOPED_TRACE(c.what);
        c.run();
        // The pending error must be cleared after each case, because while one waits the
        // statements do nothing, as the end of this test shows.
        EXPECT_EQ(take_error(), c.error);
    }
    // Nothing was replaced or moved by the failures.
    std::ifstream b(root_ / "b.txt");
    std::string content;
    b >> content;
    EXPECT_EQ(content, "b");
    EXPECT_TRUE(fs::exists(root_ / "a.txt"));
    EXPECT_TRUE(fs::exists(root_ / "full" / "inside.txt"));
    // None of the failed change_folder cases may leave the working directory away from root_.
    EXPECT_EQ(fs::current_path(), root_);
    // Write permission is given back so that TearDown's remove_all can delete locked/file.txt.
    fs::permissions(root_ / "locked", fs::perms::owner_all);

    // While an error waits nothing happens.
    runtime_flags.pending_error = 5;
    // With error 5 pending, make_folder creates nothing. HostTest::TearDown resets the flags
    // afterwards.
    make_folder(str("later"));
    EXPECT_FALSE(fs::exists(root_ / "later"));
}

// Gives each test a private HOME under root_ with its own .config/user-dirs.dirs, an existing
// TMPDIR and the XDG variables removed. set_environment records the old values, and
// HostTest::TearDown restores them.
class SpecialFolders : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        home_ = root_ / "home";
        fs::create_directories(home_ / ".config");
        fs::create_directory(root_ / "tmp");
        set_environment("HOME", home_.string());
        set_environment("TMPDIR", (root_ / "tmp").string());
        // The variables are removed so that the file, not the environment of the machine running
        // the tests, decides the folders.
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DESKTOP_DIR", "XDG_DOCUMENTS_DIR",
                                 "XDG_DOWNLOAD_DIR", "XDG_MUSIC_DIR", "XDG_PICTURES_DIR", "XDG_VIDEOS_DIR"}) {
            set_environment(name, std::nullopt);
        }
        // The file mixes cases: a comment line, escaped quotes inside a value, blanks before the
        // name and around "=", and an absolute path that already ends in a slash. It also has an
        // unquoted relative value that the tests expect to be ignored, and a templates entry that
        // no keyword asks for.
        write_file(home_ / ".config" / "user-dirs.dirs",
                   "# written by the test\n"
                   "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                   "XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\n"
                   "  XDG_MUSIC_DIR = \"/srv/music/\"\n"
                   "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
                   "XDG_DOWNLOAD_DIR=\"$HOME/Incoming\"\n"
                   "XDG_VIDEOS_DIR=relative/not/used\n"
                   "XDG_TEMPLATES_DIR=\"$HOME/Vorlagen\"\n");
    }
    // Turns the keyword into a runtime string, asks special_folder, and returns the bytes of the
    // answer.
    std::string folder(const std::string& keyword) { return text_of(special_folder(str(keyword))); }
    fs::path home_;
};

// Keywords match regardless of case and through several synonyms. Every answer ends in exactly one
// slash, including /srv/music/, whose line already had one.
TEST_F(SpecialFolders, KeywordsAnswerWithTheUsersFolders) {
    const std::string home = home_.string();
    std::string program = platform_executable_path();
    // The program-files keywords answer with the folder of the running executable: the path is cut
    // after its last slash, and the slash is kept.
    program = program.substr(0, program.rfind('/') + 1);
    struct Case {
        const char* keyword;
        std::string folder;
    };
    const Case cases[] = {
        {"documents",           home + "/My \"Docs\"/"},
        {"My Documents",        home + "/My \"Docs\"/"},
        {"TEXT",                home + "/My \"Docs\"/"},
        {"sounds",              "/srv/music/"},
        {"Camera Roll",         home + "/Bilder/"},
        {"images",              home + "/Bilder/"},
        {"VIDEOS",              home + "/Videos/"},     // the default: its line is not usable
        {"DESKTOP",             home + "/Schreibtisch/"},
        {"APPDATA",             home + "/.config/"},
        {"local data",          home + "/.local/share/"},
        {"PROGRAM FILES (X86)", program},
        {"programfiles",        program},
        {"temp",                (root_ / "tmp").string() + "/"},
        {"TEMP FILES",          (root_ / "tmp").string() + "/"},
        // No keyword matches: the desktop folder.
        {" documents",          home + "/Schreibtisch/"},
        {"TEMPORARY",           home + "/Schreibtisch/"},
        {"",                    home + "/Schreibtisch/"},
    };
    // The keyword is printed with a failed comparison, since the empty keyword and the one with a
    // leading blank are hard to tell apart in the values alone.
    for (const Case& c : cases) EXPECT_EQ(folder(c.keyword), c.folder) << c.keyword;
    // Unmatched keywords, including the empty one, fall back to the desktop without raising an
    // error.
    EXPECT_EQ(take_error(), 0);
}

TEST_F(SpecialFolders, DownloadsFolderIsMadeWhenMissing) {
    EXPECT_FALSE(fs::exists(home_ / "Incoming"));
    // The folder named in user-dirs.dirs does not exist yet, and this call creates it.
    EXPECT_EQ(folder("DOWNLOAD"), home_.string() + "/Incoming/");
    EXPECT_TRUE(fs::is_directory(home_ / "Incoming"));
    // A different keyword for the same folder finds it existing and gives the same answer.
    EXPECT_EQ(folder("downloads"), home_.string() + "/Incoming/");
}

TEST_F(SpecialFolders, EnvironmentAndConfigurationFolderComeFirst) {
    // A variable in the environment wins over the file; the file is looked for in
    // $XDG_CONFIG_HOME.
    set_environment("XDG_DOCUMENTS_DIR", (root_ / "elsewhere").string());
    // The environment value has no trailing slash, and the answer adds one.
    EXPECT_EQ(folder("DOCUMENTS"), (root_ / "elsewhere").string() + "/");
    fs::create_directory(root_ / "config");
    // This file names only the music folder. Once XDG_CONFIG_HOME points here, the file under HOME
    // is no longer read, so the desktop falls back to $HOME/Desktop instead of Schreibtisch.
    write_file(root_ / "config" / "user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Musik\"\n");
    set_environment("XDG_CONFIG_HOME", (root_ / "config").string());
    set_environment("XDG_DATA_HOME", (root_ / "data").string());
    EXPECT_EQ(folder("MUSIC"), home_.string() + "/Musik/");
    EXPECT_EQ(folder("DESKTOP"), home_.string() + "/Desktop/");
    // XDG_CONFIG_HOME also decides the application-data answer, and XDG_DATA_HOME the local-data
    // answer, even though root_/data was never created.
    EXPECT_EQ(folder("APPLICATION DATA"), (root_ / "config").string() + "/");
    EXPECT_EQ(folder("LOCALAPPDATA"), (root_ / "data").string() + "/");
    // Without a usable TMPDIR, /tmp.
    set_environment("TMPDIR", (root_ / "no such folder").string());
    // TMPDIR names a folder that does not exist, so it counts as unusable.
    EXPECT_EQ(folder("TEMP"), "/tmp/");
}

TEST_F(SpecialFolders, NamesOutsideAsciiComeBackInCodePage437) {
    // Overwriting the file that SetUp wrote replaces all of its entries for this test only.
    write_file(home_ / ".config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente f\xC3\xBCr \xE2\x94\x80\"\n");
    // Each multi-byte UTF-8 character in the file comes back as a single byte, so the answer is
    // shorter than the file's text.
    EXPECT_EQ(folder("DOCUMENTS"), home_.string() + "/Dokumente f\x81r \xC4/");
}

}  // namespace
