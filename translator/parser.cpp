/*
 * Turns the scanner's token list into a Program: a tree of statements, each holding expressions,
 * with the source position of each. Parser keeps a cursor over the tokens; parse_block reads
 * statements until a stop test (a member function pointer) says its block's closing words have
 * come, and statement() picks a rule by the first token. Each syntax error is reported to
 * Diagnostics and then thrown as SyntaxError; statement_into catches it and skips to the next
 * colon or line end, so one bad statement does not end the parse. Statements of the runtime that
 * have their own syntax are read by matching the pattern string of their StatementForm. Two depth
 * counters and a per-node height keep blocks and expressions within nesting_limit.
 */
#include "translator/parser.h"

#include <cctype>
#include <cstring>

#include "translator/operations.h"

#include <algorithm>

namespace {

// Thrown after a syntax error has been reported; the statement list catches it and
// skips to the next statement.
struct SyntaxError {};

// True for the nine keywords that name a built-in type after AS. as_type uses it to tell a TYPE
// name spelled as a reserved word ("AS Key") from a real type.
bool is_type_keyword(Keyword k) {
    switch (k) {
    case Keyword::integer:
    case Keyword::long_:
    case Keyword::single:
    case Keyword::double_:
    case Keyword::string:
    case Keyword::tiny:
    case Keyword::huge:
    case Keyword::precise:
    case Keyword::natural: return true;
    default: return false;
    }
}

// Recursive-descent parser over one file's tokens. It never writes to the tokens; it only moves p
// forward, except where assignment_or_call rewinds it to read the same tokens a second way.
struct Parser {
    // The source text, used by spelling() to get a token's characters exactly as written.
    const SourceFile& file;
    // Never changed while parsing, so a `const Token&` taken from peek() or take() stays valid
    // after later takes; many rules hold the first token of a statement while they read the rest.
    const std::vector<Token>& tokens;
    Diagnostics& diagnostics;
    // Index of the next token to take; take() never moves it past the last index.
    size_t p = 0;
    // Statement ids in creation order: a block statement gets its id before any statement of its
    // body, since new_stmt runs before parse_block.
    int32_t next_id = 1;
    // Inside the THEN or ELSE part of a single-line IF: the line end ends every block.
    int single_line = 0;
    // NEXT i, j: after the inner loop took "i", the outer loops still owe their NEXT.
    std::vector<ExprPtr> pending_next;
    // Line and position of the NEXT that closed the innermost loop; every loop closed by that same
    // NEXT copies them, so "NEXT j, i" gives both loops one next_line.
    int32_t pending_next_line = 0;
    SourcePosition pending_next_at;
    int32_t last_end = 0;  // end offset of the last token taken
    // Expressions and blocks nest at most this deep: far more than any program written by
    // hand needs, and little enough that no later stage (nor the C++ compiler) runs out
    // of stack on what the parser accepts.
    static constexpr int nesting_limit = 200;
    int expression_depth = 0;  // expression rules entered and not yet left
    int statement_depth = 0;   // statements entered and not yet left: blocks in blocks

    Parser(const SourceFile& f, const std::vector<Token>& t, Diagnostics& d) : file(f), tokens(t), diagnostics(d) {}

    // Past the end, answers the last token again. The loops that read to the end stop on
    // end_of_file, so the list must end with that token, and it must not be empty: size() - 1
    // would wrap.
    const Token& peek(size_t ahead = 0) const {
        size_t i = std::min(p + ahead, tokens.size() - 1);
        return tokens[i];
    }
    // On the last token the cursor stays put, so repeated takes at the end keep returning the
    // end_of_file token instead of reading past the vector.
    const Token& take() {
        const Token& t = tokens[p];
        if (p < tokens.size() - 1) ++p;
        last_end = t.end_offset;
        return t;
    }
    bool at(TokenKind k, size_t ahead = 0) const { return peek(ahead).kind == k; }
    bool at_keyword(Keyword k, size_t ahead = 0) const {
        return peek(ahead).kind == TokenKind::keyword && peek(ahead).keyword == k;
    }
    bool accept(TokenKind k) {
        if (!at(k)) return false;
        take();
        return true;
    }
    bool accept_keyword(Keyword k) {
        if (!at_keyword(k)) return false;
        take();
        return true;
    }

    // Reports "expected X, found Y" at the token, then throws. Being [[noreturn]] lets rules such
    // as label_ref and as_type end with a call to it and no return.
    [[noreturn]] void fail(const Token& t, const std::string& expected) {
        diagnostics.error(t.at, "expected " + expected + ", found " + describe_token(t));
        throw SyntaxError{};
    }
    // Like fail, with a message of its own, for errors that are not about one expected token.
    [[noreturn]] void fail_at(SourcePosition at, const std::string& message) {
        diagnostics.error(at, message);
        throw SyntaxError{};
    }

    // One level of nesting for as long as a rule runs; a level past the limit is an error
    // of the statement.
    struct Level {
        int& depth;
        // The throw comes before the increment, and a constructor that throws runs no destructor,
        // so the count stays right. When a SyntaxError unwinds through nested rules, each Level's
        // destructor takes its level back, so both depths are as before once statement_into
        // catches it.
        Level(Parser& parser, int& d, const char* message) : depth(d) {
            if (depth >= nesting_limit) parser.fail_at(parser.peek().at, message);
            ++depth;
        }
        ~Level() { --depth; }
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;
    };

    // An operator or call with its height; a tree higher than the limit is an error even
    // where no rule recursed (a chain such as 1 + 1 + 1 ... grows in a loop).
    ExprPtr measured(ExprPtr e) {
        // Height is one more than the tallest argument, and a null argument (a left-out optional
        // one) counts as nothing. A left-associative chain built in a loop gains one per operator:
        // in "a + b + c" the second '+' node stands one above the first.
        int32_t below = 0;
        for (const ExprPtr& a : e->args) {
            if (a) below = std::max(below, a->height);
        }
        e->height = below + 1;
        if (e->height > nesting_limit) fail_at(e->at, "expression too complex");
        return e;
    }
    // Returns the token it took, so a caller can keep its text, as data_statement does with the
    // DATA items.
    const Token& expect(TokenKind k, const char* what) {
        if (!at(k)) fail(peek(), what);
        return take();
    }
    void expect_keyword(Keyword k) {
        if (!at_keyword(k)) fail(peek(), keyword_text(k));
        take();
    }

    // A statement ends at ':', the line end or the file end; inside the THEN part of a single-line
    // IF an ELSE ends it too, so "IF a THEN x = 1 ELSE x = 2" stops the assignment before ELSE.
    bool at_statement_end() const {
        TokenKind k = peek().kind;
        return k == TokenKind::colon || k == TokenKind::end_of_line || k == TokenKind::end_of_file ||
               (single_line > 0 && at_keyword(Keyword::else_));
    }

    // Position, line and text_begin come from the first token; text_end stays 0 here and is set
    // either by the rule (for a block statement, the end of its header) or afterwards by
    // statement_into.
    StmtPtr new_stmt(StmtKind kind, const Token& first) {
        auto s = std::make_unique<Stmt>();
        s->kind = kind;
        s->at = first.at;
        s->line = first.at.line;
        s->text_begin = first.at.offset;
        s->id = next_id++;
        return s;
    }

    // ------------------------------------------------------------------ blocks

    using Stop = bool (Parser::*)() const;

    // The stop for the program's top block: only the end of the file ends it.
    bool stop_never() const { return false; }
    // Also true while names of a NEXT are still owed: after an inner loop took "j" from "NEXT j,
    // i", the outer loop's block ends at once, with no token left to see.
    bool stop_next() const { return at_keyword(Keyword::next) || !pending_next.empty(); }
    bool stop_wend() const { return at_keyword(Keyword::wend); }
    bool stop_loop() const { return at_keyword(Keyword::loop); }
    // Ends the part of a block IF at ELSE, ELSEIF or END IF; if_statement then decides which of
    // the three it was.
    bool stop_if_part() const {
        return at_keyword(Keyword::else_) || at_keyword(Keyword::elseif) ||
               (at_keyword(Keyword::end) && at_keyword(Keyword::if_, 1));
    }
    // Ends a CASE's statements at the next CASE or at END SELECT.
    bool stop_case() const {
        return at_keyword(Keyword::case_) || (at_keyword(Keyword::end) && at_keyword(Keyword::select, 1));
    }
    // These three stops each need both words, so a plain END statement inside a DEF, SUB or
    // FUNCTION is read as a statement and does not close the block.
    bool stop_end_def() const { return at_keyword(Keyword::end) && at_keyword(Keyword::def, 1); }
    bool stop_end_sub() const { return at_keyword(Keyword::end) && at_keyword(Keyword::sub, 1); }
    bool stop_end_function() const { return at_keyword(Keyword::end) && at_keyword(Keyword::function, 1); }

    // Blocks inside which the statement being parsed stands: SUB, FUNCTION and TYPE
    // stand only at the top of the program.
    int depth = 0;

    // Statements up to the stop; false when the file (or, in a single-line IF, the
    // line) ended first.
    bool parse_block(Block& block, Stop stop) {
        // Top-level statements run at depth 1, a SUB body's statements at depth 2 and so on;
        // procedure_statement and type_statement test depth > 1 to find themselves inside a block.
        ++depth;
        bool closed = parse_statements(block, stop);
        --depth;
        return closed;
    }

    // The order of the checks matters: owed NEXT names first, then line and file ends, empty
    // statements, labels, the stop test and last the statement itself, so that a label at the
    // start of "10 END IF" is taken before END IF stops the block.
    bool parse_statements(Block& block, Stop stop) {
        for (;;) {
            // Names of a NEXT are still owed but this block is no loop's body: the extra names
            // have no FOR, so they are reported once at the NEXT and dropped.
            if (!pending_next.empty()) {
                if (stop == &Parser::stop_next) return true;
                diagnostics.error(pending_next_at, "NEXT without FOR");
                pending_next.clear();
            }
            if (at(TokenKind::end_of_file)) return false;
            if (at(TokenKind::end_of_line)) {
                // A single-line IF's part ends with its line; the line end is left for the
                // statement that holds the IF.
                if (single_line > 0) return false;
                take();
                continue;
            }
            if (accept(TokenKind::colon)) continue;
            // Only a token that starts its line can be a label, so "x: y = 1" in the middle of a
            // line reads x as a statement.
            if (peek().first_on_line && parse_label(block)) continue;
            if ((this->*stop)()) return true;
            // Reached only when the stop did not take the ELSE; the single-line part that owns it
            // ends here and single_line_else reads it.
            if (single_line > 0 && at_keyword(Keyword::else_)) return false;
            statement_into(block);
        }
    }

    // A line number, or a name followed by ':' at the start of a line.
    bool parse_label(Block& block) {
        // Returns false and takes nothing when the line starts with neither form, leaving the
        // token to the statement rules.
        const Token& t = peek();
        if (t.kind == TokenKind::line_number) {
            take();
            auto s = new_stmt(StmtKind::label, t);
            s->text = t.text;
            // Leading zeros do not make another line number.
            s->text = std::to_string(t.number.integer);
            block.push_back(std::move(s));
            // A name label may follow the line number: "10 start:".
            if (at(TokenKind::identifier) && !peek().suffix && at(TokenKind::colon, 1)) {
                const Token& n = take();
                take();
                auto named = new_stmt(StmtKind::label, n);
                named->text = lower(n.text);
                block.push_back(std::move(named));
            }
            return true;
        }
        // "start:" at the start of a line; a suffixed name or one without ':' is left for the
        // statement rules. Name labels are kept in lower case, as label_ref keeps jump targets.
        if (t.kind == TokenKind::identifier && !t.suffix && at(TokenKind::colon, 1)) {
            take();
            take();
            auto s = new_stmt(StmtKind::label, t);
            s->text = lower(t.text);
            block.push_back(std::move(s));
            return true;
        }
        return false;
    }

