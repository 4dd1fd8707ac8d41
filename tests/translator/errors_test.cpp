// Every kind of translation error: where it is reported and what it says; and the form
// the user sees, with the source line and a caret.

#include <gtest/gtest.h>

#include "translator/translate.h"

namespace {

// The errors of a source as "line:column message" lines.
std::string errors_of(const std::string& text) {
    // Only the diagnostics text is read. Each error is cut down to "LINE:COLUMN MESSAGE" so the
    // expected strings below stay short.
    SourceFile file = make_source("t.bas", text);
    Translation t = translate_source(file, EmitOptions{});
    std::string out;
    size_t at = 0;
    // Each error's first line is "t.bas:LINE:COLUMN: error: MESSAGE".
    while ((at = t.diagnostics.find("t.bas:", at)) != std::string::npos) {
        size_t end = t.diagnostics.find('\n', at);
        // Skips the six characters of "t.bas:". For example, "t.bas:1:13: error: expected ')'"
        // leaves "1:13: error: expected ')'", finds ": error: " at 4 and outputs "1:13 expected
        // ')'".
        std::string first = t.diagnostics.substr(at + 6, end - at - 6);
        size_t error = first.find(": error: ");
        out += first.substr(0, error) + " " + first.substr(error + 9) + "\n";
        // Resuming at the newline passes over the source line and caret printed after each error,
        // since those do not start with the file name. When no newline follows, end is npos,
        // substr takes the rest and the next find from npos ends the loop.
        at = end;
    }
    return out;
}

// One source and the exact error lines it must give. An empty errors string means the source must
// translate with no error.
struct Case {
    const char* source;
    const char* errors;
};

// Each case pins both the column the error points at and its wording. Several cases check that
// translation goes on after a first error; for example, the FOR case reports the bad loop variable
// at 1:5 and the orphaned NEXT at 1:17.
TEST(TranslationErrors, EveryKind) {
    const Case cases[] = {
        // Syntax.
        {"PRINT (1 + 2", "1:13 expected ')', found end of line\n"},
        {"x = ", "1:5 expected an expression, found end of line\n"},
        {"x 5", "1:1 x is not a SUB; an assignment needs '='\n"},
        {"PRINT 1 2 3 )", "1:13 expected an expression, ',' or ';', found ')'\n"},
        {"GOTO", "1:5 expected a line number or label, found end of line\n"},
        {"FOR 1 = 2 TO 3: NEXT", "1:5 expected the loop variable, found number 1\n1:17 NEXT without FOR\n"},
        {"INPUT \"x\" a", "1:11 expected ';' or ',' after the prompt, found 'a'\n"},
        {"DIM a AS WORD", "1:5 TYPE WORD is not defined\n"},
        {"DIM a% AS INTEGER", "1:5 a name with a type suffix cannot have an AS clause\n"},
        {"OPTION BASE 2", "1:13 expected 0 or 1 after OPTION BASE, found number 2\n"},
        {"DEFINT Z-A", "1:1 the letter range goes backwards\n"},
        {"DEF sq(x) = x", "1:5 expected a function name beginning with FN, found 'sq'\n"},
        {"x = FRE(0)", "1:5 FRE is not available: the string store grows as the program needs it, so there is no free space "
                       "to report\n"},
        {"x = SADD(a$) + VARPTR(b)",
         "1:5 SADD is not available: variables do not live in the emulated PC memory; PEEK and POKE reach that memory, a "
         "routine of CALL ABSOLUTE takes its arguments' values\n1:16 VARPTR is not available: variables do not live in "
         "the emulated PC memory; PEEK and POKE reach that memory, a routine of CALL ABSOLUTE takes its arguments' "
         "values\n"},
        {"KEY ON: KEY LIST", "1:1 KEY ON, KEY OFF and KEY LIST are not available: the screen has no line of function-key "
                             "labels\n1:9 KEY ON, KEY OFF and KEY LIST are not available: the screen has no line of "
                             "function-key labels\n"},
        // The system's statements and procedures.
        {"POKE 1", "1:7 expected ',', found end of line\n"},
        {"DEF SEG 5", "1:9 expected end of statement, found number 5\n"},
        {"OUT 1, \"x\": x = PEEK(\"a\")", "1:8 type mismatch: the argument must be a number, not a string\n"
                                        "1:22 type mismatch: the argument must be a number, not a string\n"},
        {"CALL ABSOLUTE", "1:6 ABSOLUTE takes 1 to 8 arguments, not 0\n"},
        {"x = TIMER(1, 2): x = KEYEVENT(1)", "1:5 TIMER takes 0 to 1 arguments, not 2\n1:22 KEYEVENT takes 0 arguments, not 1\n"},
        {"x$ = STRINGTRIM$(5)", "1:18 type mismatch: the argument must be a string, not a number\n"},
        // Blocks.
        {"FOR i = 1 TO 3\nPRINT i", "1:1 FOR without NEXT\n"},
        {"NEXT", "1:1 NEXT without FOR\n"},
        {"WHILE 1\nPRINT", "1:1 WHILE without WEND\n"},
        {"WEND", "1:1 WEND without WHILE\n"},
        {"DO\nPRINT", "1:1 DO without LOOP\n"},
        {"LOOP", "1:1 LOOP without DO\n"},
        {"DO WHILE 1\nLOOP UNTIL 0", "2:6 a DO loop has its condition at the top or at the bottom, not both\n"},
        {"IF 1 THEN\nPRINT", "1:1 block IF without END IF\n"},
        {"END IF", "1:1 END IF without block IF\n"},
        {"ELSE", "1:1 ELSE without IF\n"},
        {"SELECT CASE 1\nPRINT", "2:1 expected CASE, found PRINT\n"},
        {"CASE 1", "1:1 CASE without SELECT CASE\n"},
        {"IF 1 THEN FOR i = 1 TO 2\nNEXT", "1:11 FOR without NEXT\n2:1 NEXT without FOR\n"},
        {"FOR i = 1 TO 2: FOR j = 1 TO 2: NEXT i, j", "1:38 NEXT i does not match FOR j\n1:41 NEXT j does not match FOR i\n"},
        {"EXIT FOR", "1:1 EXIT FOR outside a FOR loop\n"},
        {"EXIT DO", "1:1 EXIT DO outside a DO loop\n"},
        {"EXIT DEF", "1:1 EXIT DEF outside a block DEF FN\n"},
        // Labels.
        {"GOTO 100", "1:6 label 100 is not defined\n"},
        {"10 PRINT\n10 PRINT", "2:1 duplicate label 10\n"},
        {"RESTORE nowhere", "1:9 label nowhere is not defined\n"},
        {"DEF FNa(x)\nhere: FNa = x\nEND DEF\nGOTO here", "4:6 label here is inside a procedure or DEF FN\n"},
        // Types.
        {"x = \"a\"", "1:5 type mismatch: cannot assign a string to a numeric variable\n"},
        {"x$ = 1", "1:6 type mismatch: cannot assign a number to a string variable\n"},
        {"x = \"a\" + 1", "1:9 type mismatch: + of a string and a number\n"},
        {"x = \"a\" * \"b\"", "1:9 type mismatch: * needs numbers, not strings\n"},
        {"x = -\"a\"", "1:6 type mismatch: the operand of '-' must be a number, not a string\n"},
        {"IF \"a\" THEN 10\n10 END", "1:4 type mismatch: the condition must be a number, not a string\n"},
        {"x = LEN(5)", "1:9 type mismatch: the argument must be a string, not a number\n"},
        {"x$ = LEFT$(\"a\")", "1:6 LEFT$ takes 2 arguments, not 1\n"},
        {"x = SIN(1, 2)", "1:5 SIN takes 1 argument, not 2\n"},
        {"SWAP a%, b&", "1:10 type mismatch: SWAP of an INTEGER and a LONG\n"},
        {"LINE INPUT a", "1:12 type mismatch: LINE INPUT needs a string variable\n"},
        {"SELECT CASE x\nCASE \"a\"\nEND SELECT", "2:6 type mismatch: CASE string for a SELECT CASE number\n"},
        {"FOR s$ = 1 TO 2: NEXT", "1:5 type mismatch: the FOR variable must be numeric\n"},
        // Names and declarations.
        {"CONST k = 1: k = 2", "1:14 cannot assign to constant k\n"},
        {"CONST k = x", "1:11 the value of CONST k is not a constant expression\n"},
        {"CONST k = 1, k = 2", "1:14 duplicate definition of k\n"},
        {"DIM a(5): x = a(1, 2)", "1:15 array a has 1 dimension, not 2\n"},
        {"x = UBOUND(q)", "1:12 array q is not defined\n"},
        {"x = 1: DIM x AS INTEGER", "1:12 x is used before its DIM ... AS\n"},
        {"DIM x AS INTEGER: DIM x AS LONG", "1:23 duplicate definition of x\n"},
        {"DEF FNf(a) = a: y = FNf(1, 2)", "1:21 function FNf takes 1 argument, not 2\n"},
        {"DEF FNf(a) = a: y = FNf(\"s\")", "1:25 type mismatch: argument 1 of FNf must be a number\n"},
        {"DEF FNf$(a) = a", "1:15 type mismatch: FNf$ returns a string\n"},
        {"DEF FNf(a) = a: DEF FNf(b) = b", "1:21 duplicate definition of FNf\n"},
        {"OPTION BASE 1\nOPTION BASE 1", "2:1 OPTION BASE is already set\n"},
        {"PRINT FNsq(3)\nDEF FNsq(x) = x * x", "1:7 FNsq is used before its DEF FN\n"},
        {"CONST big% = 40000", "1:14 the value of CONST big% does not fit INTEGER\n"},
        {"CONST k = 32767% + 1%", "1:18 overflow in the value of CONST k\n"},
        {"CONST k = 1 / 0", "1:13 division by zero in the value of CONST k\n"},
        {"CONST k = (-&H7FFFFFFFFFFFFFFF - 1) \\ -1", "1:37 overflow in the value of CONST k\n"},
        {"CONST k = (-&H7FFFFFFFFFFFFFFF - 1) MOD -1", ""},
        {"CONST k = 1E30 AND 1", "1:16 overflow in the value of CONST k\n"},
        {"CONST k = NOT 1D300", "1:11 overflow in the value of CONST k\n"},
        {"CONST k = 1E30 \\ 2", "1:16 overflow in the value of CONST k\n"},
        {"CONST k = (-8) ^ (1 / 3)", "1:16 an illegal function call in the value of CONST k\n"},
        {"CONST k = 0 ^ -1", "1:13 division by zero in the value of CONST k\n"},
        {"DIM x AS INTEGER\nx! = 1", "2:1 x is declared AS INTEGER; x! cannot name another variable\n"},
        {"PRINT USING \"#\"; TAB(3); 1", "1:18 TAB and SPC cannot stand in PRINT USING\n"},
        {"FOR i = 1 TO 2\nx = \"a\"", "1:1 FOR without NEXT\n2:5 type mismatch: cannot assign a string to a numeric variable\n"},
        // Procedures.
        {"SUB s\nPRINT", "1:1 SUB without END SUB\n"},
        {"END SUB", "1:1 END SUB without SUB\n"},
        {"IF 1 THEN\nSUB s\nEND SUB\nEND IF", "2:1 SUB cannot stand inside another block\n3:1 END SUB without SUB\n"},
        {"s 1, 2\nSUB s (a)\nEND SUB", "1:1 SUB s takes 1 argument, not 2\n"},
        {"s x%\nSUB s (a AS LONG)\nEND SUB", "1:3 type mismatch: argument 1 of SUB s is a LONG variable; write (x%) to pass a copy\n"},
        // In parentheses, wholly and with blanks, a variable, an element or a field is a copy.
        {"s ( x% ), ((y%))\nSUB s (a AS LONG, b AS LONG)\nEND SUB", ""},
        {"TYPE t\nf AS INTEGER\nEND TYPE\nDIM r(2) AS t, v AS t\ns (r(1).f), (v.f)\nSUB s (a AS LONG, b AS LONG)\nEND SUB", ""},
        {"TYPE t\nf AS INTEGER\nEND TYPE\nDIM r(2) AS t\ns r(1).f\nSUB s (a AS LONG)\nEND SUB",
         "5:8 type mismatch: argument 1 of SUB s is a LONG variable; write (r(1).f) to pass a copy\n"},
        {"s \"t\"\nSUB s (a)\nEND SUB", "1:3 type mismatch: argument 1 of SUB s must be a number\n"},
        {"s x\nSUB s (a())\nEND SUB", "1:3 argument 1 of SUB s must be an array, written name()\n"},
        {"DECLARE SUB s (a$)\nSUB s (a)\nEND SUB", "2:5 SUB s does not agree with its DECLARE\n"},
        {"DECLARE FUNCTION f (a)\nPRINT f(1)", "1:18 FUNCTION f is declared but not defined\n"},
        {"SUB s\nEND SUB\nSUB s\nEND SUB", "3:5 duplicate definition of SUB s\n"},
        {"EXIT SUB", "1:1 EXIT SUB outside a SUB\n"},
        {"SHARED x", "1:1 SHARED stands only inside a SUB or FUNCTION\n"},
        {"SUB s\nDIM SHARED x\nEND SUB", "2:1 DIM SHARED stands in the module; inside a procedure write SHARED\n"},
        {"f 1\nFUNCTION f (a)\nEND FUNCTION", "1:1 FUNCTION f is called in an expression, not as a statement\n"},
        {"x = s\nSUB s\nEND SUB", "1:5 SUB s gives no value; call it as a statement\n"},
        {"s = 1\nSUB s\nEND SUB", "1:1 cannot assign to SUB s outside its body\n"},
        // Records.
        {"TYPE t\nx AS INTEGER", "1:1 TYPE without END TYPE\n"},
        {"TYPE t\nn AS STRING\nEND TYPE", "2:1 a field of a TYPE has a fixed length: write STRING * n\n"},
        {"DIM p AS t", "1:5 TYPE t is not defined\n"},
        {"TYPE t\nx AS INTEGER\nEND TYPE\nDIM p AS t\np.y = 1", "5:1 TYPE t has no field y\n"},
        {"TYPE t\nx AS INTEGER\nEND TYPE\nDIM p AS t\np = 1", "5:5 type mismatch: cannot assign an INTEGER to a t\n"},
        {"TYPE t\nx AS INTEGER\nEND TYPE\nDIM p AS t\nPRINT p", "5:7 a record cannot be printed\n"},
        // Files and the host.
        {"OPEN \"f\" FOR INPUT", "1:19 expected AS, found end of line\n"},
        {"OPEN \"R\", 1", "1:12 expected ',', found end of line\n"},
        {"OPEN f FOR OUTPUT AS #1", "1:6 type mismatch: the argument must be a string, not a number\n"},
        {"PRINT #1 \"x\"", "1:10 expected ',', found string \"x\"\n"},
        {"PRINT #f$, 1", "1:8 type mismatch: the file number must be a number, not a string\n"},
        {"INPUT #1, \"prompt\"; a", "1:11 expected a variable, found string \"prompt\"\n"},
        {"LINE INPUT #1, n", "1:16 type mismatch: LINE INPUT needs a string variable\n"},
        {"CLOSE #a$", "1:8 type mismatch: the argument must be a number, not a string\n"},
        {"FIELD #1, 4 AS n", "1:16 type mismatch: FIELD needs a string variable\n"},
        {"LSET n = \"x\"", "1:6 type mismatch: LSET needs a string variable\n"},
        {"GET #1, , 5", "1:11 expected a variable, found number 5\n"},
        {"GET (0, 0)-(1, 1), q", "1:20 GET needs an array: q is not one\n"},
        {"SEEK #1", "1:8 expected ',', found end of line\n"},
        {"x = EOF(\"a\")", "1:9 type mismatch: the argument must be a number, not a string\n"},
        {"CLIPBOARDWRITE 5", "1:16 type mismatch: the argument must be a string, not a number\n"},
        {"x = MEMORYBYTE(1)", "1:5 MEMORYBYTE takes 2 arguments, not 1\n"},
        {"x$ = FOLDERPATH$(\"a\", 2)", "1:6 FOLDERPATH$ takes 1 argument, not 2\n"},
        // Traps.
        {"ON ERROR GOTO nowhere", "1:15 label nowhere is not defined\n"},
        {"SUB s\nON TIMER(1) GOSUB t\nEND SUB\nt: RETURN", "2:1 ON ... GOSUB must stand in the module, outside procedures\n"},
        {"DIM a(3)\nOPTION BASE 1", "2:1 OPTION BASE must come before the first array\n"},
    };
    // All cases share one loop, so the source is streamed into any failure to name the case that
    // failed.
    for (const Case& c : cases) EXPECT_EQ(errors_of(c.source), c.errors) << c.source;
}

// The screen, drawing and display statements and procedures used wrongly.
TEST(TranslationErrors, ScreenGraphicsAndDisplay) {
    // Same form as EveryKind, for screen, drawing and display statements given missing, extra or
    // wrongly typed arguments.
    const Case cases[] = {
        {"CIRCLE (1, 2)", "1:14 expected ',', found end of line\n"},
        {"LINE (0, 0)-(1, 1), , X", "1:23 expected end of statement, found 'X'\n"},
        {"PSET 1, 2", "1:6 expected '(', found number 1\n"},
        {"PAINT (1, 1), 2, \"b\"", "1:18 type mismatch: the argument must be a number, not a string\n"},
        {"DRAW 5", "1:6 type mismatch: the argument must be a string, not a number\n"},
        {"VIEW (0, 0)-(9, 9), 1, 2, 3", "1:25 expected end of statement, found ','\n"},
        {"DIM s$(10): GET (0, 0)-(9, 9), s$", "1:32 GET needs an array of numbers: s$ is not one\n"},
        {"GET (0, 0)-(9, 9), nothing", "1:20 GET needs an array: nothing is not one\n"},
        {"PUT (0, 0), 5", "1:13 expected an array, found number 5\n"},
        {"DIM a(5): PUT (0, 0), a, 1", "1:26 expected end of statement, found number 1\n"},
        {"x = POINT(1, 2, 3)", "1:5 POINT takes 1 to 2 arguments, not 3\n"},
        {"x = PMAP(1)", "1:5 PMAP takes 2 arguments, not 1\n"},
        {"x = SCREEN(1)", "1:5 SCREEN takes 2 to 3 arguments, not 1\n"},
        {"x = IMAGENEW(1)", "1:5 IMAGENEW takes 2 to 3 arguments, not 1\n"},
        {"IMAGEDESTINATION", "1:1 IMAGEDESTINATION takes 1 argument, not 0\n"},
        {"IMAGEWIDTH", "1:1 IMAGEWIDTH gives a value; use it in an expression\n"},
        {"x = COLOURRGB(1, 2, \"3\")", "1:21 type mismatch: the argument must be a number, not a string\n"},
        {"POINTERSHOW 5", "1:13 type mismatch: the argument must be a string, not a number\n"},
        {"LPRINT USING \"#\"; 1", "1:8 LPRINT USING is not available in this version of the translator\n"},
        {"CLS 1, 2, 3", "1:11 expected end of statement, found number 3\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(errors_of(c.source), c.errors) << c.source;
}

// Checks the full form a user sees: file, line and column, then the source line as written, then a
// caret under the column.
TEST(TranslationErrors, EveryErrorOfAFileIsReportedWithItsLineAndCaret) {
    SourceFile file = make_source("game.bas", "10 PRINT \"ok\"\n20 x = (1 +\n30 PRINT \"ok\"\n\tIF y$ THEN 10\n");
    Translation t = translate_source(file, EmitOptions{});
    EXPECT_FALSE(t.ok);
    EXPECT_EQ(t.error_count, 2);
    // The caret line copies the tab of the source line, so the caret stays under y$ whatever the
    // tab width, while the column counts the tab as one character: tab 1, I 2, F 3, blank 4, y 5.
    EXPECT_EQ(t.diagnostics,
              "game.bas:2:12: error: expected an expression, found end of line\n"
              "20 x = (1 +\n"
              "           ^\n"
              "game.bas:4:5: error: type mismatch: the condition must be a number, not a string\n"
              "\tIF y$ THEN 10\n"
              "\t   ^\n");
}

// Repeats s n times; an n of 0 or less gives an empty string.
std::string times(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Expressions and blocks nested deeper than any hand-written program: the parser refuses
// them, so that no stage recurses until its stack runs out (inputs of a few thousand
// levels crashed the parser, the checks and the emitter). A hundred and fifty levels of
// each shape translate.
TEST(TranslationErrors, NestingTooDeepIsAnErrorNotACrash) {
    // Each shape builds a program nested n levels deep in one way and names the message that its
    // too-deep form must start with.
    struct Shape {
        // Lambdas without captures convert to this plain function pointer, which lets the shapes
        // sit in one array.
        std::string (*make)(int levels);
        const char* message;
    };
    // The shapes cover parentheses, prefix minus and NOT, long chains of binary operators,
    // function calls, array indexes, exponent operands, and nested blocks both on separate lines
    // and inside one single-line IF.
    const Shape shapes[] = {
        {[](int n) { return "x = " + times("(", n) + "1" + times(")", n); }, "expression too complex"},
        {[](int n) { return "x = " + times("-", n) + "1"; }, "expression too complex"},
        {[](int n) { return "x = " + times("NOT ", n) + "1"; }, "expression too complex"},
        {[](int n) { return "x = 1" + times(" + 1", n); }, "expression too complex"},
        {[](int n) { return "x = " + times("ABS(", n) + "1" + times(")", n); }, "expression too complex"},
        {[](int n) { return "x = 2 ^ " + times("-", n) + "2"; }, "expression too complex"},
        {[](int n) { return "x = " + times("a(", n) + "1" + times(")", n); }, "expression too complex"},
        {[](int n) { return times("FOR i = 1 TO 2\n", n) + times("NEXT\n", n); }, "blocks nested too deeply"},
        {[](int n) { return times("IF 1 THEN\n", n) + times("END IF\n", n); }, "blocks nested too deeply"},
        {[](int n) { return times("IF 1 THEN ", n) + "PRINT"; }, "blocks nested too deeply"},
    };
    for (const Shape& shape : shapes) {
        // 150 levels must translate with no error at all.
        std::string fine = shape.make(150);
        EXPECT_EQ(errors_of(fine), "") << fine;
        std::string deep = shape.make(3000);
        std::string errors = errors_of(deep);
        // Only the first error line is searched, since a refused program may report more errors
        // after it. Only the first 60 characters of the deep source go into a failure message.
        EXPECT_NE(errors.substr(0, errors.find('\n')).find(shape.message), std::string::npos) << deep.substr(0, 60);
    }
    // A chain of fields is one name to the scanner; the parser splits it into levels.
    std::string fields = errors_of("TYPE t\nb AS INTEGER\nEND TYPE\nDIM a(2) AS t\nx = a(1)" + times(".b", 3000));
    // Here the whole error text is searched, so the message may stand on any line.
    EXPECT_NE(fields.find("expression too complex"), std::string::npos) << fields.substr(0, 200);
}

}  // namespace
