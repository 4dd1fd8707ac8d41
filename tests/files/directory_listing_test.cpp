// The directory listing in a temporary folder: the lines it prints for each pattern,
// names with blanks, long names and their short forms, empty folders and the errors;
// the wildcard rules on their own.

#include <sys/statvfs.h>

#include <set>
#include <vector>

#include "files/host_fixture.h"
#include "runtime/files/directory_listing.h"
#include "runtime/files/files.h"
#include "runtime/platform/folders.h"

namespace {

// Each test lists a folder of its own: SetUp moves into "Listing Folder" under root_, and list()
// clears the screen, runs the listing and gives back rows 1 to 25 with trailing empty rows
// dropped, so a row count counts only the rows that were printed.
class Listing : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        // Made in a folder of its own whose long name has a known short form.
        fs::create_directory(root_ / "Listing Folder");
        // The listing with no pattern works on the current path, so it must point at the new
        // folder before any test lists. The blank in the folder's name gives it the short form
        // LISTIN~1 that header() expects.
        fs::current_path(root_ / "Listing Folder");
        here_ = root_ / "Listing Folder";
    }
    // Lists with the pattern (none when null); the rows printed, from row 1 on.
    std::vector<std::string> list(const char* pattern) {
        // Without the reset, rows left by an earlier listing in the same test would be read as
        // part of this one.
        screen_reset_for_tests();
        if (pattern) {
            // A pattern goes with 1 and no pattern with 0, the two ways the listing is called in
            // these tests.
            list_files(str(pattern), 1);
        } else {
            list_files(nullptr, 0);
        }
        std::vector<std::string> rows;
        // Row 0 is not read: the header is expected on row 1.
        for (int32_t r = 1; r <= 25; ++r) rows.push_back(row(r));
        while (!rows.empty() && rows.back().empty()) rows.pop_back();
        return rows;
    }
    // The short form of the current folder, as the first row shows it.
    std::string header() const { return dos_path(root_.string()) + "/LISTIN~1"; }
    fs::path here_;
};

// " 12345 Bytes free": a blank, digits and the words.
bool is_free_space_line(const std::string& line) {
    const std::string words = " Bytes free";
    // At least one digit is needed between the leading blank and the words, hence the size test.
    // compare gives nonzero on a mismatch, which rejects the line.
    if (line.size() <= words.size() + 1 || line[0] != ' ' || line.compare(line.size() - words.size(), words.size(), words)) {
        return false;
    }
    // For " 12345 Bytes free" the size is 17 and the words 11, so the digits are the 5 bytes from
    // index 1: "12345".
    std::string digits = line.substr(1, line.size() - words.size() - 1);
    return digits.find_first_not_of("0123456789") == std::string::npos;
}

// The rows after the header, the last one (the free space) checked on its own.
std::vector<std::string> entry_rows(const std::vector<std::string>& rows) {
    // With fewer than two rows there is no header and free-space pair to strip, so nothing is
    // returned.
    if (rows.size() < 2) return {};
    return std::vector<std::string>(rows.begin() + 1, rows.end() - 1);
}