    // Lowers ASCII letters only; other bytes pass unchanged.
    static std::string lower(std::string s) {
        for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        return s;
    }

    // One statement with its recovery: a syntax error skips to the statement's end.
    void statement_into(Block& block) {
        // Remembered so that recovery can tell whether the failing rule took any token.
        size_t start = p;
        try {
            // The Level lives inside the try, so its destructor has already restored
            // statement_depth when the catch runs.
            Level level(*this, statement_depth, "blocks nested too deeply");
            StmtPtr s = statement();
            // A statement that parsed but leaves tokens before the end ("x = 1 2") is an error for
            // the whole statement.
            if (!at_statement_end()) fail(peek(), "end of statement");
            if (s) {
                // Rules that already set text_end (block statements set it to the end of their
                // header) keep it; the rest end where their last token ended.
                if (s->text_end == 0) s->text_end = last_end;
                block.push_back(std::move(s));
            }
        } catch (const SyntaxError&) {
            // If the rule failed on its very first token, that token is taken here, or a failing
            // token that is itself a colon-free, line-end-free token would be met again on each
            // pass; this guarantees progress.
            if (p == start) take();
            while (!at(TokenKind::colon) && !at(TokenKind::end_of_line) && !at(TokenKind::end_of_file)) take();
        }
    }

    // ------------------------------------------------------------------ statements

    StmtPtr statement() {
        // Chooses the rule by the first token: a name starts an assignment or a call, a keyword
        // picks its rule here, and keywords with no rule of their own are looked up in the
        // runtime's statement forms.
        const Token& t = peek();
        if (t.kind == TokenKind::identifier) return assignment_or_call(t);
        if (t.kind != TokenKind::keyword) fail(t, "a statement");
        switch (t.keyword) {
        // LET x = 1: read as an assignment, then moved to start at LET so the statement's text
        // includes it.
        case Keyword::let: {
            const Token& let = take();
            StmtPtr s = assignment(peek());
            s->at = let.at;
            s->text_begin = let.at.offset;
            return s;
        }
        // MID$ at the start of a statement is the assignment MID$(s, start[, length]) = value.
        case Keyword::mid_str: return mid_assignment();
        case Keyword::print: return print_statement();
        case Keyword::write: return write_statement();
        case Keyword::lprint: return print_statement();
        case Keyword::input: return input_statement(false);
        // LINE not followed by INPUT leaves the switch and is looked up among the runtime's
        // statement forms.
        case Keyword::line:
            if (at_keyword(Keyword::input, 1)) return input_statement(true);
            break;
        case Keyword::cls: return optional_args(StmtKind::cls, 2);
        case Keyword::locate: return optional_args(StmtKind::locate, 5);
        case Keyword::color: return optional_args(StmtKind::color, 3);
        case Keyword::width: return width_statement();
        case Keyword::beep: return simple(StmtKind::beep);
        case Keyword::swap: return swap_statement();
        case Keyword::data: return data_statement();
        case Keyword::read: return read_statement();
        case Keyword::restore: return restore_statement();
        case Keyword::randomize: return optional_args(StmtKind::randomize, 1);
        case Keyword::sleep: return optional_args(StmtKind::sleep, 1);
        case Keyword::caption: return one_arg(StmtKind::caption);
        case Keyword::def:
            // DEF SEG is a statement of the runtime's; DEF FN the language's own.
            if (at_keyword(Keyword::seg, 1)) {
                if (const StatementForm* form = find_statement_form(Keyword::def)) return pattern_statement(*form);
            }
            return def_statement();
        case Keyword::goto_: return jump(StmtKind::goto_);
        case Keyword::gosub: return jump(StmtKind::gosub);
        case Keyword::return_: return return_statement();
        case Keyword::on: return on_statement();
        case Keyword::if_: return if_statement();
        case Keyword::for_: return for_statement();
        case Keyword::while_: return while_statement();
        case Keyword::do_: return do_statement();
        case Keyword::exit: return exit_statement();
        case Keyword::select: return select_statement();
        case Keyword::end: return end_statement();
        case Keyword::stop: return simple(StmtKind::stop);
        case Keyword::system: return simple(StmtKind::system);
        case Keyword::dim: return dim_statement(StmtKind::dim);
        case Keyword::redim: return dim_statement(StmtKind::redim);
        case Keyword::erase: return erase_statement();
        case Keyword::option: return option_statement();
        case Keyword::defint:
        case Keyword::deflng:
        case Keyword::defsng:
        case Keyword::defdbl:
        case Keyword::defstr: return deftype_statement();
        case Keyword::const_: return const_statement();
        case Keyword::sub:
        case Keyword::function: return procedure_statement();
        case Keyword::declare: return declare_statement();
        case Keyword::call: return call_statement();
        case Keyword::shared: return shared_statement(StmtKind::shared);
        case Keyword::static_: return shared_statement(StmtKind::static_);
        case Keyword::common: return common_statement();
        case Keyword::type: return type_statement();
        case Keyword::resume: return resume_statement();
        case Keyword::error: return one_arg(StmtKind::error_stmt);
        case Keyword::timer: return timer_switch();
        case Keyword::key: return key_statement();
        // A closing keyword reaches statement() only when no open block's stop took it, so it
        // closes nothing; fail_at does not return, so the cases do not fall through.
        case Keyword::next: fail_at(t.at, "NEXT without FOR");
        case Keyword::wend: fail_at(t.at, "WEND without WHILE");
        case Keyword::loop: fail_at(t.at, "LOOP without DO");
        case Keyword::else_: fail_at(t.at, "ELSE without IF");
        case Keyword::elseif: fail_at(t.at, "ELSEIF without block IF");
        case Keyword::case_: fail_at(t.at, "CASE without SELECT CASE");
        default: break;
        }
        // Runtime forms are tried before the known-but-unavailable keywords, so a keyword the
        // table lists always parses; an unavailable one gets its reason when unavailable_reason
        // has one.
        if (const StatementForm* form = find_statement_form(t.keyword)) return pattern_statement(*form);
        if (is_statement_keyword(t.keyword)) {
            if (const char* why = unavailable_reason(t.keyword)) {
                fail_at(t.at, std::string(keyword_text(t.keyword)) + " is not available: " + why);
            }
            fail_at(t.at, std::string(keyword_text(t.keyword)) + " is not available in this version of the translator");
        }
        fail(t, "a statement");
    }

    // ------------------------------------------------------------------ patterns

    // A statement of the runtime's with its own syntax, read by its pattern.
    struct PatternContext {
        // The pattern text; offsets from here index slot_at and bit_at.
        const char* start;
        // The statement that receives the slots' arguments and the flag bits of the parts that
        // matched.
        Stmt* stmt;
        std::vector<int> slot_at;  // slot number of each slot character, by offset
        std::vector<int> bit_at;   // first flag bit of each '[' and '{', by offset
        size_t shift = 0;          // slots added by the repetitions of a repeated part so far
    };

    // Slot letters: n, s and x read an expression, v and $ a variable reference, a an array name,
    // e an array element read as a variable reference (see match_element).
    static bool is_slot(char ch) {
        return ch == 'n' || ch == 's' || ch == 'x' || ch == 'v' || ch == '$' || ch == 'a' || ch == 'e';
    }

    // The end of the pattern's element at p; a repeated part ends after its "...".
    static const char* element_end(const char* p) {
        // Square and curly brackets share one nesting count, so "[a{b|c}]" ends at its ']'; a
        // closing bracket followed by "..." marks a repeated part, whose end is after the dots.
        if (*p == '[' || *p == '{') {
            int nesting = 0;
            for (;; ++p) {
                if (*p == '[' || *p == '{') {
                    ++nesting;
                } else if ((*p == ']' || *p == '}') && --nesting == 0) {
                    return std::strncmp(p + 1, "...", 3) == 0 ? p + 4 : p + 1;
                }
            }
        }
        // '@' and the upper-case letters after it: a word that must be written as a plain name.
        if (*p == '@') {
            ++p;
            while (std::isupper(static_cast<unsigned char>(*p))) ++p;
            return p;
        }
        // A keyword in the pattern, which may include '$', such as "LEFT$".
        if (std::isupper(static_cast<unsigned char>(*p))) {
            while (std::isupper(static_cast<unsigned char>(*p)) || *p == '$') ++p;
            return p;
        }
        return p + 1;
    }

    // Gives each slot letter its argument index in pattern order and each '[' one flag bit; a '{'
    // gets a run of bits, one per top-level alternative. For "n [, n]" the slots are 0 and 1, the
    // '[' has bit 0, and args gets two entries.
    static void number_pattern(PatternContext& c) {
        size_t n = std::strlen(c.start);
        c.slot_at.assign(n, -1);
        c.bit_at.assign(n, -1);
        int slots = 0, bits = 0;
        for (size_t i = 0; i < n; ++i) {
            char ch = c.start[i];
            // Keyword and '@' runs are skipped whole, or the '$' in a keyword such as "MID$" would
            // be counted as a variable slot.
            if (ch == '@' || std::isupper(static_cast<unsigned char>(ch))) {
                i = static_cast<size_t>(element_end(c.start + i) - c.start) - 1;
                continue;
            }
            if (is_slot(ch)) c.slot_at[i] = slots++;
            if (ch == '[') c.bit_at[i] = bits++;
            // Bits are counted only at the top level of the braces: in "{A|B[, n]|C}" there are
            // three alternatives, so three bits, and the inner '[' takes the bit after them when
            // the scan reaches it.
            if (ch == '{') {
                c.bit_at[i] = bits;
                const char* e = element_end(c.start + i);
                int alternatives = 1, nesting = 0;
                for (const char* q = c.start + i + 1; q < e - 1; ++q) {
                    if (*q == '[' || *q == '{') ++nesting;
                    else if (*q == ']' || *q == '}') --nesting;
                    else if (*q == '|' && nesting == 0) ++alternatives;
                }
                bits += alternatives;
            }
        }
        // One argument per slot; a slot in a part that was not written stays null.
        c.stmt->args.resize(static_cast<size_t>(slots));
    }

    // Matches the pattern from p to end. With `soft`, a first element that does not
    // match answers false before anything is read.
    bool match_pattern(PatternContext& c, const char* p, const char* end, bool soft) {
        // Token position at the start, so that softness ends as soon as anything is taken.
        size_t start = this->p;
        while (p < end) {
            if (*p == ' ') {
                ++p;
                continue;
            }
            const char* e = element_end(p);
            // Only the first element may fail softly; once a token has been taken the part is
            // committed, and a later mismatch is reported as an error. So "[, n]" is quietly
            // absent when there is no ',', but ", " with no expression fails.
            if (!match_element(c, p, e, soft && this->p == start)) return false;
            p = e;
        }
        return true;
    }

