#pragma once
// The scanner: source text to tokens, one line at a time. Comments (REM and ') are
// dropped; the items of a DATA statement come as one token of raw text; a number at the
// very start of a line is its line number.

#include <cstdint>
#include <string>
#include <vector>

#include "translator/keywords.h"
#include "translator/source.h"
#include "translator/types.h"

enum class TokenKind : uint8_t {
    end_of_file,
    end_of_line,
    line_number,  // digits at the start of a line
    identifier,   // name and suffix
    keyword,
    number,
    string,       // the literal's code page 437 bytes
    data_text,    // the raw items of a DATA statement
    plus,
    minus,
    star,
    slash,
    backslash,
    caret,
    equal,
    not_equal,
    less,
    greater,
    less_equal,
    greater_equal,
    left_paren,
    right_paren,
    comma,
    semicolon,
    colon,
    hash,
    dot,
    bad,  // a character the language has no use for
};

// A numeric literal's value and type, as its spelling and size decide: integers that
// fit INTEGER are INTEGER, then LONG, then HUGE; decimals of at most 7 digits SINGLE,
// longer ones DOUBLE; a suffix or a D exponent says so explicitly.
struct NumberLiteral {
    BasicType type = BasicType::integer;
    int64_t integer = 0;     // the value of an integer type
    uint64_t natural = 0;    // the value of an unsigned type
    std::string decimal;     // a floating value as decimal text C++ reads exactly
};

struct Token {
    TokenKind kind = TokenKind::end_of_file;
    Keyword keyword = Keyword::none;
    SourcePosition at;
    int32_t end_offset = 0;  // byte offset just after the token
    std::string text;        // identifier name (without suffix), string bytes, data text
    char suffix = 0;         // identifier type suffix
    NumberLiteral number;
    bool first_on_line = false;
};

// All tokens of the file; errors (an unclosed string, a stray character, a malformed
// number) go to `diagnostics` and scanning goes on.
std::vector<Token> scan(const SourceFile& file, Diagnostics& diagnostics);

// A readable form of a token for messages and tests: a keyword in capitals, a name with
// its suffix, a literal as written, "end of line".
std::string describe_token(const Token& t);
