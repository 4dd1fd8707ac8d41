#pragma once
// Folders: the statements that rename a file or folder and change, make and remove
// folders (NAME, CHDIR, MKDIR, RMDIR), and the special-folder function that turns a
// keyword such as "DOCUMENTS" or "TEMP" into the path of that folder. Paths are taken
// as host paths (code_page_437.h: host_path). Program thread only; nothing happens
// while a run-time error is pending.

#include <cstdint>
#include <string>

struct BasicString;

// Errors: 53 when the old name does not exist, 64 for a bad name, 75 when access is
// denied or the new name exists already (nothing is ever replaced), 5 otherwise.
void rename_path(BasicString* old_name, BasicString* new_name);
// Error 76 on any failure.
void change_folder(BasicString* path);
// Error 75 when the name exists already, 76 otherwise.
void make_folder(BasicString* path);
// Error 75 when the folder still holds something, 76 otherwise.
void remove_folder(BasicString* path);

// The folder a keyword names, as a new temporary string ending with "/". The keyword is
// compared in upper case, exactly otherwise; an unknown keyword, or a folder that
// cannot be found, gives the desktop folder, and without that "./". Never fails.
BasicString* special_folder(BasicString* keyword);

// The folder a keyword names (already upper-cased), ending with "/"; "" when no group
// answers. The downloads folder is made when it is missing.
std::string special_folder_path(const std::string& keyword);
