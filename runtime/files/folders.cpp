/*
 * Carries out the folder statements and the special-folder function by passing host paths to the
 * platform layer and turning its answers into run-time errors. Each statement hands the platform's
 * errno-style result to raise_for, together with a table of the failures that statement tells
 * apart and one error for everything else. The special-folder function upper-cases its keyword and
 * looks it up in a keyword table that maps it to a folder group. It then asks the platform for
 * that group's folder, falling back first to the desktop and then to "./".
 */
#include "runtime/files/folders.h"

#include <cerrno>
#include <iterator>
#include <string>

#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/files/code_page_437.h"
#include "runtime/platform/folders.h"
#include "runtime/strings/basic_string.h"

namespace {

// ---------------------------------------------------------------- the folder statements

// The failures each statement tells apart; everything else is its `other` error.
struct ErrorMapping {
    // The platform's failure number, compared with the errno constants of <cerrno>; 0 stands for
    // success.
    int error_number;
    ErrorCode code;
};

// rename: the old name missing (a folder on its way missing too), a bad name, access
// denied, and the new name taken.
constexpr ErrorMapping rename_errors[] = {
    {ENOENT,       ErrorCode::file_not_found},
    {ENOTDIR,      ErrorCode::file_not_found},
    {EINVAL,       ErrorCode::bad_file_name},
    {ENAMETOOLONG, ErrorCode::bad_file_name},
    {EACCES,       ErrorCode::path_file_access_error},
    {EPERM,        ErrorCode::path_file_access_error},
    {EROFS,        ErrorCode::path_file_access_error},
    {EBUSY,        ErrorCode::path_file_access_error},
    {EEXIST,       ErrorCode::path_file_access_error},
    {ENOTEMPTY,    ErrorCode::path_file_access_error},
    {EISDIR,       ErrorCode::path_file_access_error},
};
// Ties the table's size to the failures listed above, so adding or dropping an entry must also
// change this check.
static_assert(std::size(rename_errors) == 11, "missing, bad name, access denied, name taken");

constexpr ErrorMapping make_folder_errors[] = {
    {EEXIST, ErrorCode::path_file_access_error},
};
static_assert(std::size(make_folder_errors) == 1, "the folder exists already");

// POSIX allows EEXIST for a folder that still holds something.
constexpr ErrorMapping remove_folder_errors[] = {
    {ENOTEMPTY, ErrorCode::path_file_access_error},
    {EEXIST,    ErrorCode::path_file_access_error},
};
static_assert(std::size(remove_folder_errors) == 2, "the folder is not empty");

// Zero is success and raises nothing. Otherwise the first entry with the same number gives the
// error, and a number missing from the table gives `other`: for a rename, EXDEV is not listed, so
// it becomes error 5 through illegal_function_call.
template <size_t N>
void raise_for(int error_number, const ErrorMapping (&table)[N], ErrorCode other) {
    if (error_number == 0) return;
    for (const ErrorMapping& m : table) {
        if (m.error_number == error_number) {
            raise_error(m.code);
            return;
        }
    }
    raise_error(other);
}

// ---------------------------------------------------------------- special folders

enum class FolderGroup {
    documents,
    music,
    pictures,
    videos,
    downloads,
    desktop,
    application_data,
    local_application_data,
    programs,
    temporary,
};

// One spelling a program may pass, written in upper case because the lookup compares it with the
// already upper-cased keyword, and the group it names.
struct FolderKeyword {
    const char* word;
    FolderGroup group;
};

// In the order the keywords are tried.
constexpr FolderKeyword folder_keywords[] = {
    {"TEXT",                    FolderGroup::documents},
    {"DOCUMENT",                FolderGroup::documents},
    {"DOCUMENTS",               FolderGroup::documents},
    {"MY DOCUMENTS",            FolderGroup::documents},
    {"MUSIC",                   FolderGroup::music},
    {"AUDIO",                   FolderGroup::music},
    {"SOUND",                   FolderGroup::music},
    {"SOUNDS",                  FolderGroup::music},
    {"MY MUSIC",                FolderGroup::music},
    {"PICTURE",                 FolderGroup::pictures},
    {"PICTURES",                FolderGroup::pictures},
    {"IMAGE",                   FolderGroup::pictures},
    {"IMAGES",                  FolderGroup::pictures},
    {"MY PICTURES",             FolderGroup::pictures},
    {"DCIM",                    FolderGroup::pictures},
    {"CAMERA",                  FolderGroup::pictures},
    {"CAMERA ROLL",             FolderGroup::pictures},
    {"PHOTO",                   FolderGroup::pictures},
    {"PHOTOS",                  FolderGroup::pictures},
    {"MOVIE",                   FolderGroup::videos},
    {"MOVIES",                  FolderGroup::videos},
    {"VIDEO",                   FolderGroup::videos},
    {"VIDEOS",                  FolderGroup::videos},
    {"MY VIDEOS",               FolderGroup::videos},
    {"DOWNLOAD",                FolderGroup::downloads},
    {"DOWNLOADS",               FolderGroup::downloads},
    {"DESKTOP",                 FolderGroup::desktop},
    {"APPDATA",                 FolderGroup::application_data},
    {"APPLICATION DATA",        FolderGroup::application_data},
    {"PROGRAM DATA",            FolderGroup::application_data},
    {"DATA",                    FolderGroup::application_data},
    {"LOCALAPPDATA",            FolderGroup::local_application_data},
    {"LOCAL APPLICATION DATA",  FolderGroup::local_application_data},
    {"LOCAL PROGRAM DATA",      FolderGroup::local_application_data},
    {"LOCAL DATA",              FolderGroup::local_application_data},
    {"PROGRAMFILES",            FolderGroup::programs},
    {"PROGRAM FILES",           FolderGroup::programs},
    {"PROGRAMFILESX86",         FolderGroup::programs},
    {"PROGRAMFILES X86",        FolderGroup::programs},
    {"PROGRAM FILES X86",       FolderGroup::programs},
    {"PROGRAM FILES 86",        FolderGroup::programs},
    {"PROGRAM FILES (X86)",     FolderGroup::programs},
    {"PROGRAMFILES (X86)",      FolderGroup::programs},
    {"PROGRAM FILES(X86)",      FolderGroup::programs},
    {"TEMP",                    FolderGroup::temporary},
    {"TEMP FILES",              FolderGroup::temporary},
};
static_assert(std::size(folder_keywords) == 46, "the keywords of the twelve groups");

// The host's folder for a group ("" when it cannot be found). The roaming application
// data of the old systems is the user's configuration folder here, the local one the
// data folder; both program-files folders are the folder that holds the program.
std::string group_folder(FolderGroup group) {
    // Every group but downloads is a plain platform lookup; the trailing separator is added by the
    // callers through with_separator, not here.
    switch (group) {
    case FolderGroup::documents:              return platform_user_folder(UserFolder::documents);
    case FolderGroup::music:                  return platform_user_folder(UserFolder::music);
    case FolderGroup::pictures:               return platform_user_folder(UserFolder::pictures);
    case FolderGroup::videos:                 return platform_user_folder(UserFolder::videos);
    case FolderGroup::desktop:                return platform_user_folder(UserFolder::desktop);
    case FolderGroup::application_data:       return platform_config_folder();
    case FolderGroup::local_application_data: return platform_data_folder();
    case FolderGroup::programs:               return platform_program_folder();
    case FolderGroup::temporary:              return platform_temporary_folder();
    case FolderGroup::downloads: {
        std::string downloads = platform_user_folder(UserFolder::download);
        // Made when missing; a failure leaves the path as it is.
        if (!downloads.empty()) platform_make_folder(downloads);
        return downloads;
    }
    }
    // Reached only for a value outside the enumerators, since every case above returns.
    return "";
}

// Adds one '/' unless the path already ends with one, so "/tmp" becomes "/tmp/". An empty path
// stays empty, so callers still see a folder that cannot be found as missing.
std::string with_separator(const std::string& folder) {
    return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

}  // namespace

void rename_path(BasicString* old_name, BasicString* new_name) {
    // Both names go through host_path before the platform call; a result of 0 raises nothing.
    if (error_pending()) return;
    raise_for(platform_rename_path(host_path(old_name), host_path(new_name)), rename_errors,
              ErrorCode::illegal_function_call);
}

void change_folder(BasicString* path) {
    if (error_pending()) return;
    // Any nonzero answer, whatever its cause, becomes path not found (76).
    if (platform_change_folder(host_path(path)) != 0) raise_error(ErrorCode::path_not_found);
}

void make_folder(BasicString* path) {
    if (error_pending()) return;
    // EEXIST is error 75; every other failure, a missing parent folder among them, is 76.
    raise_for(platform_make_folder(host_path(path)), make_folder_errors, ErrorCode::path_not_found);
}

void remove_folder(BasicString* path) {
    if (error_pending()) return;
    raise_for(platform_remove_folder(host_path(path)), remove_folder_errors, ErrorCode::path_not_found);
}

std::string special_folder_path(const std::string& keyword) {
    // A linear search for an exact match. A keyword whose group has no folder gives "" just like
    // an unknown keyword, because with_separator leaves "" as it is.
    for (const FolderKeyword& k : folder_keywords) {
        if (keyword == k.word) return with_separator(group_folder(k.group));
    }
    return "";
}

BasicString* special_folder(BasicString* keyword) {
    // Even while an error is pending, the caller gets a new empty temporary string back rather
    // than nothing.
    if (error_pending()) return string_new(0, true);
    // The whole keyword counts, zero bytes included: only an exact match answers.
    std::string bytes = keyword && keyword->length > 0
                            ? std::string(reinterpret_cast<const char*>(keyword->chars), static_cast<size_t>(keyword->length))
                            : std::string();
    // ascii_upper makes "temp" match "TEMP", which gives the temporary folder with "/" after it; a
    // null or empty keyword matches no entry and falls through to the desktop.
    std::string path = special_folder_path(ascii_upper(bytes));
    // Taken both for unknown keywords and for groups with no folder; "./", the current folder, is
    // the last answer when even the desktop cannot be found.
    if (path.empty()) path = with_separator(platform_user_folder(UserFolder::desktop));
    if (path.empty()) path = "./";
    return string_from_host(path);
}