    bool match_element(PatternContext& c, const char* p, const char* e, bool soft) {
        // With soft set, answers false so the caller can try something else; otherwise fail
        // reports the expected element and throws.
        auto missing = [&](const std::string& what) {
            if (soft) return false;
            fail(peek(), what);
        };
        size_t offset = static_cast<size_t>(p - c.start);
        switch (*p) {
        case '[': {
            // A part ending in "..." is repeated; element_end left e just past the dots.
            if (e[-1] == '.') return match_repeated(c, p, e);
            size_t before = this->p;
            // The bit is set only when the optional part matched and took at least one token; an
            // optional part that matches nothing counts as not written.
            if (match_pattern(c, p + 1, e - 1, true) && this->p != before) c.stmt->flags |= 1u << c.bit_at[offset];
            return true;
        }
        // Alternatives are tried in order, each softly; the first that matches wins and sets the
        // bit of its place (the base bit plus its index). So alternatives must differ in their
        // first element, because one that fails after taking a token throws.
        case '{': {
            int bit = c.bit_at[offset];
            const char* alt = p + 1;
            int nesting = 0;
            for (const char* q = p + 1; q < e; ++q) {
                if (*q == '[' || *q == '{') {
                    ++nesting;
                } else if ((*q == ']' || *q == '}') && nesting > 0) {
                    --nesting;
                } else if ((*q == '|' && nesting == 0) || q == e - 1) {
                    if (match_pattern(c, alt, q, true)) {
                        c.stmt->flags |= 1u << bit;
                        return true;
                    }
                    ++bit;
                    alt = q + 1;
                }
            }
            return missing("the rest of the statement");
        }
        case 'n':
        case 's':
        case 'x':
            if (!starts_expression()) return missing("an expression");
            // shift moves the slot into the group of arguments appended for the current repetition
            // of a repeated part; outside one it adds what earlier repetitions appended.
            c.stmt->args[static_cast<size_t>(c.slot_at[offset]) + c.shift] = expression();
            return true;
        case 'v':
        case '$':
            if (!at(TokenKind::identifier)) return missing("a variable");
            c.stmt->args[static_cast<size_t>(c.slot_at[offset]) + c.shift] = variable_reference();
            return true;
        // Only the name, as a call node with no arguments; "name()" is also accepted and the empty
        // parentheses are dropped.
        case 'a': {
            if (!at(TokenKind::identifier)) return missing("an array name");
            const Token& n = take();
            auto a = make_expr(ExprKind::call, n.at);
            a->text = n.text;
            a->suffix = n.suffix;
            if (at(TokenKind::left_paren) && at(TokenKind::right_paren, 1)) {
                take();
                take();
            }
            c.stmt->args[static_cast<size_t>(c.slot_at[offset]) + c.shift] = std::move(a);
            return true;
        }
        case 'e':
            if (!at(TokenKind::identifier)) return missing("an array");
            c.stmt->args[static_cast<size_t>(c.slot_at[offset]) + c.shift] = variable_reference();
            return true;
        // An optional '#', as before a file number; nothing is stored.
        case '#':
            accept(TokenKind::hash);
            return true;
        case '@': {
            std::string word(p + 1, e);
            // Compared in upper case, so "list" matches "@LIST"; a name with a type suffix never
            // matches.
            if (!at(TokenKind::identifier) || peek().suffix || upper(peek().text) != word) return missing(word);
            take();
            return true;
        }
        default: break;
        }
        if (std::isupper(static_cast<unsigned char>(*p))) {
            Keyword k = find_keyword(std::string(p, e));
            // find_keyword turns the pattern's word into the keyword the scanner gives for it.
            if (!at_keyword(k)) return missing(keyword_text(k));
            take();
            return true;
        }
        // Punctuation in the pattern stands for its token; any other character is read as '*'.
        TokenKind kind = *p == '(' ? TokenKind::left_paren : *p == ')' ? TokenKind::right_paren
                         : *p == ',' ? TokenKind::comma : *p == '-' ? TokenKind::minus
                         : *p == ';' ? TokenKind::semicolon : *p == '=' ? TokenKind::equal : TokenKind::star;
        if (!at(kind)) return missing(std::string("'") + *p + "'");
        take();
        return true;
    }

    // A repeated part "[...]...": written once or not at all as an optional part, then
    // again as long as its first element matches, each time into slots of its own
    // appended to the statement's arguments.
    bool match_repeated(PatternContext& c, const char* p, const char* e) {
        // inner runs from after '[' up to the ']' before the three dots.
        const char* inner = p + 1;
        const char* inner_end = e - 4;
        size_t offset = static_cast<size_t>(p - c.start);
        size_t before = this->p;
        // The first time the part is an ordinary optional part: not written, or written as
        // nothing, leaves the statement as it is.
        if (!match_pattern(c, inner, inner_end, true) || this->p == before) return true;
        c.stmt->flags |= 1u << c.bit_at[offset];
        // Each further repetition gets this many new arguments at the end of args.
        size_t slots = pattern_repeated_slots(c.start);
        // Each pass appends a group and raises shift by the group's size, then undoes both if the
        // part is not written again. With one slot numbered 2 and three arguments, the first time
        // fills args[2]; the next pass grows args to 4 with shift 1 and fills args[3]; a pass that
        // matches nothing shrinks args back to 4 and shift back to 1.
        for (;;) {
            size_t args = c.stmt->args.size();
            c.shift += slots;
            c.stmt->args.resize(args + slots);
            before = this->p;
            if (!match_pattern(c, inner, inner_end, true) || this->p == before) {
                c.shift -= slots;
                c.stmt->args.resize(args);
                return true;
            }
        }
    }

    // Upper case through std::toupper of the C locale's classification, used to compare names with
    // pattern words.
    static std::string upper(std::string s) {
        for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return s;
    }

    // The first keyword is taken here, so a form's pattern describes what follows it. The match is
    // hard from the start: a missing element is an error, not a quiet stop.
    StmtPtr pattern_statement(const StatementForm& form) {
        const Token& first = take();
        auto s = new_stmt(StmtKind::runtime, first);
        s->keyword = first.keyword;
        s->form = &form;
        PatternContext c{form.pattern, s.get(), {}, {}};
        number_pattern(c);
        match_pattern(c, form.pattern, form.pattern + std::strlen(form.pattern), false);
        return s;
    }

    // Statement keywords without a rule or form of their own; statement() uses this only after the
    // form lookup failed, to say the statement is not available rather than that no statement was
    // found.
    static bool is_statement_keyword(Keyword k) {
        switch (k) {
        case Keyword::chain: case Keyword::chdir: case Keyword::circle:
        case Keyword::clear: case Keyword::close:
        case Keyword::draw: case Keyword::environ: case Keyword::field:
        case Keyword::files: case Keyword::get:
        case Keyword::kill: case Keyword::lock: case Keyword::lset: case Keyword::mkdir:
        case Keyword::name: case Keyword::open: case Keyword::out: case Keyword::paint:
        case Keyword::palette: case Keyword::pcopy: case Keyword::poke: case Keyword::preset:
        case Keyword::pset: case Keyword::put: case Keyword::reset:
        case Keyword::rmdir: case Keyword::rset: case Keyword::run: case Keyword::screen:
        case Keyword::seek: case Keyword::shell: case Keyword::sound:
        case Keyword::unlock: case Keyword::view: case Keyword::wait: case Keyword::window:
        case Keyword::write: return true;
        default: return false;
        }
    }

    // A statement that is its keyword alone; at_statement_end in statement_into rejects anything
    // after it.
    StmtPtr simple(StmtKind kind) {
        auto s = new_stmt(kind, take());
        return s;
    }

    // The keyword and one required expression.
    StmtPtr one_arg(StmtKind kind) {
        auto s = new_stmt(kind, take());
        s->args.push_back(expression());
        return s;
    }

    // A keyword and up to `count` optional arguments separated by commas; a left-out
    // argument is null.
    StmtPtr optional_args(StmtKind kind, size_t count) {
        // A left-out argument is held as null: "LOCATE , 5" gives [null, 5]. A comma when count
        // arguments are already read is an error, as in "COLOR 1, 2, 3,", and so is a comma at the
        // end of the statement, as in "CLS 1,".
        auto s = new_stmt(kind, take());
        if (at_statement_end()) return s;
        for (;;) {
            if (at(TokenKind::comma)) s->args.push_back(nullptr);
            else s->args.push_back(expression());
            if (!accept(TokenKind::comma)) break;
            if (s->args.size() == count) fail(peek(), "end of statement");
            if (at_statement_end()) fail(peek(), "an expression");
        }
        return s;
    }

    // WIDTH [columns] [, [rows] [, [buffer columns] [, buffer rows]]] for the screen (the
    // buffer's size counts on the console), or WIDTH LPRINT columns (keyword lprint).
    StmtPtr width_statement() {
        // WIDTH LPRINT: the WIDTH token starts the statement, LPRINT is taken and kept as the
        // keyword, and one expression follows.
        if (at_keyword(Keyword::lprint, 1)) {
            auto s = new_stmt(StmtKind::width, take());
            take();
            s->keyword = Keyword::lprint;
            s->args.push_back(expression());
            return s;
        }
        auto s = optional_args(StmtKind::width, 4);
        // Reached for a WIDTH with nothing after it; "WIDTH , 25" is accepted, since its first
        // argument is held as null.
        if (s->args.empty()) fail(peek(), "the number of columns");
        return s;
    }

    // A statement that starts with a name: an assignment when '=' follows the variable,
    // else a call of a SUB without CALL ("greet", "draw_box 1, 2").
    StmtPtr assignment_or_call(const Token& first) {
        // The name is first read as a variable reference, indices and fields included, because
        // only the token after it tells an assignment from a call.
        size_t start = p;
        ExprPtr target = variable_reference();
        if (at(TokenKind::equal)) {
            auto s = new_stmt(StmtKind::assign, first);
            take();
            s->target = std::move(target);
            s->value = expression();
            return s;
        }
        // Not an assignment: the cursor goes back to just after the name and the rest is read as
        // call arguments, so "draw_box (1), 2" gives two arguments, the first in parentheses, and
        // not the element draw_box(1).
        p = start;
        take();
        auto s = new_stmt(StmtKind::call, first);
        s->target = make_expr(ExprKind::name, first.at);
        s->target->text = first.text;
        s->target->suffix = first.suffix;
        // A SUB name has no suffix, so "x$" that is not followed by '=' can only be a broken
        // assignment, and the message asks for the '='.
        if (first.suffix) fail(peek(), "'=' after " + describe_token(first));
        if (at_statement_end()) return s;
        // After a name with no '=' comes either the end of the statement or the first argument;
        // anything else, as in "x + 1", is reported as a missing '='.
        if (!starts_expression()) fail(peek(), "'=' after " + describe_token(first));
        do s->args.push_back(argument());
        while (accept(TokenKind::comma));
        return s;
    }

    // An argument of a call: an expression, where "(x)" asks for a copy.
    ExprPtr argument() {
        // Taken before reading, so that written_in_parentheses can compare where the argument
        // began with where its value stands.
        size_t start = p;
        bool open = at(TokenKind::left_paren);
        ExprPtr e = expression();
        // Only a name, an element or call, or a field can be marked, since only those name a place
        // the callee could write to; "(x)" marks it to be passed as a copy.
        if (open && (e->kind == ExprKind::name || e->kind == ExprKind::call || e->kind == ExprKind::field) &&
            written_in_parentheses(e.get(), start)) {
            e->parenthesized = true;
        }
        return e;
    }

