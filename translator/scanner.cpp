/*
 * Turns a source file's text into a flat vector of tokens in one left-to-right pass, always ending
 * with an end_of_line token followed by end_of_file. Scanner keeps the cursor as a byte offset, a
 * line, a character column and a flag for whether the line has produced a token yet. run looks at
 * the first character and hands off to one routine per token family; each routine consumes its
 * bytes and then appends through push. Numbers get their type and value while they are scanned,
 * and every problem is reported to Diagnostics without stopping the scan. scan is the entry point,
 * and describe_token spells a token out for messages.
 */
#include "translator/scanner.h"

#include <cstdlib>
#include <limits>

namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Dots and underscores may appear after the first character, but word is only entered on a letter.
bool is_name_char(char c) { return is_letter(c) || is_digit(c) || c == '.' || c == '_'; }
// '$' is accepted only after a word; decimal_number takes the other four suffixes and
// prefixed_number takes only '%' and '&'.
bool is_suffix(char c) { return c == '%' || c == '&' || c == '!' || c == '#' || c == '$'; }

struct Scanner {
    const SourceFile& file;
    Diagnostics& diagnostics;
    std::vector<Token> tokens;
    const std::string& text;
    size_t i = 0;
    int32_t line = 1;
    int32_t column = 1;
    // Stays true until the line's first token is pushed, so blanks in front of "10" still leave it
    // a line number.
    bool line_start = true;

    Scanner(const SourceFile& f, Diagnostics& d) : file(f), diagnostics(d), text(f.text) {}

    // Returns '\0' past the end, so lookahead loops stop at the end of the text without their own
    // bounds checks.
    char peek(size_t ahead = 0) const { return i + ahead < text.size() ? text[i + ahead] : '\0'; }

    // The offset counts bytes and the column counts characters.
    SourcePosition here() const { return {line, column, static_cast<int32_t>(i)}; }

    // Moves one byte on; a byte that continues a UTF-8 character takes no column.
    void advance() {
        uint8_t b = static_cast<uint8_t>(text[i]);
        ++i;
        // On a UTF-8 file a two-byte character such as "é" moves i by two but the column by only
        // one.
        if (!(file.utf8 && (b & 0xC0) == 0x80)) ++column;
    }

    // end_offset is the current position, so callers push only after consuming the token's bytes.
    // The returned reference is only valid until the next push, because the vector may reallocate.
    Token& push(TokenKind kind, SourcePosition at) {
        Token t;
        t.kind = kind;
        t.at = at;
        t.end_offset = static_cast<int32_t>(i);
        t.first_on_line = line_start;
        line_start = false;
        tokens.push_back(std::move(t));
        return tokens.back();
    }

    // Stops before the '\n' so the newline still produces its own end_of_line token.
    void skip_to_line_end() {
        while (i < text.size() && text[i] != '\n') advance();
    }

    void run() {
        // A UTF-8 byte order mark is not part of the program.
        if (file.utf8 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;
        while (i < text.size()) {
            char c = text[i];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\x1a') {
                advance();
                continue;
            }
            // The end_of_line token sits at the newline itself; advance is not used because the
            // column is reset right after.
            if (c == '\n') {
                SourcePosition at = here();
                ++i;
                push(TokenKind::end_of_line, at);
                ++line;
                column = 1;
                line_start = true;
                continue;
            }
            if (c == '\'') {
                skip_to_line_end();
                continue;
            }
            // "10 PRINT 5" gives a line_number token for 10 but a number token for 5.
            if (line_start && is_digit(c)) {
                line_number();
                continue;
            }
            if (is_letter(c)) {
                word();
                continue;
            }
            // ".5" starts a number, while a lone "." falls through to symbol as a dot.
            if (is_digit(c) || (c == '.' && is_digit(peek(1)))) {
                decimal_number();
                continue;
            }
            if (c == '&') {
                prefixed_number();
                continue;
            }
            if (c == '"') {
                string_literal();
                continue;
            }
            symbol();
        }
        SourcePosition at = here();
        // Without a final newline an end_of_line is added anyway, so the last statement ends the
        // same way as every other one.
        if (tokens.empty() || tokens.back().kind != TokenKind::end_of_line) push(TokenKind::end_of_line, at);
        push(TokenKind::end_of_file, here());
    }