TEST_F(Listing, PatternsPrintTheirLines) {
    write_file(here_ / "README");
    write_file(here_ / "AB.TXT");
    write_file(here_ / "notes.txt");
    write_file(here_ / "My Long Document.txt");
    write_file(here_ / "archive.tar.gz");
    write_file(here_ / ".hidden");
    fs::create_directory(here_ / "src");
    write_file(here_ / "src" / "main.c");

    // Each entry takes 18 columns: the name padded to 8, the extension padded after its dot, then
    // "<DIR> " for a folder or blanks for a file.
    const std::string dot = ".           <DIR> ";
    const std::string dots = "..          <DIR> ";
    const std::string hidden = "HIDDEN~1          ";
    const std::string ab = "AB      .TXT      ";
    const std::string archive = "ARCHIV~1.GZ       ";
    const std::string document = "MYLONG~1.TXT      ";
    const std::string notes = "NOTES   .TXT      ";
    const std::string readme = "README            ";
    const std::string src = "SRC         <DIR> ";
    // Four entries fit on a line of 80; the last line's trailing blanks are not kept.
    auto lines = [](std::vector<std::string> entries) {
        std::vector<std::string> out;
        for (size_t i = 0; i < entries.size(); i += 4) {
            std::string line;
            for (size_t k = i; k < std::min(entries.size(), i + 4); ++k) line += entries[k];
            out.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
        }
        return out;
    };
    struct Case {
        const char* pattern;
        std::vector<std::string> entries;
    };
    // The expected entries follow the long names with case ignored (.hidden, AB.TXT,
    // archive.tar.gz, My Long Document.txt, ...), not the short forms. Patterns are tried against
    // both: "*~1*" matches short forms and "my long*" matches a long name.
    const Case cases[] = {
        {nullptr,          {dot, dots, hidden, ab, archive, document, notes, readme, src}},
        {"*",              {dot, dots, hidden, ab, archive, document, notes, readme, src}},
        {"*.*",            {dot, dots, hidden, ab, archive, document, notes, readme, src}},
        {"*.TXT",          {ab, document, notes}},
        {"*.txt",          {ab, document, notes}},
        {"*.",             {dot, dots, hidden, readme, src}},
        {"?????",          {src}},
        {"NOTES.*",        {notes}},
        {"readme",         {readme}},
        {"*~1*",           {hidden, archive, document}},
        {"*.gz",           {archive}},
        {"a*",             {ab, archive}},
        {"my long*",       {document}},
        {"??.???",         {dot, ab}},
        {"src/",           {dot, dots, "MAIN    .C        "}},
        {"src\\",          {dot, dots, "MAIN    .C        "}},
        {"src\\*.c",       {"MAIN    .C        "}},
        {"./src/m*",       {"MAIN    .C        "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern ? c.pattern : "(no pattern)");
        std::vector<std::string> rows = list(c.pattern);
        EXPECT_EQ(take_error(), 0);
        // A header, at least one line of entries and the free-space line.
        ASSERT_GE(rows.size(), 3u);
        EXPECT_EQ(rows[0], header());
        EXPECT_EQ(entry_rows(rows), lines(c.entries));
        EXPECT_TRUE(is_free_space_line(rows.back())) << rows.back();
    }
}

TEST_F(Listing, EveryNameIsListedOnceUnderANameOfItsOwn) {
    // On a file system that keeps case, these are three files, and each needs a short form of its
    // own.
    for (const char* name : {"notes.txt", "NOTES.TXT", "Notes.Txt"}) write_file(here_ / name);
    // Three entries fit on one line, and trailing blanks are cut after the last one.
    const std::vector<std::string> expected = {"NOTES   .TXT      NOTES~1 .TXT      NOTES~2 .TXT"};
    EXPECT_EQ(entry_rows(list("*.TXT")), expected);
    EXPECT_EQ(entry_rows(list("notes.*")), expected);
    // A pattern written as a short form picks out just that entry.
    EXPECT_EQ(entry_rows(list("NOTES~2.TXT")), std::vector<std::string>{"NOTES~2 .TXT"});
    // A pattern of 150,000 stars.
    std::string stars = std::string(150000, '*') + ".txt";
    // Stars beyond any name's length still match the same three entries as "*.TXT".
    EXPECT_EQ(entry_rows(list(stars.c_str())), expected);
    EXPECT_EQ(take_error(), 0);
}

TEST_F(Listing, FreeSpaceIsTheFileSystemsAndFollowsOnItsOwnLine) {
    write_file(here_ / "ONE");
    std::vector<std::string> rows = list("ONE");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], "ONE");
    struct statvfs info {};
    ASSERT_EQ(statvfs(here_.c_str(), &info), 0);
    // Free space for unprivileged users: available blocks times the fragment size.
    long long expected = static_cast<long long>(info.f_bavail) * static_cast<long long>(info.f_frsize);
    // stoll skips the leading blank and stops at " Bytes".
    long long shown = std::stoll(rows[2].substr(1));
    // Other processes write to the same file system meanwhile.
    EXPECT_NEAR(static_cast<double>(shown), static_cast<double>(expected), 64.0 * 1024 * 1024);
    EXPECT_EQ(rows[2].substr(0, 1), " ");

    // A full line of four entries: the free space follows on the next line, with no
    // empty line between.
    write_file(here_ / "TWO");
    rows = list("*");
    // Exactly four entries fill the line, and three rows mean no empty row comes before the free
    // space.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], ".           <DIR> ..          <DIR> ONE               TWO");
    EXPECT_NE(rows[2].find(" Bytes free"), std::string::npos);
}

