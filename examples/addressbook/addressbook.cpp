// Address book: names and telephone numbers kept in a random-access file of 40-byte
// records, written with FIELD, LSET and PUT, listed with GET and PRINT USING and searched
// by name. Translated statement by statement; each statement carries its line number and
// is followed by its statement frame.
//
//   5 (the window's title becomes "Address book")
//  10 OPEN "addressbook.dat" FOR RANDOM AS #1 LEN = 40
//  20 FIELD #1, 24 AS NAME$, 16 AS PHONE$
//  25 F$ = "##. \                      \ &": G$ = "\                      \ &"
//  30 PRINT "Address book"
//  40 LINE INPUT "A)dd, L)ist, F)ind, Q)uit: "; CHOICE$
//  50 IF CHOICE$ = "A" THEN
//  60   LINE INPUT "Name: "; ENTRY$: LSET NAME$ = ENTRY$
//  70   LINE INPUT "Number: "; ENTRY$: LSET PHONE$ = ENTRY$
//  80   PUT #1, LOF(1) \ 40 + 1
//  90 ELSEIF CHOICE$ = "L" THEN
// 100   FOR R& = 1 TO LOF(1) \ 40: GET #1, R&: PRINT USING F$; R&; NAME$; PHONE$: NEXT
// 110 ELSEIF CHOICE$ = "F" THEN
// 120   LINE INPUT "Find: "; ENTRY$: LSET KEY$ = ENTRY$: FOUND = 0
// 130   FOR R& = 1 TO LOF(1) \ 40: GET #1, R&
// 140     IF NAME$ = KEY$ THEN PRINT USING G$; NAME$; PHONE$: FOUND = 1
// 150   NEXT: IF FOUND = 0 THEN PRINT "Not found"
// 160 ELSEIF CHOICE$ = "Q" THEN
// 170   CLOSE: END
// 180 END IF: GOTO 40

#include <cstring>

#include "program/frame.h"
#include "program/statements.h"
#include "runtime/display/window_title.h"
#include "runtime/files/files.h"
#include "runtime/lifecycle/program_end.h"
#include "runtime/lifecycle/startup.h"
#include "runtime/strings/string_functions.h"

namespace {

constexpr int64_t record_length = 40;

struct Variables {
    BasicString* name = nullptr;   // NAME$, 24 characters of the record
    BasicString* phone = nullptr;  // PHONE$, 16 characters of the record
    BasicString* list_format = nullptr;  // F$
    BasicString* find_format = nullptr;  // G$
    BasicString* choice = nullptr;
    BasicString* entry = nullptr;
    BasicString* key = nullptr;    // KEY$: a fixed string of 24 characters
    int64_t found = 0;
};
Variables v;

int64_t record_count() { return file_lof(1) / record_length; }

void addressbook_program() {
    program_prologue();
    for (BasicString** s : {&v.name, &v.phone, &v.list_format, &v.find_format, &v.choice, &v.entry}) {
        *s = string_new(0, false);
    }
    v.key = string_new(24, false);
    std::memset(v.key->chars, ' ', 24);
    chain_handover_check();

    set_window_title(literal<"Address book">());                                                // 5
    frame_after_statement(5);
    file_open(literal<"addressbook.dat">(), file_mode_random, file_access_none, file_lock_none, 1,  // 10
              record_length, true);
    frame_after_statement(10);
    field_begin(1);                                                                            // 20
    field_item(24, v.name);
    field_item(16, v.phone);
    frame_after_statement(20);
    string_assign(v.list_format, literal<"##. \\                      \\ &">());                   // 25
    string_assign(v.find_format, literal<"\\                      \\ &">());
    frame_after_statement(25);
    print_item(literal<"Address book">());                                                      // 30
    frame_after_statement(30);

    for (;;) {
        line_input_string(literal<"A)dd, L)ist, F)ind, Q)uit: ">(), v.choice);                 // 40
        frame_after_line_input(40);
        if (frame_block_if(50, string_equal(v.choice, literal<"A">()))) {                       // 50
            line_input_string(literal<"Name: ">(), v.entry);                                    // 60
            frame_after_line_input(60);
            string_lset(v.name, v.entry);
            frame_after_statement(60);
            line_input_string(literal<"Number: ">(), v.entry);                                  // 70
            frame_after_line_input(70);
            string_lset(v.phone, v.entry);
            frame_after_statement(70);
            field_put(1, record_count() + 1, true);                                           // 80
            frame_after_statement(80);
        } else if (frame_block_if(90, string_equal(v.choice, literal<"L">()))) {                // 90
            for (int64_t r = 1, last = record_count(); r <= last; ++r) {                      // 100
                field_get(1, r, true);
                UsingStatement u = using_start(v.list_format);
                using_value(u, r);
                using_value(u, v.name);
                using_value(u, v.phone);
                using_print(u);
                frame_after_statement(100);
            }
        } else if (frame_block_if(110, string_equal(v.choice, literal<"F">()))) {               // 110
            line_input_string(literal<"Find: ">(), v.entry);                                    // 120
            frame_after_line_input(120);
            string_lset(v.key, v.entry);
            v.found = 0;
            frame_after_statement(120);
            for (int64_t r = 1, last = record_count(); r <= last; ++r) {                      // 130
                field_get(1, r, true);
                frame_after_statement(130);
                if (frame_block_if(140, string_equal(v.name, v.key))) {                       // 140
                    UsingStatement u = using_start(v.find_format);
                    using_value(u, v.name);
                    using_value(u, v.phone);
                    using_print(u);
                    v.found = 1;
                    frame_after_statement(140);
                }
            }
            if (v.found == 0) {                                                               // 150
                print_item(literal<"Not found">());
                frame_after_statement(150);
            }
        } else if (frame_block_if(160, string_equal(v.choice, literal<"Q">()))) {               // 160
            file_close(0, false);                                                             // 170
            frame_after_statement(170);
            end_program();
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    register_program(addressbook_program);
    return runtime_start(argc, argv);
}