    void line_number() {
        SourcePosition at = here();
        size_t start = i;
        while (is_digit(peek())) advance();
        std::string digits = text.substr(start, i - start);
        Token& t = push(TokenKind::line_number, at);
        t.text = digits;
        // Keeping to nine digits holds the value below 10^9. An oversized token is still pushed,
        // but its integer is not assigned.
        if (digits.size() > 9) diagnostics.error(at, "line number " + digits + " is too large");
        else t.number.integer = std::strtoll(digits.c_str(), nullptr, 10);
    }

    void word() {
        SourcePosition at = here();
        size_t start = i;
        while (is_name_char(peek())) advance();
        std::string name = text.substr(start, i - start);
        // The word is first looked up together with its suffix, so a keyword whose spelling
        // includes the suffix character is matched as a whole.
        char suffix = is_suffix(peek()) ? peek() : 0;
        if (suffix) {
            Keyword k = find_keyword(name + suffix);
            if (k != Keyword::none) {
                advance();
                return keyword(k, at);
            }
        }
        Keyword k = find_keyword(name);
        // A reserved word with "$" is a string variable ("name$"); with any other
        // character the word stays the keyword ("PRINT#1").
        if (k != Keyword::none && suffix != '$') return keyword(k, at);
        // The suffix is consumed into the identifier token but stored apart from its text;
        // describe_token joins them again.
        if (suffix) advance();
        Token& t = push(TokenKind::identifier, at);
        t.text = name;
        t.suffix = suffix;
        t.end_offset = static_cast<int32_t>(i);
    }

    void keyword(Keyword k, SourcePosition at) {
        // REM ends the line just as an apostrophe does, and it leaves no token behind.
        if (k == Keyword::rem) {
            skip_to_line_end();
            return;
        }
        Token& t = push(TokenKind::keyword, at);
        t.keyword = k;
        t.end_offset = static_cast<int32_t>(i);
        // Everything after DATA up to the statement's end becomes a single raw data_text token
        // rather than separate tokens.
        if (k == Keyword::data) data_items();
    }

    // DATA items run to the end of the line or to a colon outside quotes.
    void data_items() {
        while (peek() == ' ' || peek() == '\t') advance();
        SourcePosition at = here();
        size_t start = i;
        bool quoted = false;
        // For `DATA 1, "a:b", 2 : PRINT` the quoted colon is kept and the text is `1, "a:b", 2`.
        // Scanning resumes at the outer ':', which becomes a colon token.
        while (i < text.size() && text[i] != '\n' && (quoted || text[i] != ':')) {
            if (text[i] == '"') quoted = !quoted;
            advance();
        }
        size_t end = i;
        while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r')) --end;
        Token& t = push(TokenKind::data_text, at);
        std::string raw = text.substr(start, end - start);
        t.text = file.utf8 ? utf8_to_cp437(raw) : raw;
    }

    void string_literal() {
        SourcePosition at = here();
        advance();
        size_t start = i;
        while (i < text.size() && text[i] != '"' && text[i] != '\n') advance();
        size_t end = i;
        // A string left open is closed by the end of its line.
        if (peek() == '"') advance();
        else if (end > start && text[end - 1] == '\r') --end;
        Token& t = push(TokenKind::string, at);
        std::string raw = text.substr(start, end - start);
        t.text = file.utf8 ? utf8_to_cp437(raw) : raw;
    }

    void bad_number(SourcePosition at, const std::string& why) { diagnostics.error(at, why); }