    // True when the argument just read, which began at token `start`, was written wholly
    // in parentheses: "(x)", "( x )", "((a(1).f))". A field stands where its name is, so
    // its record's place is the start of what was written.
    bool written_in_parentheses(const Expr* e, size_t start) const {
        while (e->kind == ExprKind::field && !e->args.empty()) e = e->args[0].get();
        // The token taken last, which must be the closing ')'; "(a) + b" never gets here because a
        // sum is a binary node, and "(x)" passes because x stands after the '(' it began with.
        const Token& last = tokens[p > 0 ? p - 1 : 0];
        return last.kind == TokenKind::right_paren && e->at.offset > tokens[start].at.offset;
    }

    // Used by LET, where the target is required: a missing '=' is an error here, unlike in
    // assignment_or_call.
    StmtPtr assignment(const Token& first) {
        auto s = new_stmt(StmtKind::assign, first);
        s->target = variable_reference();
        if (!at(TokenKind::equal)) fail(peek(), "'=' after " + describe_token(first));
        take();
        s->value = expression();
        return s;
    }

    // MID$(target, start [, length]) = value: the start and the optional length go into args, the
    // string into target and the new text into value.
    StmtPtr mid_assignment() {
        const Token& first = take();
        auto s = new_stmt(StmtKind::mid_assign, first);
        expect(TokenKind::left_paren, "'('");
        s->target = variable_reference();
        expect(TokenKind::comma, "','");
        s->args.push_back(expression());
        if (accept(TokenKind::comma)) s->args.push_back(expression());
        expect(TokenKind::right_paren, "')'");
        expect(TokenKind::equal, "'='");
        s->value = expression();
        return s;
    }

    // A variable or an array element as the target of an assignment, INPUT or READ.
    ExprPtr variable_reference() {
        // The name becomes a call node when a '(' follows, even when empty: "a()" is an element
        // reference with no indices.
        const Token& t = peek();
        if (t.kind != TokenKind::identifier) fail(t, "a variable");
        take();
        auto e = make_expr(ExprKind::name, t.at);
        e->text = t.text;
        e->suffix = t.suffix;
        if (accept(TokenKind::left_paren)) {
            e->kind = ExprKind::call;
            if (!at(TokenKind::right_paren)) {
                do e->args.push_back(expression());
                while (accept(TokenKind::comma));
            }
            expect(TokenKind::right_paren, "')'");
            e = measured(std::move(e));
        }
        return fields_after(std::move(e));
    }

    // A token as written in the source.
    std::string spelling(const Token& t) const {
        // Keyword tokens are named by their spelling here, not by their text, so a TYPE or field
        // name written as a reserved word keeps its case as written.
        return file.text.substr(static_cast<size_t>(t.at.offset), static_cast<size_t>(t.end_offset - t.at.offset));
    }

    // A reserved word spelled only with letters can name a TYPE or a field.
    bool is_name_like(const Token& t) const {
        // Letters only: "Key" and "Point" pass, "LEFT$" does not, and a token of no characters
        // fails too.
        std::string text = spelling(t);
        for (char c : text) {
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
        }
        return !text.empty();
    }

    // A field's name may be a reserved word ("name", "key"): only a field can follow a dot.
    bool at_field_name(size_t ahead) const {
        return at(TokenKind::identifier, ahead) || at(TokenKind::keyword, ahead);
    }

    // ".field" after an array element of records: "points(i).x".
    ExprPtr fields_after(ExprPtr e) {
        // Only after an element or call, as in "a(1).inner.x": the dot is taken, then the name
        // token "inner.x", which is split into a field "inner" of a(1) and a field "x" of that. A
        // plain name with dots stays one name from the scanner.
        while (e->kind == ExprKind::call && at(TokenKind::dot) && at_field_name(1)) {
            take();
            const Token& f = take();
            // The scanner keeps dots in names: ".inner.x" is one name to split.
            std::string rest = f.kind == TokenKind::keyword ? spelling(f) : f.text;
            for (size_t at = 0;;) {
                size_t dot = rest.find('.', at);
                auto field = make_expr(ExprKind::field, f.at);
                field->text = rest.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
                field->args.push_back(std::move(e));
                e = measured(std::move(field));
                if (dot == std::string::npos) break;
                at = dot + 1;
            }
            // The suffix of the field name token goes on the outermost field only, the one the
            // whole reference denotes.
            e->suffix = f.suffix;
        }
        return e;
    }

    // Tokens that can start an expression, used where arguments are optional: NOT, the built-in
    // functions and the runtime's function forms count among keywords.
    bool starts_expression() const {
        const Token& t = peek();
        switch (t.kind) {
        case TokenKind::identifier:
        case TokenKind::number:
        case TokenKind::string:
        case TokenKind::left_paren:
        case TokenKind::minus:
        case TokenKind::plus: return true;
        case TokenKind::keyword:
            return t.keyword == Keyword::not_ || is_function_keyword(t.keyword) || find_function_form(t.keyword);
        default: return false;
        }
    }

    // "#number," after PRINT, WRITE, INPUT or LINE INPUT: the file the statement reads or
    // writes, kept as its first argument. PRINT and WRITE may end after the number.
    void file_number(Stmt& s, bool may_end) {
        // Nothing happens when no '#' follows, so the statement has no file argument and its items
        // start at once. "PRINT #1" may end after the number; INPUT needs the comma.
        if (!accept(TokenKind::hash)) return;
        s.args.push_back(expression());
        if (may_end && at_statement_end()) return;
        expect(TokenKind::comma, "','");
    }

    // PRINT [#number,], or LPRINT (keyword lprint), which prints on the printer page.
    StmtPtr print_statement() {
        // PRINT, LPRINT and WRITE all become StmtKind::print; keyword tells which one it was.
        const Token& first = take();
        auto s = new_stmt(StmtKind::print, first);
        s->keyword = first.keyword;
        // Only PRINT takes "#n,"; for LPRINT a '#' is left to the item loop, which rejects it.
        if (s->keyword == Keyword::print) file_number(*s, true);
        if (s->keyword == Keyword::lprint && at_keyword(Keyword::using_)) {
            fail_at(peek().at, "LPRINT USING is not available in this version of the translator");
        }
        // "PRINT USING fmt; items": the format is kept apart from the items, and the ';' after it
        // is required.
        if (accept_keyword(Keyword::using_)) {
            s->using_format = expression();
            expect(TokenKind::semicolon, "';' after the USING format");
        }
        while (!at_statement_end()) {
            PrintItem item;
            item.at = peek().at;
            // ',' and ';' are items of their own, so a trailing ';' that keeps the cursor on the
            // line is kept as the last item.
            if (accept(TokenKind::comma)) {
                item.kind = PrintItem::comma;
            } else if (accept(TokenKind::semicolon)) {
                item.kind = PrintItem::semicolon;
            } else if ((at_keyword(Keyword::tab) || at_keyword(Keyword::spc)) && at(TokenKind::left_paren, 1)) {
                if (s->using_format) fail_at(peek().at, "TAB and SPC cannot stand in PRINT USING");
                item.kind = at_keyword(Keyword::tab) ? PrintItem::tab : PrintItem::spc;
                take();
                take();
                item.expr = expression();
                expect(TokenKind::right_paren, "')'");
            } else if (starts_expression()) {
                item.expr = expression();
            } else {
                fail(peek(), "an expression, ',' or ';'");
            }
            s->items.push_back(std::move(item));
        }
        return s;
    }

    // With line set, the LINE token is the statement's first and INPUT is taken after it.
    StmtPtr input_statement(bool line) {
        const Token& first = take();
        if (line) take();
        auto s = new_stmt(line ? StmtKind::line_input : StmtKind::input, first);
        file_number(*s, false);
        // "INPUT ;" with no file: flag set. Only then, or with no leading ';', may a prompt string
        // follow.
        if (s->args.empty() && accept(TokenKind::semicolon)) s->flag = true;
        if (s->args.empty() && at(TokenKind::string)) {
            const Token& prompt = take();
            auto e = make_expr(ExprKind::string_literal, prompt.at);
            e->text = prompt.text;
            s->prompt = std::move(e);
            // A ',' after the prompt clears prompt_question; a ';' leaves it as it was, and
            // anything else is an error.
            if (accept(TokenKind::comma)) s->prompt_question = false;
            else if (!accept(TokenKind::semicolon)) fail(peek(), "';' or ',' after the prompt");
        }
        // LINE INPUT reads into one variable; INPUT reads a comma-separated list.
        do s->targets.push_back(variable_reference());
        while (!line && accept(TokenKind::comma));
        return s;
    }

    // WRITE [#number,] [expression [, expression] ...]: a PRINT statement whose items are
    // values separated by commas.
    StmtPtr write_statement() {
        // Each comma between values becomes a comma item, as in PRINT; "WRITE a, b" gives the
        // items a, comma, b.
        auto s = new_stmt(StmtKind::print, take());
        s->keyword = Keyword::write;
        file_number(*s, true);
        if (at_statement_end()) return s;
        for (;;) {
            PrintItem item;
            item.at = peek().at;
            item.expr = expression();
            s->items.push_back(std::move(item));
            if (!at(TokenKind::comma)) break;
            PrintItem comma;
            comma.kind = PrintItem::comma;
            comma.at = take().at;
            s->items.push_back(std::move(comma));
        }
        return s;
    }

    // SWAP a, b: exactly two variable references.
    StmtPtr swap_statement() {
        auto s = new_stmt(StmtKind::swap, take());
        s->targets.push_back(variable_reference());
        expect(TokenKind::comma, "','");
        s->targets.push_back(variable_reference());
        return s;
    }

    StmtPtr data_statement() {
        auto s = new_stmt(StmtKind::data, take());
        // The scanner gives everything after DATA as one data_text token, kept as raw text.
        const Token& items = expect(TokenKind::data_text, "DATA items");
        s->text = items.text;
        return s;
    }

    // READ a, b(i), c$: one or more variable references.
    StmtPtr read_statement() {
        auto s = new_stmt(StmtKind::read, take());
        do s->targets.push_back(variable_reference());
        while (accept(TokenKind::comma));
        return s;
    }

    LabelRef label_ref() {
        const Token& t = peek();
        if (t.kind == TokenKind::number && t.number.type != BasicType::single && t.number.type != BasicType::double_ &&
            t.text.find_first_not_of("0123456789") == std::string::npos) {
            take();
            return {std::to_string(t.number.integer), t.at};
        }
        // A label name has no suffix and is kept in lower case, the same as parse_label keeps it.
        if (t.kind == TokenKind::identifier && !t.suffix) {
            take();
            return {lower(t.text), t.at};
        }
        fail(t, "a line number or label");
    }

    // RESTORE with no target has no labels.
    StmtPtr restore_statement() {
        auto s = new_stmt(StmtKind::restore, take());
        if (!at_statement_end()) s->labels.push_back(label_ref());
        return s;
    }

    StmtPtr jump(StmtKind kind) {
        auto s = new_stmt(kind, take());
        s->labels.push_back(label_ref());
        return s;
    }

    // RETURN may name a line to go back to; with none, labels stays empty.
    StmtPtr return_statement() {
        auto s = new_stmt(StmtKind::return_, take());
        if (!at_statement_end()) s->labels.push_back(label_ref());
        return s;
    }

