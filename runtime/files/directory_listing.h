#pragma once
// The directory-listing statement (FILES): the current folder, then every name that
// matches a pattern in the eight-plus-three layout of the old systems, then the free
// space of the folder's file system. Names that do not fit eight-plus-three are shown
// in their short form ("LONGNA~1.TXT"), made the way those systems made them. Program
// thread only; nothing happens while a run-time error is pending.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct BasicString;
struct FolderEntry;

// Prints the listing to the destination through the print engine. The pattern is a
// folder part (up to its last "/" or "\") and a name part with the wildcards "*" and
// "?"; without one, or after a final separator, "*". Error 53 when nothing matches (or
// the folder cannot be read), 5 when the current folder cannot be read.
void list_files(BasicString* pattern, int32_t pattern_given);

// ---------------------------------------------------------------- the parts, for tests

// A name against a pattern, both code page 437 bytes, letters compared in upper case.
// "*" matches any run of characters, but not the name's last dot when a dot follows it
// in the pattern ("*." matches names without a dot); "?" matches one character other
// than a dot, or nothing at a dot or at the end; a "." at the end of the name matches
// too when the pattern goes on with only wildcards ("*.*" matches every name).
bool dos_pattern_match(std::string_view pattern, std::string_view name);

// A folder's entry as the listing shows it.
struct ListedName {
    std::string name;       // the host's name (UTF-8)
    std::string dos_name;   // upper case, eight-plus-three: the name itself or its short form
    bool is_folder = false;
};
// The names of a folder in listing order ("." and ".." first, then by upper-cased name),
// each with its eight-plus-three form: names that are one already keep it (upper case),
// the first of those that differ only in case alone; the others get a short form,
// base~n.ext, numbered in that order so that no two names of the folder share one. Time
// in proportion to the folder's size (and the sort).
std::vector<ListedName> dos_names(const std::vector<FolderEntry>& entries);

// The short form of a path, each folder upper-cased and in its eight-plus-three form.
std::string dos_path(const std::string& path);

// The 18 characters of a name in the listing: the name padded to 12, with the
// extension of a name of at most 11 characters moved to positions 9 to 12, then "<DIR> "
// for a folder or six blanks for a file.
std::string listing_entry(const std::string& dos_name, bool is_folder);