    void decimal_number() {
        SourcePosition at = here();
        size_t start = i;
        std::string whole, fraction;
        while (is_digit(peek())) whole.push_back(text[i]), advance();
        bool point = false;
        if (peek() == '.') {
            point = true;
            advance();
            while (is_digit(peek())) fraction.push_back(text[i]), advance();
        }
        char exponent_letter = 0;
        std::string exponent;
        char e = peek();
        if (e == 'E' || e == 'e' || e == 'D' || e == 'd') {
            char sign = peek(1);
            // The exponent letter is taken only when digits follow it, after an optional sign. In
            // "1E" the E is left behind and scans as a word.
            size_t digits_at = (sign == '+' || sign == '-') ? 2 : 1;
            if (is_digit(peek(digits_at))) {
                // Clearing bit 0x20 upper-cases the letter, so 'e' and 'd' compare as 'E' and 'D'.
                exponent_letter = static_cast<char>(e & ~0x20);
                advance();
                if (sign == '+' || sign == '-') {
                    // A '+' is dropped and a '-' kept, so the exponent string reads like "-5".
                    if (sign == '-') exponent.push_back('-');
                    advance();
                }
                while (is_digit(peek())) exponent.push_back(text[i]), advance();
            }
        }
        char suffix = 0;
        if (peek() == '%' || peek() == '&' || peek() == '!' || peek() == '#') {
            suffix = peek();
            advance();
        }
        Token& t = push(TokenKind::number, at);
        t.text = text.substr(start, i - start);
        classify_decimal(t, whole, fraction, point, exponent_letter, exponent, suffix);
    }

    void classify_decimal(Token& t, const std::string& whole, const std::string& fraction, bool point,
                          char exponent_letter, const std::string& exponent, char suffix) {
        NumberLiteral& n = t.number;
        bool integral = !point && !exponent_letter;
        // Significant digits decide between SINGLE and DOUBLE.
        std::string digits = whole + fraction;
        // Counting starts at the first nonzero digit of whole plus fraction: "0.00123" gives
        // "000123", so first is 3 and three digits are significant. Trailing zeros count, so
        // "1.500" has four.
        size_t first = digits.find_first_not_of('0');
        size_t significant = first == std::string::npos ? 0 : digits.size() - first;
        // ".5E3" becomes mantissa "0.5" and decimal "0.5e3", which is the string that floating
        // parses.
        std::string mantissa = (whole.empty() ? "0" : whole) + (fraction.empty() ? "" : "." + fraction);
        n.decimal = mantissa + (exponent.empty() ? "" : "e" + exponent);
        // More than six characters, the '-' included, is reported at once and floating is never
        // reached.
        if (exponent.size() > 6) {
            return bad_number(t.at, "number " + t.text + " is out of range");
        }
        if (suffix == '%' || suffix == '&') {
            if (!integral) return bad_number(t.at, "number " + t.text + " with a fraction or exponent cannot have suffix " + suffix);
            // With at most ten digits strtoll cannot overflow here. "40000%" fails the INTEGER
            // limit.
            long long limit = suffix == '%' ? 32767 : 2147483647LL;
            if (whole.size() > 10 || std::strtoll(whole.c_str(), nullptr, 10) > limit) {
                return bad_number(t.at, "number " + t.text + " does not fit " + (suffix == '%' ? "INTEGER" : "LONG"));
            }
            n.type = suffix == '%' ? BasicType::integer : BasicType::long_;
            n.integer = std::strtoll(whole.c_str(), nullptr, 10);
            return;
        }
        // The suffix wins over the exponent letter, so "1D3!" is SINGLE.
        if (suffix == '!') return floating(n, BasicType::single);
        if (suffix == '#' || exponent_letter == 'D') return floating(n, BasicType::double_);
        if (exponent_letter == 'E') return floating(n, BasicType::single);
        if (integral) {
            // Two 19-digit strings compare in numeric order, so "9223372036854775808" is too large
            // and becomes DOUBLE. There is no sign to handle, because '-' is a separate token.
            if (significant <= 18 || (significant == 19 && digits.substr(first) <= "9223372036854775807")) {
                long long v = std::strtoll(whole.c_str(), nullptr, 10);
                n.integer = v;
                // 40000 becomes LONG and 3000000000 becomes huge.
                n.type = v <= 32767 ? BasicType::integer : v <= 2147483647LL ? BasicType::long_ : BasicType::huge;
                return;
            }
            return floating(n, BasicType::double_);
        }
        // "1.5" has two significant digits and is SINGLE; "3.14159265" has nine and is DOUBLE.
        floating(n, significant <= 7 ? BasicType::single : BasicType::double_);
    }

