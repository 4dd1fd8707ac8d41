// Notes: a tiny note keeper. It keeps its notes in the folder "Notes" of the user's
// documents, lists them with FILES, shows the one asked for, saves a new note typed in
// and copies it to the clipboard.
//
//  10 TITLE "Notes"
//  20 folder$ = SPECIALFOLDER$("DOCUMENTS")
//  30 IF NOT DIREXISTS(folder$) THEN MKDIR folder$
//  40 folder$ = folder$ + "Notes/"
//  50 IF NOT DIREXISTS(folder$) THEN MKDIR folder$
//  60 CHDIR folder$
//  70 IF NOT FILEEXISTS("WELCOME.TXT") THEN SAVENOTE "WELCOME.TXT", "Welcome to your notes."
//  80 PRINT "Notes in " + folder$
//  90 FILES "*.TXT"
// 100 LINE INPUT "Show which note? "; name$
// 110 IF FILEEXISTS(name$ + ".TXT") THEN PRINT LOADNOTE$(name$ + ".TXT") ELSE PRINT "No such note."
// 120 LINE INPUT "New note name: "; name$
// 130 LINE INPUT "Note: "; text$
// 140 SAVENOTE name$ + ".TXT", text$
// 150 CLIPBOARD$ = text$
// 160 PRINT "Saved " + name$ + ".TXT and copied it to the clipboard."
// 170 END
//
// SAVENOTE and LOADNOTE$ stand in for OPEN, PRINT #, LINE INPUT # and CLOSE: a note is
// one line, written with its line end and read back without it.

#include <fstream>
#include <string>

#include "program/frame.h"
#include "program/statements.h"
#include "runtime/core/errors.h"
#include "runtime/display/window_title.h"
#include "runtime/files/clipboard.h"
#include "runtime/files/code_page_437.h"
#include "runtime/files/directory_listing.h"
#include "runtime/files/folders.h"
#include "runtime/files/host_queries.h"
#include "runtime/lifecycle/program_end.h"
#include "runtime/lifecycle/startup.h"

namespace {

struct NotesVariables {
    BasicString* folder = nullptr;
    BasicString* name = nullptr;
    BasicString* text = nullptr;
};
NotesVariables notes;

// SAVENOTE file$, text$: the text and a line end (CR LF) make the file's content.
void save_note(BasicString* file, BasicString* text) {
    if (error_pending()) return;
    std::ofstream out(host_path(file), std::ios::binary | std::ios::trunc);
    if (text->length > 0) out.write(reinterpret_cast<const char*>(text->chars), text->length);
    out << "\r\n";
    if (!out) raise_error(ErrorCode::path_file_access_error);
}

// LOADNOTE$(file$): the file's first line, without its line end.
BasicString* load_note(BasicString* file) {
    if (error_pending()) return string_new(0, true);
    std::ifstream in(host_path(file), std::ios::binary);
    if (!in) {
        raise_error(ErrorCode::file_not_found);
        return string_new(0, true);
    }
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return string_from_bytes(line);
}

bool is_false(int32_t truth) { return truth == 0; }

void notes_program() {
    program_prologue();
    for (BasicString** s : {&notes.folder, &notes.name, &notes.text}) {
        if (!*s) *s = string_new(0, false);
    }
    NotesVariables& v = notes;

    set_window_title(literal("Notes"));                                                       // 10
    frame_after_statement(10);
    string_assign(v.folder, special_folder(literal("DOCUMENTS")));                            // 20
    frame_after_statement(20);
    if (frame_block_if(30, is_false(dir_exists(v.folder)) ? -1 : 0)) make_folder(v.folder);   // 30
    frame_after_statement(30);
    string_assign(v.folder, string_concat(v.folder, literal("Notes/")));                      // 40
    frame_after_statement(40);
    if (frame_block_if(50, is_false(dir_exists(v.folder)) ? -1 : 0)) make_folder(v.folder);   // 50
    frame_after_statement(50);
    change_folder(v.folder);                                                                  // 60
    frame_after_statement(60);
    if (frame_block_if(70, is_false(file_exists(literal("WELCOME.TXT"))) ? -1 : 0)) {         // 70
        save_note(literal("WELCOME.TXT"), literal("Welcome to your notes."));
    }
    frame_after_statement(70);
    print_item(string_concat(literal("Notes in "), v.folder));                               // 80
    frame_after_statement(80);
    list_files(literal("*.TXT"), 1);                                                          // 90
    frame_after_statement(90);
    line_input_string(literal("Show which note? "), v.name);                                 // 100
    frame_after_line_input(100);
    if (frame_block_if(110, file_exists(string_concat(v.name, literal(".TXT"))))) {           // 110
        print_item(load_note(string_concat(v.name, literal(".TXT"))));
    } else {
        print_item(literal("No such note."));
    }
    frame_after_statement(110);
    line_input_string(literal("New note name: "), v.name);                                   // 120
    frame_after_line_input(120);
    line_input_string(literal("Note: "), v.text);                                            // 130
    frame_after_line_input(130);
    save_note(string_concat(v.name, literal(".TXT")), v.text);                               // 140
    frame_after_statement(140);
    clipboard_set(v.text);                                                                    // 150
    frame_after_statement(150);
    print_item(string_concat(string_concat(literal("Saved "), v.name),                        // 160
                             literal(".TXT and copied it to the clipboard.")));
    frame_after_statement(160);
    end_program();                                                                            // 170
}

}  // namespace

int main(int argc, char** argv) {
    register_program(notes_program);
    return runtime_start(argc, argv);
}