TEST_F(Listing, EmptyFolderAndNothingMatching) {
    fs::create_directory(here_ / "empty");
    fs::current_path(here_ / "empty");
    // The folder's own entries are all it holds.
    std::vector<std::string> rows = list(nullptr);
    EXPECT_EQ(take_error(), 0);
    ASSERT_EQ(rows.size(), 3u);
    // An empty folder still lists its own "." and ".." entries, and without error.
    EXPECT_EQ(rows[1], ".           <DIR> ..          <DIR>");
    // Nothing matching: the current folder is printed, then error 53.
    rows = list("*.TXT");
    EXPECT_EQ(take_error(), 53);
    // Only the header is printed, with the folder's short form EMPTY after it.
    EXPECT_EQ(rows, (std::vector<std::string>{header() + "/EMPTY"}));
    // A folder in the pattern that does not exist and an empty pattern both end in error 53 too.
    list("../missing/*");
    EXPECT_EQ(take_error(), 53);
    list("");
    EXPECT_EQ(take_error(), 53);
}

TEST_F(Listing, CurrentFolderThatIsGoneIsError5) {
    fs::create_directory(here_ / "gone");
    fs::current_path(here_ / "gone");
    // The process stays in a folder that no longer exists, so the listing cannot read it.
    fs::remove(here_ / "gone");
    EXPECT_EQ(list(nullptr), std::vector<std::string>{});
    EXPECT_EQ(take_error(), 5);
    // While an error waits nothing is printed.
    fs::current_path(here_);
    screen_reset_for_tests();
    // A pending error set by hand: the listing must leave row 1 empty.
    runtime_flags.pending_error = 5;
    list_files(nullptr, 0);
    EXPECT_EQ(row(1), "");
}

TEST_F(Listing, NamesOpenedByTheProgramAreTheNamesItLists) {
    // "CAF\x90.TXT" is CAFÉ.TXT in code page 437; "\\" separates folders as "/" does.
    files_reset();
    fs::create_directory(here_ / "SUB");
    const std::string names[] = {"CAF\x90.TXT", "SUB\\NOTE.TXT"};
    for (const std::string& name : names) {
        file_open(str(name), file_mode_output, file_access_none, file_lock_none, 1, 0, false);
        file_print(1, str("text"), 0, 0, 1);
        file_close(1, true);
        ASSERT_EQ(take_error(), 0) << name;
    }
    // On disk the code page 437 byte 0x90 is stored as É in UTF-8, and the backslash made SUB a
    // folder.
    EXPECT_TRUE(fs::exists(here_ / "CAF\u00C9.TXT"));
    EXPECT_TRUE(fs::exists(here_ / "SUB" / "NOTE.TXT"));
    // The listing turns the stored name back into the byte 0x90.
    EXPECT_EQ(entry_rows(list("*.TXT")), std::vector<std::string>{"CAF\x90    .TXT"});
    EXPECT_EQ(entry_rows(list("SUB\\*.TXT")), std::vector<std::string>{"NOTE    .TXT"});
    // OPEN takes the name as the file system keeps it, letters in their case.
    file_open(str("caf\x90.txt"), file_mode_input, file_access_none, file_lock_none, 1, 0, false);
    // The lowercase name does not match the file kept in uppercase, so the open fails with 53.
    EXPECT_EQ(take_error(), 53);
    file_open(str("CAF\x90.TXT"), file_mode_input, file_access_none, file_lock_none, 1, 0, false);
    EXPECT_EQ(take_error(), 0);
    files_reset();
}

