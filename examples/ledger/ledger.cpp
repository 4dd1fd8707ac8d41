// Ledger: reads the entries of a household ledger from DATA, names and amounts, and
// prints them as a table with PRINT USING, tidying the names with string functions, then
// the total and the largest entry. Translated statement by statement from:
//
//   10 (the window's title becomes "Ledger")
//   20 PRINT "Household ledger"
//   30 PRINT
//   40 f$ = "\              \ ###,###.##"
//   50 READ count%
//   60 FOR i% = 1 TO count%
//   70   READ item$, amount#
//   80   cut% = INSTR(item$, ",")
//   90   IF cut% THEN item$ = RTRIM$(LEFT$(item$, cut% - 1))
//  100   item$ = UCASE$(LEFT$(item$, 1)) + MID$(item$, 2)
//  110   PRINT USING f$; item$; amount#
//  120   total# = total# + amount#
//  130   IF amount# > largest# THEN largest# = amount#: largest$ = item$
//  140 NEXT
//  150 PRINT STRING$(27, "-")
//  160 PRINT USING f$; "Total"; total#
//  170 PRINT USING "## entries, largest: &"; count%; largest$
//  180 END
//  190 DATA 5
//  200 DATA rent,-850.00,salary,3120.5,"groceries, market",-212.35
//  210 DATA power,-64.99,refund,+19.9

#include <cstdint>

#include "program/frame.h"
#include "program/statements.h"
#include "runtime/display/window_title.h"
#include "runtime/lifecycle/program_end.h"
#include "runtime/lifecycle/startup.h"
#include "runtime/strings/data_reader.h"
#include "runtime/strings/string_functions.h"

namespace {

// The program's DATA, all items in program order joined by commas; READ advances the
// position past each item.
constexpr char program_data[] =
    "5,"                                                      // 190
    "rent,-850.00,salary,3120.5,\"groceries, market\",-212.35," // 200
    "power,-64.99,refund,+19.9";                              // 210
constexpr int64_t program_data_end = sizeof program_data - 1;
int64_t data_position = 0;

constexpr uint32_t int16_type = 16;
constexpr uint32_t double_type = number_type_float | 64;

struct Variables {
    BasicString* format;
    BasicString* item;
    BasicString* largest_item;
    int16_t count;
    int16_t i;
    int32_t cut;
    double amount;
    double total;
    double largest;
};
Variables v;

void create_variables() {
    for (BasicString** s : {&v.format, &v.item, &v.largest_item}) {
        if (!*s) *s = string_new(0, false);
    }
}

void ledger_program() {
    program_prologue();
    create_variables();
    chain_handover_check();

    set_window_title(literal<"Ledger">());                                              // 10
    frame_after_statement(10);
    print_item(literal<"Household ledger">());                                          // 20
    frame_after_statement(20);
    print_empty_line();                                                               // 30
    frame_after_statement(30);
    string_assign(v.format, literal<"\\              \\ ###,###.##">());                // 40
    frame_after_statement(40);
    v.count = static_cast<int16_t>(read_data_number(program_data, data_position, program_data_end, int16_type));
    frame_after_statement(50);                                                        // 50

    for (v.i = 1; v.i <= v.count; ++v.i) {                                            // 60
        read_data_string(program_data, data_position, program_data_end, v.item);      // 70
        v.amount = static_cast<double>(read_data_number(program_data, data_position, program_data_end, double_type));
        frame_after_statement(70);
        v.cut = string_instr(1, v.item, literal<",">(), false);                         // 80
        frame_after_statement(80);
        if (v.cut) {                                                                  // 90
            string_assign(v.item, string_rtrim(string_left(v.item, v.cut - 1)));
        }
        frame_after_statement(90);
        string_assign(v.item, string_concat(string_upper(string_left(v.item, 1)),     // 100
                                            string_mid(v.item, 2, 0, false)));
        frame_after_statement(100);
        UsingStatement u = using_start(v.format);                                     // 110
        using_value(u, v.item);
        using_value(u, v.amount);
        using_print(u);
        frame_after_statement(110);
        v.total = v.total + v.amount;                                                 // 120
        if (v.amount > v.largest) {                                                   // 130
            v.largest = v.amount;
            string_assign(v.largest_item, v.item);
        }
        frame_after_statement(130);
    }                                                                                 // 140

    print_item(string_repeat(27, '-'));                                               // 150
    frame_after_statement(150);
    UsingStatement total = using_start(v.format);                                     // 160
    using_value(total, literal<"Total">());
    using_value(total, v.total);
    using_print(total);
    frame_after_statement(160);
    UsingStatement summary = using_start(literal<"## entries, largest: &">());          // 170
    using_value(summary, v.count);
    using_value(summary, v.largest_item);
    using_print(summary);
    frame_after_statement(170);

    end_program();                                                                    // 180
}

}  // namespace

int main(int argc, char** argv) {
    register_program(ledger_program);
    return runtime_start(argc, argv);
}
