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
//  70 IF NOT FILEEXISTS("WELCOME.TXT") THEN
//  72   OPEN "WELCOME.TXT" FOR OUTPUT AS #1: PRINT #1, "Welcome to your notes.": CLOSE #1
//  74 END IF
//  80 PRINT "Notes in " + folder$
//  90 FILES "*.TXT"
// 100 LINE INPUT "Show which note? "; name$
// 110 IF FILEEXISTS(name$ + ".TXT") THEN
// 112   OPEN name$ + ".TXT" FOR INPUT AS #1
// 114   WHILE NOT EOF(1): LINE INPUT #1, line$: PRINT line$: WEND
// 116   CLOSE #1
// 118 ELSE PRINT "No such note."
// 120 LINE INPUT "New note name: "; name$
// 130 LINE INPUT "Note: "; text$
// 140 OPEN name$ + ".TXT" FOR OUTPUT AS #1: PRINT #1, text$: CLOSE #1
// 150 CLIPBOARD$ = text$
// 160 PRINT "Saved " + name$ + ".TXT and copied it to the clipboard."
// 170 END

#include "program/frame.h"
#include "program/statements.h"
#include "runtime/core/errors.h"
#include "runtime/display/window_title.h"
#include "runtime/files/clipboard.h"
#include "runtime/files/directory_listing.h"
#include "runtime/files/files.h"
#include "runtime/files/folders.h"
#include "runtime/files/host_queries.h"
#include "runtime/lifecycle/program_end.h"
#include "runtime/lifecycle/startup.h"

namespace {

struct NotesVariables {
    BasicString* folder = nullptr;
    BasicString* name = nullptr;
    BasicString* text = nullptr;
    BasicString* line = nullptr;
};
NotesVariables notes;

bool is_false(int32_t truth) { return truth == 0; }

void notes_program() {
    program_prologue();
    for (BasicString** s : {&notes.folder, &notes.name, &notes.text, &notes.line}) {
        if (!*s) *s = string_new(0, false);
    }
    NotesVariables& v = notes;

    set_window_title(literal<"Notes">());                                                       // 10
    frame_after_statement(10);
    string_assign(v.folder, special_folder(literal<"DOCUMENTS">()));                            // 20
    frame_after_statement(20);
    if (frame_block_if(30, is_false(dir_exists(v.folder)) ? -1 : 0)) make_folder(v.folder);   // 30
    frame_after_statement(30);
    string_append(v.folder, literal<"Notes/">());                                              // 40
    frame_after_statement(40);
    if (frame_block_if(50, is_false(dir_exists(v.folder)) ? -1 : 0)) make_folder(v.folder);   // 50
    frame_after_statement(50);
    change_folder(v.folder);                                                                  // 60
    frame_after_statement(60);
    if (frame_block_if(70, is_false(file_exists(literal<"WELCOME.TXT">())) ? -1 : 0)) {         // 70
        file_open(literal<"WELCOME.TXT">(), file_mode_output, file_access_none, file_lock_none, 1, 0, false);  // 72
        file_print(1, literal<"Welcome to your notes.">(), 0, 0, 1);
        file_close(1, true);
        frame_after_statement(72);
    }
    print_item(string_concat(literal<"Notes in ">(), v.folder));                               // 80
    frame_after_statement(80);
    list_files(literal<"*.TXT">(), 1);                                                          // 90
    frame_after_statement(90);
    line_input_string(literal<"Show which note? ">(), v.name);                                 // 100
    frame_after_line_input(100);
    if (frame_block_if(110, file_exists(string_concat(v.name, literal<".TXT">())))) {           // 110
        file_open(string_concat(v.name, literal<".TXT">()), file_mode_input, file_access_none,      // 112
                  file_lock_none, 1, 0, false);
        frame_after_statement(112);
        // A failed EOF ends the loop; its error is reported after it.
        while (file_eof(1) == 0 && !error_pending()) {                                         // 114
            file_line_input(1, v.line);
            print_item(v.line);
            frame_after_statement(114);
        }
        file_close(1, true);                                                                   // 116
        frame_after_statement(116);
    } else {
        print_item(literal<"No such note.">());                                                 // 118
        frame_after_statement(118);
    }
    line_input_string(literal<"New note name: ">(), v.name);                                   // 120
    frame_after_line_input(120);
    line_input_string(literal<"Note: ">(), v.text);                                            // 130
    frame_after_line_input(130);
    file_open(string_concat(v.name, literal<".TXT">()), file_mode_output, file_access_none,       // 140
              file_lock_none, 1, 0, false);
    file_print(1, v.text, 0, 0, 1);
    file_close(1, true);
    frame_after_statement(140);
    clipboard_set(v.text);                                                                    // 150
    frame_after_statement(150);
    print_item(string_concat(string_concat(literal<"Saved ">(), v.name),                        // 160
                             literal<".TXT and copied it to the clipboard.">()));
    frame_after_statement(160);
    end_program();                                                                            // 170
}

}  // namespace

int main(int argc, char** argv) {
    register_program(notes_program);
    return runtime_start(argc, argv);
}