    void floating(NumberLiteral& n, BasicType type) {
        n.type = type;
        // The value must be a finite number of the type.
        long double v = std::strtold(n.decimal.c_str(), nullptr);
        long double limit = type == BasicType::single   ? std::numeric_limits<float>::max()
                            : type == BasicType::double_ ? std::numeric_limits<double>::max()
                                                         : std::numeric_limits<long double>::max();
        if (v > limit) diagnostics.error(tokens.back().at, "number " + tokens.back().text + " is out of range");
    }

    // &H, &O and &B numbers, and & followed by octal digits.
    void prefixed_number() {
        SourcePosition at = here();
        size_t start = i;
        advance();
        // Upper-casing turns 'h', 'o' and 'b' into letters the checks below accept. Base 8 covers
        // both "&O17" and the bare form "&17".
        char letter = static_cast<char>(peek() & ~0x20);
        int base = 8;
        if (letter == 'H') base = 16;
        else if (letter == 'B') base = 2;
        if (letter == 'H' || letter == 'O' || letter == 'B') advance();
        else if (!is_digit(peek())) {
            Token& t = push(TokenKind::bad, at);
            t.text = "&";
            diagnostics.error(at, "unexpected character '&'");
            return;
        }
        uint64_t value = 0;
        bool overflow = false;
        int count = 0;
        for (;;) {
            char c = peek();
            // 99 marks any character that is not a digit, so the check against base ends the loop.
            // In "&19" the 9 stops octal reading and is scanned as the next token.
            int d = is_digit(c) ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : 99;
            if (d >= base) break;
            // The check runs before the multiply; value may still wrap, but the overflow flag
            // causes an error below.
            if (value > (std::numeric_limits<uint64_t>::max() - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) overflow = true;
            value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
            ++count;
            advance();
        }
        char suffix = 0;
        if (peek() == '%' || peek() == '&') {
            suffix = peek();
            advance();
        }
        Token& t = push(TokenKind::number, at);
        t.text = text.substr(start, i - start);
        NumberLiteral& n = t.number;
        if (count == 0) return bad_number(at, "number " + t.text + " has no digits");
        if (overflow) return bad_number(at, "number " + t.text + " does not fit 64 bits");
        // The digits are the bits of the value: &HFFFF is the INTEGER -1, &HFFFF& the
        // LONG 65535.
        if (suffix == '%' || (!suffix && value <= 0xFFFF)) {
            if (value > 0xFFFF) return bad_number(at, "number " + t.text + " does not fit INTEGER");
            n.type = BasicType::integer;
            // &H10000 without a suffix skips this branch and becomes the LONG 65536.
            n.integer = static_cast<int16_t>(static_cast<uint16_t>(value));
        } else if (suffix == '&' || value <= 0xFFFFFFFFu) {
            if (value > 0xFFFFFFFFu) return bad_number(at, "number " + t.text + " does not fit LONG");
            n.type = BasicType::long_;
            // Values up to 0xFFFFFFFF reinterpret their bits as signed 32-bit: &H80000000 is
            // -2147483648 and &HFFFFFFFF& is -1. Below 0x80000000 the '&' form keeps the plain
            // value.
            n.integer = suffix == '&' && value <= 0x7FFFFFFF ? static_cast<int64_t>(value)
                                                             : static_cast<int32_t>(static_cast<uint32_t>(value));
        } else {
            // Only values above 32 bits with no suffix reach this branch.
            n.type = BasicType::huge;
            n.integer = static_cast<int64_t>(value);
        }
    }

    void symbol() {
        SourcePosition at = here();
        char c = text[i];
        char next = peek(1);
        TokenKind kind = TokenKind::bad;
        int length = 1;
        switch (c) {
        case '+': kind = TokenKind::plus; break;
        case '-': kind = TokenKind::minus; break;
        case '*': kind = TokenKind::star; break;
        case '/': kind = TokenKind::slash; break;
        case '\\': kind = TokenKind::backslash; break;
        case '^': kind = TokenKind::caret; break;
        case '(': kind = TokenKind::left_paren; break;
        case ')': kind = TokenKind::right_paren; break;
        case ',': kind = TokenKind::comma; break;
        case ';': kind = TokenKind::semicolon; break;
        case ':': kind = TokenKind::colon; break;
        case '#': kind = TokenKind::hash; break;
        case '.': kind = TokenKind::dot; break;
        // '?' is scanned as the PRINT keyword.
        case '?': {
            advance();
            Token& t = push(TokenKind::keyword, at);
            t.keyword = Keyword::print;
            return;
        }
        // "=<" and "=>" are accepted as <= and >=, and "><" below as <>.
        case '=':
            if (next == '<') kind = TokenKind::less_equal, length = 2;
            else if (next == '>') kind = TokenKind::greater_equal, length = 2;
            else kind = TokenKind::equal;
            break;
        case '<':
            if (next == '>') kind = TokenKind::not_equal, length = 2;
            else if (next == '=') kind = TokenKind::less_equal, length = 2;
            else kind = TokenKind::less;
            break;
        case '>':
            if (next == '<') kind = TokenKind::not_equal, length = 2;
            else if (next == '=') kind = TokenKind::greater_equal, length = 2;
            else kind = TokenKind::greater;
            break;
        default: break;
        }
        if (kind == TokenKind::bad) {
            // A character of several bytes is one bad character.
            size_t start = i;
            advance();
            while (file.utf8 && i < text.size() && (static_cast<uint8_t>(text[i]) & 0xC0) == 0x80) advance();
            Token& t = push(TokenKind::bad, at);
            t.text = text.substr(start, i - start);
            diagnostics.error(at, "unexpected character '" + t.text + "'");
            return;
        }
        for (int k = 0; k < length; ++k) advance();
        push(kind, at);
    }
};

}  // namespace