    StmtPtr on_statement() {
        const Token& first = take();
        // ON ERROR GOTO target; "ON ERROR GOTO 0" takes the 0 and leaves labels empty.
        if (accept_keyword(Keyword::error)) {
            auto s = new_stmt(StmtKind::on_error, first);
            expect_keyword(Keyword::goto_);
            const Token& t = peek();
            if (t.kind == TokenKind::number && t.text == "0") {
                take();
                return s;
            }
            s->labels.push_back(label_ref());
            return s;
        }
        // ON TIMER(n) GOSUB or ON KEY(n) GOSUB: keyword says which event, the parenthesized value
        // goes into args, and GOSUB is the only jump allowed.
        if ((at_keyword(Keyword::timer) || at_keyword(Keyword::key)) && at(TokenKind::left_paren, 1)) {
            auto s = new_stmt(StmtKind::on_event, first);
            s->keyword = take().keyword;
            take();
            s->args.push_back(expression());
            expect(TokenKind::right_paren, "')'");
            expect_keyword(Keyword::gosub);
            s->labels.push_back(label_ref());
            return s;
        }
        // ON value GOTO/GOSUB list: the kind starts as on_goto and becomes on_gosub when GOSUB
        // follows; labels keep the list's order.
        auto s = new_stmt(StmtKind::on_goto, first);
        s->value = expression();
        if (accept_keyword(Keyword::gosub)) s->kind = StmtKind::on_gosub;
        else if (!accept_keyword(Keyword::goto_)) fail(peek(), "GOTO or GOSUB");
        do s->labels.push_back(label_ref());
        while (accept(TokenKind::comma));
        return s;
    }

    // THEN 100 / ELSE 100 stand for GOTO 100.
    bool at_line_number_target() const {
        // An integer or long number written as digits only, such as "100".
        const Token& t = peek();
        return t.kind == TokenKind::number && (t.number.type == BasicType::integer || t.number.type == BasicType::long_) &&
               t.text.find_first_not_of("0123456789") == std::string::npos;
    }

    // The GOTO stands at the number's position and its text ends with the number.
    StmtPtr goto_from_target(const Token& at) {
        auto g = new_stmt(StmtKind::goto_, at);
        g->labels.push_back(label_ref());
        g->text_end = last_end;
        return g;
    }

    // The statements of a THEN or ELSE on the IF's own line.
    void single_line_part(Block& block) {
        // "THEN 100" and "ELSE 100" become a GOTO and nothing else is read.
        if (at_line_number_target()) {
            block.push_back(goto_from_target(peek()));
            return;
        }
        // Raised while the part is read, so that a line end ends every block inside it and ELSE
        // ends each statement. A nested single-line IF stops at the ELSE first, so in "IF a THEN
        // IF b THEN x ELSE y" the ELSE belongs to the inner IF.
        ++single_line;
        for (;;) {
            if (at(TokenKind::end_of_line) || at(TokenKind::end_of_file) || at_keyword(Keyword::else_)) break;
            if (accept(TokenKind::colon)) continue;
            statement_into(block);
        }
        --single_line;
    }

    StmtPtr if_statement() {
        const Token& first = take();
        auto s = new_stmt(StmtKind::if_, first);
        Branch branch;
        branch.at = first.at;
        branch.line = first.at.line;
        branch.condition = expression();
        // "IF c GOTO 10 [ELSE ...]" is held as a single-line IF whose THEN part is that one GOTO.
        if (accept_keyword(Keyword::goto_)) {
            // IF condition GOTO target [ELSE ...]
            s->flag = true;
            auto g = new_stmt(StmtKind::goto_, peek());
            g->labels.push_back(label_ref());
            g->text_end = last_end;
            branch.body.push_back(std::move(g));
            s->branches.push_back(std::move(branch));
            single_line_else(*s);
            return s;
        }
        expect_keyword(Keyword::then);
        // For an IF the statement's text ends after THEN; its body is not part of it.
        s->text_end = last_end;
        // Anything after THEN on the same line makes the IF single-line.
        if (!at(TokenKind::end_of_line) && !at(TokenKind::end_of_file)) {
            // Single-line IF.
            s->flag = true;
            single_line_part(branch.body);
            s->branches.push_back(std::move(branch));
            single_line_else(*s);
            return s;
        }
        // A block IF needs the rest of its own line, but a single-line IF ends at that line end.
        if (single_line > 0) fail_at(first.at, "a block IF cannot start inside a single-line IF");
        // Block IF.
        bool closed = parse_block(branch.body, &Parser::stop_if_part);
        s->branches.push_back(std::move(branch));
        // Each ELSEIF is read only while the previous part ended at its stop; an unclosed part
        // means the file ended and no more parts can follow.
        while (closed && at_keyword(Keyword::elseif)) {
            const Token& e = take();
            Branch b;
            b.at = e.at;
            b.line = e.at.line;
            b.condition = expression();
            expect_keyword(Keyword::then);
            closed = parse_block(b.body, &Parser::stop_if_part);
            s->branches.push_back(std::move(b));
        }
        if (closed && accept_keyword(Keyword::else_)) {
            s->has_else = true;
            closed = parse_block(s->else_body, &Parser::stop_if_part);
            // After ELSE only END IF may close the block: another ELSE or an ELSEIF is reported,
            // the rest of its line skipped, and the statements after it join the ELSE part.
            while (closed && !at_keyword(Keyword::end)) {
                diagnostics.error(peek().at, "expected END IF, found " + describe_token(peek()));
                while (!at(TokenKind::end_of_line) && !at(TokenKind::end_of_file)) take();
                closed = parse_block(s->else_body, &Parser::stop_if_part);
            }
        }
        // Returned without taking anything, so the end of file is still next.
        if (!closed) {
            // Reported, and kept, so that the checks still see what the block holds.
            diagnostics.error(first.at, "block IF without END IF");
            return s;
        }
        // The stop left END and IF unread; both are taken here.
        take();
        take();
        return s;
    }

    // Also used after "IF c GOTO" and a single-line THEN part; without ELSE nothing is taken and
    // has_else stays false.
    void single_line_else(Stmt& s) {
        if (!accept_keyword(Keyword::else_)) return;
        s.has_else = true;
        single_line_part(s.else_body);
    }

    StmtPtr for_statement() {
        const Token& first = take();
        auto s = new_stmt(StmtKind::for_, first);
        const Token& v = peek();
        if (v.kind != TokenKind::identifier) fail(v, "the loop variable");
        take();
        // The loop variable is a plain name: "FOR a(1) = ..." fails on the '('.
        s->target = make_expr(ExprKind::name, v.at);
        s->target->text = v.text;
        s->target->suffix = v.suffix;
        expect(TokenKind::equal, "'='");
        s->value = expression();
        expect_keyword(Keyword::to);
        s->limit = expression();
        if (accept_keyword(Keyword::step)) s->step = expression();
        // The statement's text ends with its header, after any STEP.
        s->text_end = last_end;
        if (!at_statement_end()) fail(peek(), "end of statement");
        // A false result means the file ended before a NEXT.
        if (!parse_block(s->body, &Parser::stop_next)) {
            diagnostics.error(first.at, "FOR without NEXT");
            return s;
        }
        // This loop's NEXT: the next variable owed, or the NEXT keyword here.
        if (pending_next.empty()) {
            // n is the NEXT keyword: with no owed names the block stopped at one.
            const Token& n = take();
            pending_next_line = n.at.line;
            pending_next_at = n.at;
            if (!at_statement_end()) {
                do pending_next.push_back(variable_reference());
                while (accept(TokenKind::comma));
                // "NEXT j, i" is read as [j, i] and reversed to [i, j], so the innermost loop pops
                // j from the back and the loop around it then finds i.
                std::reverse(pending_next.begin(), pending_next.end());
            } else {
                // A bare NEXT owes one unnamed end, so only this loop is closed.
                pending_next.push_back(nullptr);
            }
        }
        s->next_line = pending_next_line;
        s->next_at = pending_next_at;
        // The loop keeps the name it was closed with, if any; checking that it matches the loop
        // variable is left to later stages.
        ExprPtr named = std::move(pending_next.back());
        pending_next.pop_back();
        if (named) {
            s->targets.push_back(std::move(named));
        }
        return s;
    }

    // WHILE condition, a body up to WEND, and WEND's position as the loop's end.
    StmtPtr while_statement() {
        const Token& first = take();
        auto s = new_stmt(StmtKind::while_, first);
        s->value = expression();
        s->text_end = last_end;
        if (!at_statement_end()) fail(peek(), "end of statement");
        if (!parse_block(s->body, &Parser::stop_wend)) {
            diagnostics.error(first.at, "WHILE without WEND");
            return s;
        }
        const Token& w = take();
        s->next_line = w.at.line;
        s->next_at = w.at;
        return s;
    }

    StmtPtr do_statement() {
        const Token& first = take();
        auto s = new_stmt(StmtKind::do_, first);
        // flag marks a condition at the top, until tells UNTIL from WHILE. With a value and flag
        // false the condition is at the bottom, and with no value the loop has none.
        if (at_keyword(Keyword::while_) || at_keyword(Keyword::until)) {
            s->flag = true;
            s->until = take().keyword == Keyword::until;
            s->value = expression();
        }
        s->text_end = last_end;
        if (!at_statement_end()) fail(peek(), "end of statement");
        if (!parse_block(s->body, &Parser::stop_loop)) {
            diagnostics.error(first.at, "DO without LOOP");
            return s;
        }
        const Token& l = take();
        s->next_line = l.at.line;
        s->next_at = l.at;
        if (at_keyword(Keyword::while_) || at_keyword(Keyword::until)) {
            const Token& w = peek();
            // One condition per loop: a bottom condition after a top one is an error.
            if (s->flag) fail_at(w.at, "a DO loop has its condition at the top or at the bottom, not both");
            s->until = take().keyword == Keyword::until;
            s->value = expression();
        }
        return s;
    }

    StmtPtr exit_statement() {
        const Token& first = take();
        // The word after EXIT picks the kind; a missing or other word is an error before new_stmt
        // runs, so kind is always set when used.
        StmtKind kind;
        if (at_keyword(Keyword::for_)) kind = StmtKind::exit_for;
        else if (at_keyword(Keyword::do_)) kind = StmtKind::exit_do;
        else if (at_keyword(Keyword::def)) kind = StmtKind::exit_def;
        else if (at_keyword(Keyword::sub)) kind = StmtKind::exit_sub;
        else if (at_keyword(Keyword::function)) kind = StmtKind::exit_function;
        else fail(peek(), "FOR, DO, DEF, SUB or FUNCTION after EXIT");
        take();
        // new_stmt is called after both words were taken, so last_end marks the end of the second
        // word.
        return new_stmt(kind, first);
    }