// The entry is always 18 columns. A name of a full 8 letters runs straight into its dot, as in
// "ABCDEFGH.TX".
TEST(ListingParts, EntryLayout) {
    struct Case {
        const char* name;
        bool folder;
        const char* entry;
    };
    const Case cases[] = {
        {"README",       false, "README            "},
        {"SRC",          true,  "SRC         <DIR> "},
        {"AB.TXT",       false, "AB      .TXT      "},
        {"A.B",          false, "A       .B        "},
        {"ABCDEFGH.TX",  false, "ABCDEFGH.TX       "},
        {"ABCDEFGH.TXT", false, "ABCDEFGH.TXT      "},
        {"ABCDEFGH",     true,  "ABCDEFGH    <DIR> "},
        {"..",           true,  "..          <DIR> "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(listing_entry(c.name, c.folder), c.entry) << c.name;
        EXPECT_EQ(listing_entry(c.name, c.folder).size(), 18u);
    }
}

// Only some names have an expected form. The rest are checked for uniqueness and for fitting in 8
// plus dot plus 3, which is 12 characters.
TEST(ListingParts, ShortFormsAreUniqueInTheirFolder) {
    std::vector<FolderEntry> entries = {
        {"Program Files", true},  {"Programs.txt", false}, {"ProgramData", true},  {"program files (x86)", true},
        {"a+b=c.txt", false},     {"x.y.z", false},        {"UPPER.TXT", false},   {"lower.txt", false},
        {"...", false},           {"Grüße.txt", false},    {"€uro", false},        {"toolongext.text", false},
        {"LONGNAME10.A", false},  {"LONGNAME11.A", false}, {"LONGNAME12.A", false}, {"LONGNAME13.A", false},
        {"LONGNAME14.A", false},  {"LONGNAME15.A", false}, {"LONGNAME16.A", false}, {"LONGNAME17.A", false},
        {"LONGNAME18.A", false},  {"LONGNAME19.A", false}, {"LONGNAME20.A", false},
    };
    // Clashing stems are numbered in long-name order with case ignored: "Program Files", then
    // "program files (x86)", then "ProgramData". From ~10 the stem loses a letter to stay within
    // 8: LONGNAME19.A gives LONGN~10.A. Characters without a form become "_".
    std::map<std::string, std::string> expected = {
        {"Program Files", "PROGRA~1"},     {"Programs.txt", "PROGRAMS.TXT"}, {"ProgramData", "PROGRA~3"},
        {"program files (x86)", "PROGRA~2"},
        {"a+b=c.txt", "A_B_C~1.TXT"},      {"x.y.z", "XY~1.Z"},            {"UPPER.TXT", "UPPER.TXT"},
        {"lower.txt", "LOWER.TXT"},        {"...", "_~1"},                 {"Grüße.txt", "GR\x81\xE1" "E.TXT"},
        {"€uro", "_URO~1"},                {"toolongext.text", "TOOLON~1.TEX"},
        {"LONGNAME10.A", "LONGNA~1.A"},    {"LONGNAME18.A", "LONGNA~9.A"},  {"LONGNAME19.A", "LONGN~10.A"},
        {"LONGNAME20.A", "LONGN~11.A"},
    };
    std::set<std::string> seen;
    for (const ListedName& n : dos_names(entries)) {
        EXPECT_TRUE(seen.insert(n.dos_name).second) << "twice: " << n.dos_name;
        EXPECT_LE(n.dos_name.size(), 12u);
        auto it = expected.find(n.name);
        if (it != expected.end()) {
            EXPECT_EQ(n.dos_name, it->second) << n.name;
        }
    }
}

// "?" matches one character or none, so "A?.TXT" matches "A.TXT". Case is ignored, and "ABC.*"
// accepts a name with no extension.
TEST(ListingParts, WildcardRules) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"*",       "ANY.THING", true},  {"*",      ".",         true},
        {"*.*",     "README",    true},  {"*.*",    "A.B.C",     true},
        {"*.",      "README",    true},  {"*.",     "A.TXT",     false},
        {"*.TXT",   "A.B.TXT",   true},  {"*.TXT",  "A.TXTX",    false},
        {"A?.TXT",  "AB.TXT",    true},  {"A?.TXT", "A.TXT",     true},
        {"A?.TXT",  "ABC.TXT",   false}, {"A?C",    "A.C",       false},
        {"NOTE?",   "NOTE",      true},  {"NOTE?",  "NOTES",     true},
        {"NOTE?",   "NOTESX",    false}, {"readme", "README",    true},
        {"ABC.*",   "ABC",       true},  {"ABC.*",  "ABC.DEF",   true},
        {"ABC.D",   "ABC",       false}, {"*A*B*",  "XAYBZ",     true},
        {"*A*B*",   "XBYAZ",     false}, {"",       "",          true},
        {"",        "A",         false}, {"\x81*",  "\x81X",     true},
        {"*.*.*",   "A",         true},  {"?*",     "",          true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dos_pattern_match(c.pattern, c.name), c.matches) << c.pattern << " against " << c.name;
    }
    // Many stars against a long name finish at once.
    EXPECT_FALSE(dos_pattern_match(std::string(40, '*') + "X", std::string(200, 'A')));
    // A pattern of any length is matched: 150,000 stars, and as many question marks.
    const std::string stars(150000, '*');
    EXPECT_TRUE(dos_pattern_match(stars, "NAME.TXT"));
    EXPECT_TRUE(dos_pattern_match(stars + ".TXT", std::string(250, 'A') + ".B.TXT"));
    EXPECT_FALSE(dos_pattern_match(stars + "X", std::string(250, 'A')));
    // Each "?" may match nothing, so 150,000 of them cover 250 letters. An added "B" finds no B to
    // match.
    EXPECT_TRUE(dos_pattern_match(std::string(150000, '?'), std::string(250, 'A')));
    EXPECT_FALSE(dos_pattern_match(std::string(150000, '?') + "B", std::string(250, 'A')));
}

