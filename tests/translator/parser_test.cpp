// The parser: source text against the tree it makes, printed one statement a line.

#include <gtest/gtest.h>

#include "translator/parser.h"

namespace {

// Runs the whole front end on one source named t.bas: scan, then parse, both filling the same
// Diagnostics, then print the tree. Errors are appended after the tree as "error <message>" lines,
// so a case that should parse cleanly fails visibly when any error is reported, and no expected
// text here contains such a line.
std::string tree_of(const std::string& text) {
    SourceFile file = make_source("t.bas", text);
    Diagnostics d;
    std::vector<Token> tokens = scan(file, d);
    Program program = parse(file, tokens, d);
    std::string out = print_tree(program);
    for (const Diagnostic& e : d.errors) out += "error " + e.message + "\n";
    return out;
}

// One expectation: a source text and the exact printed tree, one statement per line ending in
// "\n", with nested bodies indented two spaces per level.
struct Case {
    const char* source;
    const char* tree;
};

// Precedence and grouping, printed in prefix form. Unary minus binds looser than ^, so -2 ^ 2 is
// (- (^ 2 2)), while a minus after ^ takes only its own operand. ^ groups to the left, so 2 ^ 3 ^
// 2 is (^ (^ 2 3) 2). NOT binds looser than relations and arithmetic but tighter than AND, so in 1
// + NOT 0 * 2 it takes the whole product. In the C++ text "\\" is a single backslash, the integer
// division operator.
TEST(Parser, Expressions) {
    const Case cases[] = {
        {"x = 1 + 2 * 3", "LET x (+ 1 (* 2 3))\n"},
        {"x = -2 ^ 2", "LET x (- (^ 2 2))\n"},
        {"x = 2 ^ -1", "LET x (^ 2 (- 1))\n"},
        {"x = 2 ^ 3 ^ 2", "LET x (^ (^ 2 3) 2)\n"},
        {"x = a \\ b * c MOD d", "LET x (MOD (\\ a (* b c)) d)\n"},
        {"x = NOT a = b AND c", "LET x (AND (NOT (= a b)) c)\n"},
        {"x = a OR b XOR c EQV d IMP e", "LET x (IMP (EQV (XOR (OR a b) c) d) e)\n"},
        {"x = a < b = c", "LET x (= (< a b) c)\n"},
        {"x$ = LEFT$(a$ + \"b\", LEN(c$)) + CHR$(65)", "LET x$ (+ LEFT$((+ a$ \"b\") LEN(c$)) CHR$(65))\n"},
        {"x = a(1, i + 1) + RND + TIMER", "LET x (+ (+ a(1 (+ i 1)) RND) TIMER)\n"},
        {"x = 1 + NOT 0 * 2", "LET x (+ 1 (NOT (* 0 2)))\n"},
    };
    // The streamed source names the failing case, so a mismatch can be found in the array.
    for (const Case& c : cases) EXPECT_EQ(tree_of(c.source), c.tree) << c.source;
}

// Statement forms. A left-out argument prints as "_" (LOCATE , 5). A colon splits one line into
// several statements. A leading number and a name followed by a colon each become a LABEL.
// DEFINT's single letter X prints as the range X-X. The case with three leading bytes before PRINT
// expects them to leave no trace in the tree.
TEST(Parser, Statements) {
    const Case cases[] = {
        {"10 PRINT \"a\"; b, TAB(5); SPC(2);", "LABEL 10\nPRINT \"a\" ; b , TAB(5) ; SPC(2) ;\n"},
        {"PRINT USING \"##.#\"; x; y", "PRINT USING \"##.#\"; x ; y\n"},
        {"INPUT \"Name\"; n$, a%", "INPUT \"Name\"; n$ a%\n"},
        {"INPUT ; \"Age\", a", "INPUT ; \"Age\", a\n"},
        {"LINE INPUT \"Line: \"; l$", "LINE INPUT \"Line: \"; l$\n"},
        {"LOCATE , 5: COLOR 14, 1: CLS", "LOCATE _ 5\nCOLOR 14 1\nCLS \n"},
        {"start: GOTO start", "LABEL start\nGOTO start\n"},
        {"10 start: GOTO start", "LABEL 10\nLABEL start\nGOTO start\n"},
        {"\xEF\xBB\xBFPRINT", "PRINT\n"},
        {"ON k GOSUB 100, 200, done", "ON k GOSUB 100 200 done\n"},
        {"DIM a(10), b(1 TO 5, 3) AS INTEGER, s AS STRING * 8",
         "DIM a(10) b(1 TO 5 3) AS INTEGER s AS STRING * 8\n"},
        {"DIM SHARED big AS NATURAL HUGE", "DIM SHARED big AS NATURAL HUGE\n"},
        {"DEFINT A-C, X: CONST pi = 3.14, n$ = \"x\"", "DEFINT A-C X-X\nCONST pi = 3.14 n$ = \"x\"\n"},
        {"DEF FNsq(x) = x * x", "DEF FNsq(x) = (* x x)\n"},
        {"MID$(a$, 2, 1) = \"x\"", "MID$ a$ 2 1 = \"x\"\n"},
        {"SWAP a, b: RESTORE 100: READ x, y$", "SWAP a b\nRESTORE 100\nREAD x y$\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(tree_of(c.source), c.tree) << c.source;
}

// A one-line IF prints as a full IF ... END IF block, and a bare number after THEN or ELSE becomes
// a GOTO. In a nested one-line IF, the ELSE belongs to the inner IF. NEXT j, i closes both loops,
// innermost first. A comment line between SELECT CASE and the first CASE leaves nothing. CALL
// s(...) and a bare s ... both print as CALL, and (x) prints without its parentheses.
TEST(Parser, Blocks) {
    const Case cases[] = {
        {"IF a THEN b = 1 ELSE b = 2", "IF a\n  LET b 1\nELSE\n  LET b 2\nEND IF\n"},
        {"IF a THEN 100 ELSE 200", "IF a\n  GOTO 100\nELSE\n  GOTO 200\nEND IF\n"},
        {"IF a GOTO 100", "IF a\n  GOTO 100\nEND IF\n"},
        {"IF a THEN IF b THEN c = 1 ELSE c = 2", "IF a\n  IF b\n    LET c 1\n  ELSE\n    LET c 2\n  END IF\nEND IF\n"},
        {"IF a THEN\n b = 1\nELSEIF c THEN\n b = 2\nELSE\n b = 3\nEND IF",
         "IF a\n  LET b 1\nELSEIF c\n  LET b 2\nELSE\n  LET b 3\nEND IF\n"},
        {"FOR i = 1 TO 10 STEP 2: PRINT i: NEXT", "FOR i = 1 TO 10 STEP 2\n  PRINT i\nNEXT \n"},
        {"FOR i = 1 TO 3\nFOR j = 1 TO 3\nPRINT i; j\nNEXT j, i",
         "FOR i = 1 TO 3\n  FOR j = 1 TO 3\n    PRINT i ; j\n  NEXT j\nNEXT i\n"},
        {"WHILE x < 3: x = x + 1: WEND", "WHILE (< x 3)\n  LET x (+ x 1)\nWEND\n"},
        {"DO UNTIL x: LOOP", "DO UNTIL x\nLOOP\n"},
        {"DO\nx = x + 1\nIF x > 5 THEN EXIT DO\nLOOP WHILE x < 10",
         "DO\n  LET x (+ x 1)\n  IF (> x 5)\n    EXIT DO\n  END IF\nLOOP WHILE (< x 10)\n"},
        {"SELECT CASE x\n' none yet\nCASE 1, 3 TO 5, IS > 9\n y = 1\nCASE ELSE\n y = 2\nEND SELECT",
         "SELECT CASE x\n  CASE 1 3 TO 5 IS > 9\n    LET y 1\n  CASE ELSE\n    LET y 2\nEND SELECT\n"},
        {"DEF FNf$(a$)\nFNf$ = a$ + a$\nEND DEF", "DEF FNf$(a$)\n  LET FNf$ (+ a$ a$)\nEND DEF\n"},
        {"SUB s (BYVAL a, b(), c AS Point) STATIC\nEXIT SUB\nEND SUB",
         "SUB s(BYVAL a b() c AS Point) STATIC\n  EXIT SUB\nEND SUB\n"},
        {"FUNCTION f$ (x)\nf$ = \"a\"\nEND FUNCTION", "FUNCTION f$(x)\n  LET f$ \"a\"\nEND FUNCTION\n"},
        {"DECLARE FUNCTION g (n AS INTEGER) AS DOUBLE", "DECLARE FUNCTION g(n AS INTEGER) AS DOUBLE\n"},
        {"CALL s(1, (x)): s 1, y", "CALL s 1 x\nCALL s 1 y\n"},
        {"TYPE Item\n  name AS STRING * 8\n  at AS Point\nEND TYPE", "TYPE Item name AS STRING * 8 at AS Point\n"},
        {"a(1).name.first = 2", "LET a(1).name.first 2\n"},
        {"ON ERROR GOTO h: ON ERROR GOTO 0: RESUME NEXT: RESUME: RESUME h: ERROR 5",
         "ON ERROR GOTO h\nON ERROR GOTO 0\nRESUME NEXT\nRESUME\nRESUME h\nERROR 5\n"},
        {"ON TIMER(2) GOSUB t: TIMER ON: ON KEY(3) GOSUB k: KEY(3) STOP: KEY 3, \"x\"",
         "ON TIMER(2) GOSUB t\nTIMER ON\nON KEY(3) GOSUB k\nKEY(3) STOP\nKEY 3 \"x\"\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(tree_of(c.source), c.tree) << c.source;
}

// The drawing statements' patterns: their slots (left-out ones "_") and the bits of the
// optional parts and choices written, in pattern order.
TEST(Parser, GraphicsStatements) {
    // Each drawing statement prints every slot of its pattern, "_" for left-out ones, followed by
    // "flags" with the bits of what was written. A STEP coordinate prints like a plain one, and
    // only the flags show that STEP was written. VIEW PRINT, VIEW SCREEN and a bare VIEW all fill
    // one VIEW pattern of eight slots.
    const Case cases[] = {
        {"PSET STEP(1, 2), 3: PRESET (1, 2)", "PSET 1 2 3 flags 3\nPRESET 1 2 _ flags 0\n"},
        {"LINE -(5, 6), , B", "LINE _ _ 5 6 _ _ flags 360\n"},
        {"LINE STEP(1, 2)-STEP(3, 4), 15, BF, &HF0F0", "LINE 1 2 3 4 15 &HF0F0 flags 767\n"},
        {"LINE (1, 2)-(3, 4), b", "LINE 1 2 3 4 b _ flags 25\n"},
        {"CIRCLE (1, 2), 3, , , , .5", "CIRCLE 1 2 3 _ _ _ .5 flags 170\n"},
        {"PAINT (1, 2), t$, 4, b$", "PAINT 1 2 t$ 4 b$ flags 62\n"},
        {"DRAW \"U10\"", "DRAW \"U10\" flags 0\n"},
        {"VIEW PRINT 2 TO 20: VIEW PRINT", "VIEW 2 20 _ _ _ _ _ _ flags 5\nVIEW _ _ _ _ _ _ _ _ flags 1\n"},
        {"VIEW SCREEN (1, 2)-(3, 4), , 7: VIEW", "VIEW _ _ 1 2 3 4 _ 7 flags 186\nVIEW _ _ _ _ _ _ _ _ flags 2\n"},
        {"WINDOW SCREEN (0, 0)-(1, 1): WINDOW", "WINDOW 0 0 1 1 flags 3\nWINDOW _ _ _ _ flags 0\n"},
        {"PALETTE 1, 2: PALETTE", "PALETTE 1 2 flags 1\nPALETTE _ _ flags 0\n"},
        {"GET (0, 0)-STEP(9, 9), a%(5), 3", "GET 0 0 9 9 a%(5) 3 flags 6\n"},
        {"PUT (1, 2), s, PRESET, , PARTIAL: PUT STEP(1, 2), s()", "PUT 1 2 s _ flags 1302\nPUT 1 2 s() _ flags 1\n"},
        {"LPRINT \"a\"; 1, TAB(5)", "LPRINT \"a\" ; 1 , TAB(5)\n"},
        {"WIDTH LPRINT 60: WIDTH 80, , 120", "WIDTH LPRINT 60\nWIDTH 80 _ 120\n"},
        {"CLS , 4", "CLS _ 4\n"},
        {"x = POINT(1, 2) + PMAP(3, 0) + SCREEN(1, 1, 1) + LPOS(0)",
         "LET x (+ (+ (+ POINT(1 2) PMAP(3 0)) SCREEN(1 1 1)) LPOS(0))\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(tree_of(c.source), c.tree) << c.source;
}

// Statements of the runtime read by their patterns: the arguments in their slots (a
// left-out one as _) and the bits of the optional parts that were written.
TEST(Parser, SystemStatements) {
    // DEF SEG prints as DEF with one slot and its flags. The DEF FNsq case sits here to show that
    // DEF followed by an FN name is still a function definition. ABSOLUTE alone and CALL ABSOLUTE
    // both print as CALL ABSOLUTE.
    const Case cases[] = {
        {"DEF SEG = &H7000: DEF SEG", "DEF &H7000 flags 1\nDEF _ flags 0\n"},
        {"POKE i, PEEK(i) + 1", "POKE i (+ PEEK(i) 1) flags 0\n"},
        {"OUT &H3C8, 0: x = INP(&H3C9)", "OUT &H3C8 0 flags 0\nLET x INP(&H3C9)\n"},
        {"WAIT &H3DA, 8: WAIT p, 1, 1", "WAIT &H3DA 8 _ flags 0\nWAIT p 1 1 flags 1\n"},
        {"CALL ABSOLUTE(a%, 0): ABSOLUTE 0", "CALL ABSOLUTE a% 0\nCALL ABSOLUTE 0\n"},
        {"DEF FNsq(x) = x * x", "DEF FNsq(x) = (* x x)\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(tree_of(c.source), c.tree) << c.source;
}

}  // namespace