    StmtPtr select_statement() {
        const Token& first = take();
        auto s = new_stmt(StmtKind::select, first);
        // SELECT must be followed by CASE and the tested expression.
        expect_keyword(Keyword::case_);
        s->value = expression();
        s->text_end = last_end;
        if (!at_statement_end()) fail(peek(), "end of statement");
        // Only blank lines and comments may stand before the first CASE.
        while (at(TokenKind::end_of_line) || at(TokenKind::colon)) take();
        // Blank lines and colons are skipped; then a CASE or END SELECT must follow, so "SELECT
        // CASE x" with a statement before its first CASE is an error. END SELECT at once gives a
        // SELECT with no cases.
        if (!at_keyword(Keyword::case_) && !(at_keyword(Keyword::end) && at_keyword(Keyword::select, 1))) {
            fail(peek(), "CASE");
        }
        while (at_keyword(Keyword::case_)) {
            const Token& c = take();
            CaseBlock block;
            block.at = c.at;
            block.line = c.at.line;
            if (accept_keyword(Keyword::else_)) {
                block.is_else = true;
            } else {
                // CASE 1 TO 3, 7, IS > 9: each comma-separated test becomes a CaseTest.
                do block.tests.push_back(case_test());
                while (accept(TokenKind::comma));
            }
            bool closed = parse_block(block.body, &Parser::stop_case);
            bool was_else = block.is_else;
            s->cases.push_back(std::move(block));
            // The file ended inside this CASE: reported once at the SELECT, and the statement
            // keeps the cases read so far.
            if (!closed) {
                diagnostics.error(first.at, "SELECT CASE without END SELECT");
                return s;
            }
            // CASE ELSE must be the last case.
            if (was_else && at_keyword(Keyword::case_)) fail_at(peek().at, "CASE after CASE ELSE");
        }
        // The loop ends only at END SELECT, whose two words are taken here.
        take();
        take();
        return s;
    }

    CaseTest case_test() {
        CaseTest t;
        // "IS > 5": the relation token after IS becomes the test's relation and one expression
        // follows.
        if (accept_keyword(Keyword::is)) {
            t.kind = CaseTest::is;
            switch (peek().kind) {
            case TokenKind::equal: t.relation = Operator::equal; break;
            case TokenKind::not_equal: t.relation = Operator::not_equal; break;
            case TokenKind::less: t.relation = Operator::less; break;
            case TokenKind::greater: t.relation = Operator::greater; break;
            case TokenKind::less_equal: t.relation = Operator::less_equal; break;
            case TokenKind::greater_equal: t.relation = Operator::greater_equal; break;
            default: fail(peek(), "a relation after IS");
            }
            take();
            t.first = expression();
            return t;
        }
        // A plain value, or "low TO high", which makes it a range test with last set.
        t.first = expression();
        if (accept_keyword(Keyword::to)) {
            t.kind = CaseTest::range;
            t.last = expression();
        }
        return t;
    }

    // END followed by one of these words reaches here only when no open block stopped on it, so it
    // closes nothing; a plain END, or END followed by anything else, is the END statement.
    StmtPtr end_statement() {
        const Token& first = take();
        if (at_keyword(Keyword::if_)) fail_at(first.at, "END IF without block IF");
        if (at_keyword(Keyword::select)) fail_at(first.at, "END SELECT without SELECT CASE");
        if (at_keyword(Keyword::def)) fail_at(first.at, "END DEF without DEF FN");
        if (at_keyword(Keyword::sub)) fail_at(first.at, "END SUB without SUB");
        if (at_keyword(Keyword::function)) fail_at(first.at, "END FUNCTION without FUNCTION");
        if (at_keyword(Keyword::type)) fail_at(first.at, "END TYPE without TYPE");
        return new_stmt(StmtKind::end, first);
    }

    // A record name is an unsuffixed name, or a letters-only reserved word that is no type; its
    // spelling goes into record_name and the type is record. fixed_length is written only for
    // STRING * n.
    BasicType as_type(int32_t& fixed_length, std::string& record_name) {
        const Token& t = peek();
        // A TYPE's name may be a reserved word that is no type ("Point", "Key").
        if ((t.kind == TokenKind::identifier && !t.suffix) || (t.kind == TokenKind::keyword && !is_type_keyword(t.keyword) &&
                                                               is_name_like(t))) {
            take();
            record_name = t.kind == TokenKind::keyword ? spelling(t) : t.text;
            return BasicType::record;
        }
        if (t.kind != TokenKind::keyword || !is_type_keyword(t.keyword)) fail(t, "a type name after AS");
        take();
        switch (t.keyword) {
        case Keyword::integer: return BasicType::integer;
        case Keyword::long_: return BasicType::long_;
        case Keyword::single: return BasicType::single;
        case Keyword::double_: return BasicType::double_;
        case Keyword::tiny: return BasicType::tiny;
        case Keyword::huge: return BasicType::huge;
        case Keyword::precise: return BasicType::precise;
        case Keyword::string:
            if (accept(TokenKind::star)) {
                const Token& n = peek();
                // The length must be a number whose type is long_ or one before it in BasicType's
                // order, from 1 to 32767: "STRING * 10" gives fixed_length 10, "STRING * 0" is an
                // error.
                if (n.kind != TokenKind::number || n.number.type > BasicType::long_ || n.number.integer < 1 ||
                    n.number.integer > 32767) {
                    fail(n, "a length from 1 to 32767");
                }
                take();
                fixed_length = static_cast<int32_t>(n.number.integer);
            }
            return BasicType::string;
        // NATURAL must be followed by TINY, INTEGER, LONG or HUGE: "NATURAL LONG" gives
        // natural_long, "NATURAL SINGLE" is an error.
        case Keyword::natural: {
            const Token& w = peek();
            if (w.kind == TokenKind::keyword) {
                switch (w.keyword) {
                case Keyword::tiny: take(); return BasicType::natural_tiny;
                case Keyword::integer: take(); return BasicType::natural_integer;
                case Keyword::long_: take(); return BasicType::natural_long;
                case Keyword::huge: take(); return BasicType::natural_huge;
                default: break;
                }
            }
            fail(w, "TINY, INTEGER, LONG or HUGE after NATURAL");
        }
        default: break;
        }
        fail(t, "a type name");
    }

    // DIM [SHARED] name [(bounds)] [AS type], ...; SHARED sets flag for the whole statement.
    StmtPtr dim_statement(StmtKind kind) {
        auto s = new_stmt(kind, take());
        if (accept_keyword(Keyword::shared)) s->flag = true;
        do {
            const Token& n = peek();
            if (n.kind != TokenKind::identifier) fail(n, "a variable name");
            take();
            Declaration d;
            d.name = n.text;
            d.suffix = n.suffix;
            d.at = n.at;
            if (accept(TokenKind::left_paren)) {
                d.is_array = true;
                if (!at(TokenKind::right_paren)) {
                    do {
                        ExprPtr first = expression();
                        // "a(10)" gives the bound pair (null, 10), with no lower bound written;
                        // "a(1 TO 10)" gives (1, 10).
                        if (accept_keyword(Keyword::to)) d.bounds.emplace_back(std::move(first), expression());
                        else d.bounds.emplace_back(nullptr, std::move(first));
                    } while (accept(TokenKind::comma));
                }
                expect(TokenKind::right_paren, "')'");
                // "DIM a()" declares an array with no bounds; REDIM must give them.
                if (d.bounds.empty() && kind == StmtKind::redim) fail(peek(), "the bounds of the array");
            }
            if (accept_keyword(Keyword::as)) {
                // The suffix already types the name, so "DIM a$ AS STRING" is an error.
                if (d.suffix) fail_at(n.at, "a name with a type suffix cannot have an AS clause");
                d.as_type = as_type(d.fixed_length, d.record_name);
            }
            s->declarations.push_back(std::move(d));
        } while (accept(TokenKind::comma));
        return s;
    }

    // ERASE a, b(): each name becomes an array reference without indices; empty parentheses are
    // allowed and dropped.
    StmtPtr erase_statement() {
        auto s = new_stmt(StmtKind::erase, take());
        do {
            const Token& n = peek();
            if (n.kind != TokenKind::identifier) fail(n, "an array name");
            take();
            auto e = make_expr(ExprKind::call, n.at);
            e->text = n.text;
            e->suffix = n.suffix;
            if (accept(TokenKind::left_paren)) expect(TokenKind::right_paren, "')'");
            s->targets.push_back(std::move(e));
        } while (accept(TokenKind::comma));
        return s;
    }

    // The base is one number written as the single character 0 or 1, kept as a number expression
    // in args.
    StmtPtr option_statement() {
        auto s = new_stmt(StmtKind::option_base, take());
        expect_keyword(Keyword::base);
        const Token& n = peek();
        if (n.kind != TokenKind::number || n.text.size() != 1 || (n.text[0] != '0' && n.text[0] != '1')) {
            fail(n, "0 or 1 after OPTION BASE");
        }
        take();
        s->args.push_back(make_expr(ExprKind::number, n.at));
        s->args.back()->number = n.number;
        return s;
    }

    // "DEFINT A-C, X" gives the letter ranges (A, C) and (X, X); letters are compared after
    // letter() raised them to upper case.
    StmtPtr deftype_statement() {
        const Token& first = take();
        auto s = new_stmt(StmtKind::deftype, first);
        s->keyword = first.keyword;
        do {
            char from = letter();
            char to = from;
            if (accept(TokenKind::minus)) to = letter();
            if (to < from) fail_at(first.at, "the letter range goes backwards");
            s->letters.emplace_back(from, to);
        } while (accept(TokenKind::comma));
        return s;
    }

    // A single-character name with no suffix; a lower-case letter is raised to upper case by
    // subtracting 32.
    char letter() {
        const Token& t = peek();
        if (t.kind != TokenKind::identifier || t.text.size() != 1 || t.suffix) fail(t, "a letter");
        take();
        char c = t.text[0];
        return static_cast<char>(c >= 'a' ? c - 32 : c);
    }

    // CONST a = 1, b = 2: each name with its value expression as one declaration.
    StmtPtr const_statement() {
        auto s = new_stmt(StmtKind::const_, take());
        do {
            const Token& n = peek();
            if (n.kind != TokenKind::identifier) fail(n, "a constant name");
            take();
            Declaration d;
            d.name = n.text;
            d.suffix = n.suffix;
            d.at = n.at;
            expect(TokenKind::equal, "'='");
            d.value = expression();
            s->declarations.push_back(std::move(d));
        } while (accept(TokenKind::comma));
        return s;
    }

    StmtPtr def_statement() {
        const Token& first = take();
        auto s = new_stmt(StmtKind::def_fn, first);
        const Token& n = peek();
        // The name must have at least three characters and start with "fn" in any case: "FNA"
        // passes, "FN" alone fails.
        if (n.kind != TokenKind::identifier || n.text.size() < 3 || lower(n.text.substr(0, 2)) != "fn") {
            fail(n, "a function name beginning with FN");
        }
        take();
        s->target = make_expr(ExprKind::name, n.at);
        s->target->text = n.text;
        s->target->suffix = n.suffix;
        if (accept(TokenKind::left_paren)) {
            if (!at(TokenKind::right_paren)) {
                do {
                    const Token& a = peek();
                    if (a.kind != TokenKind::identifier) fail(a, "a parameter name");
                    take();
                    Declaration d;
                    d.name = a.text;
                    d.suffix = a.suffix;
                    d.at = a.at;
                    if (accept_keyword(Keyword::as)) {
                        if (d.suffix) fail_at(a.at, "a name with a type suffix cannot have an AS clause");
                        d.as_type = as_type(d.fixed_length, d.record_name);
                    }
                    s->parameters.push_back(std::move(d));
                } while (accept(TokenKind::comma));
            }
            expect(TokenKind::right_paren, "')'");
        }
        // "DEF FNa(x) = expr" is the single-line form, with no body and flag false.
        if (accept(TokenKind::equal)) {
            s->value = expression();
            return s;
        }
        s->text_end = last_end;
        // A block DEF FN needs its following lines, which a single-line IF's part does not reach.
        if (single_line > 0) fail_at(first.at, "a block DEF FN cannot start inside a single-line IF");
        if (!at_statement_end()) fail(peek(), "'=' or end of statement");
        // flag marks the block form whose body runs up to END DEF.
        s->flag = true;
        if (!parse_block(s->body, &Parser::stop_end_def)) {
            diagnostics.error(first.at, "DEF FN without END DEF");
            return s;
        }
        take();
        take();
        return s;
    }