// A name already in uppercase 8.3 form keeps it. The existing NOTES~2.TXT keeps its name, so the
// numbering for notes.txt passes over 2 and gives ~3.
TEST(ListingParts, NamesDifferingOnlyInCaseGetShortFormsOfTheirOwn) {
    std::vector<FolderEntry> entries = {
        {"notes.txt", false}, {"NOTES.TXT", false}, {"Notes.Txt", false}, {"readme", false},
        {"README", true},     {"a.b", false},       {"A.B", false},       {"NOTES~2.TXT", false},
    };
    std::map<std::string, std::string> expected = {
        {"NOTES.TXT", "NOTES.TXT"},   {"Notes.Txt", "NOTES~1.TXT"}, {"notes.txt", "NOTES~3.TXT"},
        {"NOTES~2.TXT", "NOTES~2.TXT"}, {"README", "README"},         {"readme", "README~1"},
        {"A.B", "A.B"},               {"a.b", "A~1.B"},
    };
    std::vector<ListedName> names = dos_names(entries);
    // Every entry gets exactly one short form, so each expected name is looked up once.
    ASSERT_EQ(names.size(), entries.size());
    for (const ListedName& n : names) EXPECT_EQ(n.dos_name, expected[n.name]) << n.name;
}

}  // namespace
