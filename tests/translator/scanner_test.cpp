// The scanner: source text against the tokens it makes.

#include <gtest/gtest.h>

#include "translator/scanner.h"

namespace {

// The tokens of a source as one line of text: each token described, numbers with the
// type they get, separated by blanks; line ends as "|".
std::string tokens_of(const std::string& text, std::string* errors = nullptr) {
    SourceFile file = make_source("t.bas", text);
    Diagnostics d;
    std::vector<Token> tokens = scan(file, d);
    std::string out;
    for (const Token& t : tokens) {
        // The end-of-file token is left out, so every expected string ends with the last line's
        // "|".
        if (t.kind == TokenKind::end_of_file) break;
        if (!out.empty()) out += " ";
        switch (t.kind) {
        case TokenKind::end_of_line: out += "|"; break;
        // A number shows the literal as written plus the type the scanner chose for it.
        case TokenKind::number: out += t.text + ":" + type_name(t.number.type); break;
        case TokenKind::string: out += "\"" + t.text + "\""; break;
        case TokenKind::data_text: out += "[" + t.text + "]"; break;
        case TokenKind::line_number: out += "#" + t.text; break;
        case TokenKind::keyword: out += keyword_text(t.keyword); break;
        default: out += describe_token(t); break;
        }
    }
    // Errors, when asked for, are gathered as "line:column message;" in the order they were
    // reported. The tokens are returned either way.
    if (errors) {
        for (const Diagnostic& e : d.errors) *errors += std::to_string(e.at.line) + ":" + std::to_string(e.at.column) + " " + e.message + ";";
    }
    return out;
}

struct Case {
    const char* source;
    const char* tokens;
};

// Keywords come out in upper case whatever the spelling, and names stay quoted as written. A
// number without a suffix takes the narrowest type that holds it: 32768 is LONG, 2147483648 is
// HUGE, and a number past the HUGE maximum is DOUBLE. Seven significant digits stay SINGLE, eight
// make DOUBLE. "=<" scans as '<=' and ? as PRINT. REM and ' drop the rest of the line. DATA keeps
// its raw text up to the colon. An unclosed string ends at the line end.
TEST(Scanner, TokensOfSources) {
    const Case cases[] = {
        {"PRINT \"Hi\"", "PRINT \"Hi\" |"},
        {"print x", "PRINT 'x' |"},
        {"10 LET a% = 5", "#10 LET 'a%' '=' 5:INTEGER |"},
        {"x$ = name$ + left$(a$, 2)", "'x$' '=' 'name$' '+' LEFT$ '(' 'a$' ',' 2:INTEGER ')' |"},
        {"a& = 32768 + 2147483648", "'a&' '=' 32768:LONG '+' 2147483648:HUGE |"},
        {"x = 1.5 + 1.234567 + 1.2345678", "'x' '=' 1.5:SINGLE '+' 1.234567:SINGLE '+' 1.2345678:DOUBLE |"},
        {"x = 1E3 + 1D3 + 2! + 2# + .5", "'x' '=' 1E3:SINGLE '+' 1D3:DOUBLE '+' 2!:SINGLE '+' 2#:DOUBLE '+' .5:SINGLE |"},
        {"x = &HFF + &HFFFF + &H10000 + &HFFFF& + &O17 + &B101 + &777",
         "'x' '=' &HFF:INTEGER '+' &HFFFF:INTEGER '+' &H10000:LONG '+' &HFFFF&:LONG '+' &O17:INTEGER '+' "
         "&B101:INTEGER '+' &777:INTEGER |"},
        {"IF a <> b AND c >= d OR e =< f THEN", "IF 'a' '<>' 'b' AND 'c' '>=' 'd' OR 'e' '<=' 'f' THEN |"},
        {"? 1: REM all this is gone: PRINT", "PRINT 1:INTEGER ':' |"},
        {"PRINT 1 ' a comment", "PRINT 1:INTEGER |"},
        {"DATA 1, \"a, b\" , x: PRINT", "DATA [1, \"a, b\" , x] ':' PRINT |"},
        {"PRINT#1, a", "PRINT '#' 1:INTEGER ',' 'a' |"},
        {"a.b.c = 1", "'a.b.c' '=' 1:INTEGER |"},
        {"x = \"open\nPRINT", "'x' '=' \"open\" | PRINT |"},
        {"start:\r\n  GOTO start\r\n", "'start' ':' | GOTO 'start' |"},
        {"x = 9223372036854775807 + 9223372036854775808", "'x' '=' 9223372036854775807:HUGE '+' 9223372036854775808:DOUBLE |"},
    };
    for (const Case& c : cases) EXPECT_EQ(tokens_of(c.source), c.tokens) << c.source;
}

TEST(Scanner, StringLiteralsBecomeCodePage437) {
    // UTF-8 in a UTF-8 file: each character its code page 437 byte, "?" without one.
    EXPECT_EQ(tokens_of("PRINT \"\xC3\x84\xE2\x95\x94\xE2\x82\xAC\""), "PRINT \"\x8E\xC9?\" |");
    // Not UTF-8: the bytes are code page 437 already.
    EXPECT_EQ(tokens_of("PRINT \"\x8E\xC9\""), "PRINT \"\x8E\xC9\" |");
}

// Columns count from 1: in "x = 40000%" the number follows four characters, so it is at column 5.
// The '@' and '~' case shows that scanning goes on past a bad character into the next line.
TEST(Scanner, ErrorsAreReportedAndScanningGoesOn) {
    const Case cases[] = {
        {"x = 40000%", "1:5 number 40000% does not fit INTEGER;"},
        {"x = 1.5%", "1:5 number 1.5% with a fraction or exponent cannot have suffix %;"},
        {"x = 1E99999999", "1:5 number 1E99999999 is out of range;"},
        {"x = &H1FFFFFFFFFFFFFFFF", "1:5 number &H1FFFFFFFFFFFFFFFF does not fit 64 bits;"},
        {"x = &HFFFFF%", "1:5 number &HFFFFF% does not fit INTEGER;"},
        {"x = @ + 1\ny = ~", "1:5 unexpected character '@';2:5 unexpected character '~';"},
        {"x = \xE2\x82\xAC", "1:5 unexpected character '\xE2\x82\xAC';"},
    };
    for (const Case& c : cases) {
        std::string errors;
        tokens_of(c.source, &errors);
        // Here the tokens field of Case holds the expected error text.
        EXPECT_EQ(errors, c.tokens) << c.source;
    }
}

}  // namespace