// Scanner holds references to file and its text, so it lives only within this call.
std::vector<Token> scan(const SourceFile& file, Diagnostics& diagnostics) {
    Scanner s(file, diagnostics);
    // A token for every two bytes is more than programs have; growing the vector by
    // doubling instead would move every token several times.
    s.tokens.reserve(file.text.size() / 2 + 16);
    s.run();
    return std::move(s.tokens);
}

// Gives the quoted spelling used in messages; an identifier is shown with its suffix joined back
// on.
std::string describe_token(const Token& t) {
    switch (t.kind) {
    case TokenKind::end_of_file: return "end of file";
    case TokenKind::end_of_line: return "end of line";
    case TokenKind::line_number: return "line number " + t.text;
    case TokenKind::identifier: return "'" + t.text + (t.suffix ? std::string(1, t.suffix) : "") + "'";
    case TokenKind::keyword: return keyword_text(t.keyword);
    case TokenKind::number: return "number " + t.text;
    case TokenKind::string: return "string \"" + t.text + "\"";
    case TokenKind::data_text: return "DATA items";
    case TokenKind::plus: return "'+'";
    case TokenKind::minus: return "'-'";
    case TokenKind::star: return "'*'";
    case TokenKind::slash: return "'/'";
    case TokenKind::backslash: return "'\\'";
    case TokenKind::caret: return "'^'";
    case TokenKind::equal: return "'='";
    case TokenKind::not_equal: return "'<>'";
    case TokenKind::less: return "'<'";
    case TokenKind::greater: return "'>'";
    case TokenKind::less_equal: return "'<='";
    case TokenKind::greater_equal: return "'>='";
    case TokenKind::left_paren: return "'('";
    case TokenKind::right_paren: return "')'";
    case TokenKind::comma: return "','";
    case TokenKind::semicolon: return "';'";
    case TokenKind::colon: return "':'";
    case TokenKind::hash: return "'#'";
    case TokenKind::dot: return "'.'";
    case TokenKind::bad: return "'" + t.text + "'";
    }
    // Reached only for a kind value outside the enumerators listed.
    return "?";
}