    // ------------------------------------------------------------------ procedures

    // ( [BYVAL] name[suffix][()] [AS type], ... )
    void parameter_list(std::vector<Declaration>& out) {
        // With no '(' the list is empty, and "()" gives an empty list too.
        if (!accept(TokenKind::left_paren)) return;
        if (accept(TokenKind::right_paren)) return;
        do {
            Declaration d;
            if (accept_keyword(Keyword::byval)) d.by_value = true;
            const Token& n = peek();
            if (n.kind != TokenKind::identifier) fail(n, "a parameter name");
            take();
            d.name = n.text;
            d.suffix = n.suffix;
            d.at = n.at;
            // "a()" declares an array parameter, passed whole; it cannot be BYVAL.
            if (accept(TokenKind::left_paren)) {
                expect(TokenKind::right_paren, "')' of an array parameter");
                d.array_parameter = true;
                d.is_array = true;
                if (d.by_value) fail_at(n.at, "an array parameter cannot be BYVAL");
            }
            if (accept_keyword(Keyword::as)) {
                if (d.suffix) fail_at(n.at, "a name with a type suffix cannot have an AS clause");
                d.as_type = as_type(d.fixed_length, d.record_name);
            }
            out.push_back(std::move(d));
        } while (accept(TokenKind::comma));
        expect(TokenKind::right_paren, "')'");
    }

    // The header of a SUB or FUNCTION after its keyword: name, parameters, AS, STATIC.
    void procedure_header(Stmt& s, bool function) {
        // Shared by SUB, FUNCTION and DECLARE, so a declaration and its procedure are read by the
        // same rules.
        const Token& n = peek();
        if (n.kind != TokenKind::identifier) fail(n, function ? "a FUNCTION name" : "a SUB name");
        take();
        if (!function && n.suffix) fail_at(n.at, "a SUB name has no type suffix");
        s.target = make_expr(ExprKind::name, n.at);
        s.target->text = n.text;
        s.target->suffix = n.suffix;
        parameter_list(s.parameters);
        if (function && accept_keyword(Keyword::as)) {
            if (n.suffix) fail_at(n.at, "a name with a type suffix cannot have an AS clause");
            int32_t fixed = 0;
            s.as_type = as_type(fixed, s.record_name);
            // A fixed-length string type is read, then rejected, for a function's result.
            if (fixed) fail_at(n.at, "a FUNCTION cannot return a fixed-length string");
        }
        // STATIC after the header sets flag.
        if (accept_keyword(Keyword::static_)) s.flag = true;
    }

    StmtPtr procedure_statement() {
        const Token& first = take();
        bool function = first.keyword == Keyword::function;
        auto s = new_stmt(function ? StmtKind::function_def : StmtKind::sub_def, first);
        // depth > 1 means the statement stands in some block's body, and single_line > 0 means it
        // stands in a single-line IF's part; either way the procedure cannot stand there.
        if (depth > 1 || single_line > 0) {
            fail_at(first.at, std::string(function ? "FUNCTION" : "SUB") + " cannot stand inside another block");
        }
        procedure_header(*s, function);
        s->text_end = last_end;
        if (!at_statement_end()) fail(peek(), "end of statement");
        if (!parse_block(s->body, function ? &Parser::stop_end_function : &Parser::stop_end_sub)) {
            diagnostics.error(first.at, function ? "FUNCTION without END FUNCTION" : "SUB without END SUB");
            return s;
        }
        // END's position marks where the procedure ends; the SUB or FUNCTION word after it is
        // taken next.
        const Token& end = take();
        s->next_line = end.at.line;
        s->next_at = end.at;
        take();
        return s;
    }

    StmtPtr declare_statement() {
        const Token& first = take();
        auto s = new_stmt(StmtKind::declare, first);
        if (!at_keyword(Keyword::sub) && !at_keyword(Keyword::function)) fail(peek(), "SUB or FUNCTION after DECLARE");
        // keyword keeps which of SUB or FUNCTION was declared; the header is read, and there is no
        // body.
        bool function = take().keyword == Keyword::function;
        s->keyword = function ? Keyword::function : Keyword::sub;
        procedure_header(*s, function);
        return s;
    }

    // CALL name [(args)]: the arguments need parentheses here, unlike a call without CALL, and
    // each may be "(x)" to pass a copy.
    StmtPtr call_statement() {
        const Token& first = take();
        auto s = new_stmt(StmtKind::call, first);
        const Token& n = peek();
        if (n.kind != TokenKind::identifier || n.suffix) fail(n, "a SUB name");
        take();
        s->target = make_expr(ExprKind::name, n.at);
        s->target->text = n.text;
        if (accept(TokenKind::left_paren)) {
            if (!at(TokenKind::right_paren)) {
                do s->args.push_back(argument());
                while (accept(TokenKind::comma));
            }
            expect(TokenKind::right_paren, "')'");
        }
        return s;
    }

    // SHARED a, b(), c AS type / STATIC ... inside a procedure.
    StmtPtr shared_statement(StmtKind kind) {
        // Each name may be followed by "()" to name an array, and by AS type when it has no
        // suffix.
        auto s = new_stmt(kind, take());
        do {
            const Token& n = peek();
            if (n.kind != TokenKind::identifier) fail(n, "a variable name");
            take();
            Declaration d;
            d.name = n.text;
            d.suffix = n.suffix;
            d.at = n.at;
            if (accept(TokenKind::left_paren)) {
                expect(TokenKind::right_paren, "')'");
                d.is_array = true;
            }
            if (accept_keyword(Keyword::as)) {
                if (d.suffix) fail_at(n.at, "a name with a type suffix cannot have an AS clause");
                d.as_type = as_type(d.fixed_length, d.record_name);
            }
            s->declarations.push_back(std::move(d));
        } while (accept(TokenKind::comma));
        return s;
    }

    // COMMON SHARED: in a program of one module, the same as DIM SHARED.
    StmtPtr common_statement() {
        // The COMMON token is taken here and SHARED is left for dim_statement to accept; then the
        // statement's start is moved back to COMMON so its text includes it.
        const Token& first = take();
        if (!at_keyword(Keyword::shared)) fail(peek(), "SHARED after COMMON");
        StmtPtr s = dim_statement(StmtKind::dim);
        s->at = first.at;
        s->text_begin = first.at.offset;
        s->flag = true;
        return s;
    }

    StmtPtr type_statement() {
        const Token& first = take();
        auto s = new_stmt(StmtKind::type_def, first);
        // A TYPE may stand only among the top-level statements.
        if (depth > 1 || single_line > 0) fail_at(first.at, "TYPE cannot stand inside a block");
        const Token& n = peek();
        bool named = (n.kind == TokenKind::identifier && !n.suffix) || (n.kind == TokenKind::keyword && is_name_like(n));
        if (!named) fail(n, "the name of the TYPE");
        take();
        s->text = n.kind == TokenKind::keyword ? spelling(n) : n.text;
        s->text_end = last_end;
        for (;;) {
            while (at(TokenKind::end_of_line) || at(TokenKind::colon)) take();
            if (at(TokenKind::end_of_file)) {
                diagnostics.error(first.at, "TYPE without END TYPE");
                return s;
            }
            if (at_keyword(Keyword::end) && at_keyword(Keyword::type, 1)) {
                take();
                take();
                return s;
            }
            const Token& f = peek();
            // Field names may be reserved words ("name", "key"), so any keyword is accepted here.
            if (f.kind != TokenKind::identifier && f.kind != TokenKind::keyword) {
                diagnostics.error(f.at, "expected a field name or END TYPE, found " + describe_token(f));
                while (!at(TokenKind::end_of_line) && !at(TokenKind::end_of_file)) take();
                continue;
            }
            take();
            Declaration d;
            d.name = f.kind == TokenKind::keyword ? spelling(f) : f.text;
            d.suffix = f.suffix;
            d.at = f.at;
            // Each field line recovers by itself: a bad field is reported, the rest of its line
            // skipped, and reading goes on with the next field, so one error does not end the
            // TYPE.
            try {
                if (d.suffix) fail_at(f.at, "a field is typed by its AS clause, without a suffix");
                expect_keyword(Keyword::as);
                d.as_type = as_type(d.fixed_length, d.record_name);
                // One field per statement: after the type only a line end or ':' may follow.
                if (!at(TokenKind::end_of_line) && !at(TokenKind::colon)) fail(peek(), "end of the field");
                s->declarations.push_back(std::move(d));
            } catch (const SyntaxError&) {
                while (!at(TokenKind::end_of_line) && !at(TokenKind::end_of_file)) take();
            }
        }
    }

    // ------------------------------------------------------------------ traps

    StmtPtr resume_statement() {
        // RESUME, RESUME NEXT (keyword next), RESUME 0 (no label) or RESUME label.
        auto s = new_stmt(StmtKind::resume, take());
        if (accept_keyword(Keyword::next)) {
            s->keyword = Keyword::next;
        } else if (!at_statement_end()) {
            const Token& t = peek();
            if (t.kind == TokenKind::number && t.text == "0") take();
            else s->labels.push_back(label_ref());
        }
        return s;
    }

    // ON, OFF or STOP after an event is kept in the statement's text, in upper case.
    StmtPtr event_state(StmtPtr s) {
        if (accept_keyword(Keyword::on)) s->text = "ON";
        else if (accept_keyword(Keyword::off)) s->text = "OFF";
        else if (accept_keyword(Keyword::stop)) s->text = "STOP";
        else fail(peek(), "ON, OFF or STOP");
        return s;
    }

    // TIMER ON, TIMER OFF, TIMER STOP.
    StmtPtr timer_switch() {
        // TIMER at the start of a statement can only switch the timer event; the TIMER function is
        // read in expressions.
        auto s = new_stmt(StmtKind::event_switch, take());
        s->keyword = Keyword::timer;
        return event_state(std::move(s));
    }

    // KEY(n) ON|OFF|STOP, or KEY n, text.
    StmtPtr key_statement() {
        // KEY(n) followed by ON, OFF or STOP switches one key's event; the key number goes into
        // args.
        const Token& first = take();
        if (accept(TokenKind::left_paren)) {
            auto s = new_stmt(StmtKind::event_switch, first);
            s->keyword = Keyword::key;
            s->args.push_back(expression());
            expect(TokenKind::right_paren, "')'");
            return event_state(std::move(s));
        }
        // The line of function-key labels is not part of this runtime's screen.
        if (at_keyword(Keyword::on) || at_keyword(Keyword::off) ||
            (at(TokenKind::identifier) && !peek().suffix && upper(peek().text) == "LIST" &&
             (at(TokenKind::colon, 1) || at(TokenKind::end_of_line, 1) || at(TokenKind::end_of_file, 1)))) {
            // LIST counts only as a plain name standing last in its statement, so "KEY list, x"
            // still reads list as an expression.
            fail_at(first.at, "KEY ON, KEY OFF and KEY LIST are not available: the screen has no line of function-key labels");
        }
        // KEY n, text: the key number and the text expression go into args, in that order.
        auto s = new_stmt(StmtKind::key_text, first);
        s->args.push_back(expression());
        expect(TokenKind::comma, "','");
        s->args.push_back(expression());
        return s;
    }

    // ------------------------------------------------------------------ expressions

    ExprPtr binary(Operator op, ExprPtr left, ExprPtr right, SourcePosition at) {
        // The node's position is the operator's, and measured fails when the tree grows past
        // nesting_limit.
        auto e = make_expr(ExprKind::binary, at);
        e->op = op;
        e->args.push_back(std::move(left));
        e->args.push_back(std::move(right));
        return measured(std::move(e));
    }

    // Precedence, from loosest to tightest: IMP, EQV, XOR, OR, AND, NOT, relations, + and -, MOD,
    // \, * and /, unary - and +, ^. So "a + b MOD c" is a + (b MOD c), and "1 < 2 = x" is (1 < 2)
    // = x.
    ExprPtr expression() {
        Level level(*this, expression_depth, "expression too complex");
        return imp_level();
    }

    // A left-associative level of operators written as a reserved word: each operand is
    // the next level's.
    ExprPtr word_level(Keyword word, Operator op, ExprPtr (Parser::*next)()) {
        // Each further operator folds into the left operand, so "a OR b OR c" is (a OR b) OR c.
        ExprPtr left = (this->*next)();
        while (at_keyword(word)) {
            SourcePosition at = take().at;
            left = binary(op, std::move(left), (this->*next)(), at);
        }
        return left;
    }

    // Each level reads its operands from the next, tighter one, down to not_level.
    ExprPtr imp_level() { return word_level(Keyword::imp, Operator::imp, &Parser::eqv_level); }
    ExprPtr eqv_level() { return word_level(Keyword::eqv, Operator::eqv, &Parser::xor_level); }
    ExprPtr xor_level() { return word_level(Keyword::xor_, Operator::xor_, &Parser::or_level); }
    ExprPtr or_level() { return word_level(Keyword::or_, Operator::or_, &Parser::and_level); }
    ExprPtr and_level() { return word_level(Keyword::and_, Operator::and_, &Parser::not_level); }
    // NOT takes a whole relation as its operand, so "NOT a = b" is NOT (a = b); "NOT NOT x"
    // recurses with one Level per NOT.
    ExprPtr not_level() {
        if (at_keyword(Keyword::not_)) {
            Level level(*this, expression_depth, "expression too complex");
            SourcePosition at = take().at;
            auto e = make_expr(ExprKind::unary, at);
            e->op = Operator::not_;
            e->args.push_back(not_level());
            return measured(std::move(e));
        }
        return relation_level();
    }
    // Relations fold left like the word levels; each operand is a sum.
    ExprPtr relation_level() {
        ExprPtr left = additive_level();
        for (;;) {
            Operator op;
            switch (peek().kind) {
            case TokenKind::equal: op = Operator::equal; break;
            case TokenKind::not_equal: op = Operator::not_equal; break;
            case TokenKind::less: op = Operator::less; break;
            case TokenKind::greater: op = Operator::greater; break;
            case TokenKind::less_equal: op = Operator::less_equal; break;
            case TokenKind::greater_equal: op = Operator::greater_equal; break;
            default: return left;
            }
            SourcePosition at = take().at;
            left = binary(op, std::move(left), additive_level(), at);
        }
    }
    // Operands are MOD-level expressions: "a - b MOD c" is a - (b MOD c).
    ExprPtr additive_level() {
        ExprPtr left = modulo_level();
        while (at(TokenKind::plus) || at(TokenKind::minus)) {
            const Token& t = take();
            left = binary(t.kind == TokenKind::plus ? Operator::add : Operator::subtract, std::move(left),
                          modulo_level(), t.at);
        }
        return left;
    }
    ExprPtr modulo_level() { return word_level(Keyword::mod, Operator::modulo, &Parser::int_divide_level); }
    ExprPtr int_divide_level() {
        ExprPtr left = multiply_level();
        while (at(TokenKind::backslash)) {
            SourcePosition at = take().at;
            left = binary(Operator::int_divide, std::move(left), multiply_level(), at);
        }
        return left;
    }
    ExprPtr multiply_level() {
        ExprPtr left = unary_level();
        while (at(TokenKind::star) || at(TokenKind::slash)) {
            const Token& t = take();
            left = binary(t.kind == TokenKind::star ? Operator::multiply : Operator::divide, std::move(left),
                          unary_level(), t.at);
        }
        return left;
    }
    // Unary minus binds less tightly than ^: -2 ^ 2 is -4.
    ExprPtr unary_level() {
        // NOT where an operand stands ("1 + NOT x") takes the operand that follows.
        if (at_keyword(Keyword::not_)) return not_level();
        // The operand is read by unary_level itself, so "--x" is two negations and "-2 ^ 2"
        // negates 2 ^ 2.
        if (at(TokenKind::minus)) {
            Level level(*this, expression_depth, "expression too complex");
            SourcePosition at = take().at;
            auto e = make_expr(ExprKind::unary, at);
            e->op = Operator::negate;
            e->args.push_back(unary_level());
            return measured(std::move(e));
        }
        // Unary plus makes no node: "+x" is just x.
        if (at(TokenKind::plus)) {
            Level level(*this, expression_depth, "expression too complex");
            take();
            return unary_level();
        }
        return power_level();
    }
    // Powers fold to the left: "2 ^ 3 ^ 2" is (2 ^ 3) ^ 2, which is 64.
    ExprPtr power_level() {
        ExprPtr left = primary();
        while (at(TokenKind::caret)) {
            SourcePosition at = take().at;
            left = binary(Operator::power, std::move(left), power_operand(), at);
        }
        return left;
    }
    // The exponent may carry its own sign: 2 ^ -1.
    ExprPtr power_operand() {
        // A sign may stand right after '^' ("2 ^ -1"); it applies to the next primary only, so "2
        // ^ -3 ^ 2" is (2 ^ -3) ^ 2.
        if (at(TokenKind::minus)) {
            Level level(*this, expression_depth, "expression too complex");
            SourcePosition at = take().at;
            auto e = make_expr(ExprKind::unary, at);
            e->op = Operator::negate;
            e->args.push_back(power_operand());
            return measured(std::move(e));
        }
        if (at(TokenKind::plus)) {
            Level level(*this, expression_depth, "expression too complex");
            take();
            return power_operand();
        }
        return primary();
    }

    static bool is_function_keyword(Keyword k);

    // The operands at the bottom of the precedence levels: literals, a parenthesized expression, a
    // name with optional arguments and fields, and built-in functions.
    ExprPtr primary() {
        const Token& t = peek();
        switch (t.kind) {
        case TokenKind::number: {
            take();
            auto e = make_expr(ExprKind::number, t.at);
            e->number = t.number;
            e->text = t.text;
            return e;
        }
        case TokenKind::string: {
            take();
            auto e = make_expr(ExprKind::string_literal, t.at);
            e->text = t.text;
            return e;
        }
        // No node stands for the parentheses: "(x)" gives the node of x, and argument() marks it
        // as parenthesized where that matters.
        case TokenKind::left_paren: {
            take();
            ExprPtr e = expression();
            expect(TokenKind::right_paren, "')'");
            return e;
        }
        case TokenKind::identifier: {
            take();
            auto e = make_expr(ExprKind::name, t.at);
            e->text = t.text;
            e->suffix = t.suffix;
            // A name followed by '(' becomes a call node, whose arguments may each be "(x)";
            // whether it is an array element or a function is not decided here.
            if (accept(TokenKind::left_paren)) {
                e->kind = ExprKind::call;
                if (!at(TokenKind::right_paren)) {
                    do e->args.push_back(argument());
                    while (accept(TokenKind::comma));
                }
                expect(TokenKind::right_paren, "')'");
                e = measured(std::move(e));
            }
            return fields_after(std::move(e));
        }
        case TokenKind::keyword:
            // A built-in function or a runtime function form, with or without a parenthesized
            // list; each argument may be written with '#', which is dropped.
            if (is_function_keyword(t.keyword) || find_function_form(t.keyword)) {
                take();
                auto e = make_expr(ExprKind::builtin, t.at);
                e->keyword = t.keyword;
                if (accept(TokenKind::left_paren)) {
                    if (!at(TokenKind::right_paren)) {
                        // A file number may be written #n.
                        do {
                            accept(TokenKind::hash);
                            e->args.push_back(expression());
                        } while (accept(TokenKind::comma));
                    }
                    expect(TokenKind::right_paren, "')'");
                }
                return measured(std::move(e));
            }
            break;
        default: break;
        }
        fail(t, "an expression");
    }
};

// The keywords of built-in functions that primary() reads as builtin nodes; starts_expression uses
// it too.
bool Parser::is_function_keyword(Keyword k) {
    switch (k) {
    case Keyword::abs_: case Keyword::asc: case Keyword::atn: case Keyword::cdbl: case Keyword::chr_str:
    case Keyword::cint: case Keyword::clng: case Keyword::command_str: case Keyword::cos: case Keyword::csng:
    case Keyword::csrlin: case Keyword::cvd: case Keyword::cvdmbf: case Keyword::cvi: case Keyword::cvl:
    case Keyword::cvs: case Keyword::cvsmbf: case Keyword::date_str: case Keyword::environ_str: case Keyword::eof:
    case Keyword::erl: case Keyword::err: case Keyword::exp: case Keyword::fix: case Keyword::fre: case Keyword::freefile:
    case Keyword::hex_str: case Keyword::inkey_str: case Keyword::inp: case Keyword::input_str: case Keyword::instr:
    case Keyword::int_: case Keyword::lbound: case Keyword::lcase_str: case Keyword::left_str: case Keyword::len:
    case Keyword::loc: case Keyword::lof: case Keyword::log: case Keyword::ltrim_str: case Keyword::mid_str:
    case Keyword::mkd_str: case Keyword::mkdmbf_str: case Keyword::mki_str: case Keyword::mkl_str:
    case Keyword::mks_str: case Keyword::mksmbf_str: case Keyword::oct_str: case Keyword::peek: case Keyword::pmap:
    case Keyword::point: case Keyword::pos: case Keyword::right_str: case Keyword::rnd: case Keyword::rtrim_str:
    case Keyword::screen: case Keyword::sgn: case Keyword::sin: case Keyword::space_str: case Keyword::sqr:
    case Keyword::str_str: case Keyword::string_str: case Keyword::tan: case Keyword::time_str:
    case Keyword::timer: case Keyword::ubound: case Keyword::ucase_str: case Keyword::val: case Keyword::varptr:
    case Keyword::varseg: case Keyword::sadd: return true;
    default: return false;
    }
}

}  // namespace

// The top block's stop never fires and no single-line IF is open there, so parse_statements
// returns only at the end of file; the loop stops once that token is next. All errors go into
// diagnostics, and the Program holds whatever was parsed, even when some statements failed.
Program parse(const SourceFile& file, const std::vector<Token>& tokens, Diagnostics& diagnostics) {
    Parser parser{file, tokens, diagnostics};
    Program program;
    for (;;) {
        parser.parse_block(program.body, &Parser::stop_never);
        if (parser.at(TokenKind::end_of_file)) break;
    }

    return program;
}
