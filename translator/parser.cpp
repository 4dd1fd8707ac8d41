#include "translator/parser.h"

#include <algorithm>

namespace {

// Thrown after a syntax error has been reported; the statement list catches it and
// skips to the next statement.
struct SyntaxError {};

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

struct Parser {
    const SourceFile& file;
    const std::vector<Token>& tokens;
    Diagnostics& diagnostics;
    size_t p = 0;
    int32_t next_id = 1;
    // Inside the THEN or ELSE part of a single-line IF: the line end ends every block.
    int single_line = 0;
    // NEXT i, j: after the inner loop took "i", the outer loops still owe their NEXT.
    std::vector<ExprPtr> pending_next;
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

    const Token& peek(size_t ahead = 0) const {
        size_t i = std::min(p + ahead, tokens.size() - 1);
        return tokens[i];
    }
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

    [[noreturn]] void fail(const Token& t, const std::string& expected) {
        diagnostics.error(t.at, "expected " + expected + ", found " + describe_token(t));
        throw SyntaxError{};
    }
    [[noreturn]] void fail_at(SourcePosition at, const std::string& message) {
        diagnostics.error(at, message);
        throw SyntaxError{};
    }

    // One level of nesting for as long as a rule runs; a level past the limit is an error
    // of the statement.
    struct Level {
        int& depth;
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
        int32_t below = 0;
        for (const ExprPtr& a : e->args) {
            if (a) below = std::max(below, a->height);
        }
        e->height = below + 1;
        if (e->height > nesting_limit) fail_at(e->at, "expression too complex");
        return e;
    }
    const Token& expect(TokenKind k, const char* what) {
        if (!at(k)) fail(peek(), what);
        return take();
    }
    void expect_keyword(Keyword k) {
        if (!at_keyword(k)) fail(peek(), keyword_text(k));
        take();
    }

    bool at_statement_end() const {
        TokenKind k = peek().kind;
        return k == TokenKind::colon || k == TokenKind::end_of_line || k == TokenKind::end_of_file ||
               (single_line > 0 && at_keyword(Keyword::else_));
    }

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

    bool stop_never() const { return false; }
    bool stop_next() const { return at_keyword(Keyword::next) || !pending_next.empty(); }
    bool stop_wend() const { return at_keyword(Keyword::wend); }
    bool stop_loop() const { return at_keyword(Keyword::loop); }
    bool stop_if_part() const {
        return at_keyword(Keyword::else_) || at_keyword(Keyword::elseif) ||
               (at_keyword(Keyword::end) && at_keyword(Keyword::if_, 1));
    }
    bool stop_case() const {
        return at_keyword(Keyword::case_) || (at_keyword(Keyword::end) && at_keyword(Keyword::select, 1));
    }
    bool stop_end_def() const { return at_keyword(Keyword::end) && at_keyword(Keyword::def, 1); }

    // Statements up to the stop; false when the file (or, in a single-line IF, the
    // line) ended first.
    bool parse_block(Block& block, Stop stop) {
        for (;;) {
            if (!pending_next.empty()) {
                if (stop == &Parser::stop_next) return true;
                diagnostics.error(pending_next_at, "NEXT without FOR");
                pending_next.clear();
            }
            if (at(TokenKind::end_of_file)) return false;
            if (at(TokenKind::end_of_line)) {
                if (single_line > 0) return false;
                take();
                continue;
            }
            if (accept(TokenKind::colon)) continue;
            if (peek().first_on_line && parse_label(block)) continue;
            if ((this->*stop)()) return true;
            if (single_line > 0 && at_keyword(Keyword::else_)) return false;
            statement_into(block);
        }
    }

    // A line number, or a name followed by ':' at the start of a line.
    bool parse_label(Block& block) {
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

    static std::string lower(std::string s) {
        for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        return s;
    }

    // One statement with its recovery: a syntax error skips to the statement's end.
    void statement_into(Block& block) {
        size_t start = p;
        try {
            Level level(*this, statement_depth, "blocks nested too deeply");
            StmtPtr s = statement();
            if (!at_statement_end()) fail(peek(), "end of statement");
            if (s) {
                if (s->text_end == 0) s->text_end = last_end;
                block.push_back(std::move(s));
            }
        } catch (const SyntaxError&) {
            if (p == start) take();
            while (!at(TokenKind::colon) && !at(TokenKind::end_of_line) && !at(TokenKind::end_of_file)) take();
        }
    }

    // ------------------------------------------------------------------ statements

    StmtPtr statement() {
        const Token& t = peek();
        if (t.kind == TokenKind::identifier) return assignment(t);
        if (t.kind != TokenKind::keyword) fail(t, "a statement");
        switch (t.keyword) {
        case Keyword::let: {
            const Token& let = take();
            StmtPtr s = assignment(peek());
            s->at = let.at;
            s->text_begin = let.at.offset;
            return s;
        }
        case Keyword::mid_str: return mid_assignment();
        case Keyword::print: return print_statement();
        case Keyword::input: return input_statement(false);
        case Keyword::line:
            if (at_keyword(Keyword::input, 1)) return input_statement(true);
            fail_at(t.at, "LINE drawing is not available in this version of the translator");
        case Keyword::cls: return optional_args(StmtKind::cls, 1);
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
        case Keyword::def: return def_statement();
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
        case Keyword::next: fail_at(t.at, "NEXT without FOR");
        case Keyword::wend: fail_at(t.at, "WEND without WHILE");
        case Keyword::loop: fail_at(t.at, "LOOP without DO");
        case Keyword::else_: fail_at(t.at, "ELSE without IF");
        case Keyword::elseif: fail_at(t.at, "ELSEIF without block IF");
        case Keyword::case_: fail_at(t.at, "CASE without SELECT CASE");
        default: break;
        }
        if (is_statement_keyword(t.keyword)) {
            fail_at(t.at, std::string(keyword_text(t.keyword)) + " is not available in this version of the translator");
        }
        fail(t, "a statement");
    }

    static bool is_statement_keyword(Keyword k) {
        switch (k) {
        case Keyword::call: case Keyword::chain: case Keyword::chdir: case Keyword::circle:
        case Keyword::clear: case Keyword::close: case Keyword::common: case Keyword::declare:
        case Keyword::draw: case Keyword::environ: case Keyword::error: case Keyword::field:
        case Keyword::files: case Keyword::function: case Keyword::get: case Keyword::key:
        case Keyword::kill: case Keyword::lock: case Keyword::lset: case Keyword::mkdir:
        case Keyword::name: case Keyword::open: case Keyword::out: case Keyword::paint:
        case Keyword::palette: case Keyword::pcopy: case Keyword::poke: case Keyword::preset:
        case Keyword::pset: case Keyword::put: case Keyword::reset: case Keyword::resume:
        case Keyword::rmdir: case Keyword::rset: case Keyword::run: case Keyword::screen:
        case Keyword::seek: case Keyword::shared: case Keyword::shell: case Keyword::sound:
        case Keyword::static_: case Keyword::sub: case Keyword::timer: case Keyword::type:
        case Keyword::unlock: case Keyword::view: case Keyword::wait: case Keyword::window:
        case Keyword::write: return true;
        default: return false;
        }
    }

    StmtPtr simple(StmtKind kind) {
        auto s = new_stmt(kind, take());
        return s;
    }

    StmtPtr one_arg(StmtKind kind) {
        auto s = new_stmt(kind, take());
        s->args.push_back(expression());
        return s;
    }

    // A keyword and up to `count` optional arguments separated by commas; a left-out
    // argument is null.
    StmtPtr optional_args(StmtKind kind, size_t count) {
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

    StmtPtr width_statement() {
        auto s = optional_args(StmtKind::width, 2);
        if (s->args.empty()) fail(peek(), "the number of columns");
        return s;
    }

    StmtPtr assignment(const Token& first) {
        auto s = new_stmt(StmtKind::assign, first);
        s->target = variable_reference();
        if (!at(TokenKind::equal)) fail(peek(), "'=' after " + describe_token(first));
        take();
        s->value = expression();
        return s;
    }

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
            return measured(std::move(e));
        }
        return e;
    }

    bool starts_expression() const {
        const Token& t = peek();
        switch (t.kind) {
        case TokenKind::identifier:
        case TokenKind::number:
        case TokenKind::string:
        case TokenKind::left_paren:
        case TokenKind::minus:
        case TokenKind::plus: return true;
        case TokenKind::keyword: return t.keyword == Keyword::not_ || is_function_keyword(t.keyword);
        default: return false;
        }
    }

    StmtPtr print_statement() {
        auto s = new_stmt(StmtKind::print, take());
        if (accept_keyword(Keyword::using_)) {
            s->using_format = expression();
            expect(TokenKind::semicolon, "';' after the USING format");
        }
        while (!at_statement_end()) {
            PrintItem item;
            item.at = peek().at;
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

    StmtPtr input_statement(bool line) {
        const Token& first = take();
        if (line) take();
        auto s = new_stmt(line ? StmtKind::line_input : StmtKind::input, first);
        if (accept(TokenKind::semicolon)) s->flag = true;
        if (at(TokenKind::string)) {
            const Token& prompt = take();
            auto e = make_expr(ExprKind::string_literal, prompt.at);
            e->text = prompt.text;
            s->prompt = std::move(e);
            if (accept(TokenKind::comma)) s->prompt_question = false;
            else if (!accept(TokenKind::semicolon)) fail(peek(), "';' or ',' after the prompt");
        }
        do s->targets.push_back(variable_reference());
        while (!line && accept(TokenKind::comma));
        return s;
    }

    StmtPtr swap_statement() {
        auto s = new_stmt(StmtKind::swap, take());
        s->targets.push_back(variable_reference());
        expect(TokenKind::comma, "','");
        s->targets.push_back(variable_reference());
        return s;
    }

    StmtPtr data_statement() {
        auto s = new_stmt(StmtKind::data, take());
        const Token& items = expect(TokenKind::data_text, "DATA items");
        s->text = items.text;
        return s;
    }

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
        if (t.kind == TokenKind::identifier && !t.suffix) {
            take();
            return {lower(t.text), t.at};
        }
        fail(t, "a line number or label");
    }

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

    StmtPtr return_statement() {
        auto s = new_stmt(StmtKind::return_, take());
        if (!at_statement_end()) s->labels.push_back(label_ref());
        return s;
    }

    StmtPtr on_statement() {
        const Token& first = take();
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
        const Token& t = peek();
        return t.kind == TokenKind::number && (t.number.type == BasicType::integer || t.number.type == BasicType::long_) &&
               t.text.find_first_not_of("0123456789") == std::string::npos;
    }

    StmtPtr goto_from_target(const Token& at) {
        auto g = new_stmt(StmtKind::goto_, at);
        g->labels.push_back(label_ref());
        g->text_end = last_end;
        return g;
    }

    // The statements of a THEN or ELSE on the IF's own line.
    void single_line_part(Block& block) {
        if (at_line_number_target()) {
            block.push_back(goto_from_target(peek()));
            return;
        }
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
        s->text_end = last_end;
        if (!at(TokenKind::end_of_line) && !at(TokenKind::end_of_file)) {
            // Single-line IF.
            s->flag = true;
            single_line_part(branch.body);
            s->branches.push_back(std::move(branch));
            single_line_else(*s);
            return s;
        }
        if (single_line > 0) fail_at(first.at, "a block IF cannot start inside a single-line IF");
        // Block IF.
        bool closed = parse_block(branch.body, &Parser::stop_if_part);
        s->branches.push_back(std::move(branch));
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
            while (closed && !at_keyword(Keyword::end)) {
                diagnostics.error(peek().at, "expected END IF, found " + describe_token(peek()));
                while (!at(TokenKind::end_of_line) && !at(TokenKind::end_of_file)) take();
                closed = parse_block(s->else_body, &Parser::stop_if_part);
            }
        }
        if (!closed) {
            // Reported, and kept, so that the checks still see what the block holds.
            diagnostics.error(first.at, "block IF without END IF");
            return s;
        }
        take();
        take();
        return s;
    }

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
        s->target = make_expr(ExprKind::name, v.at);
        s->target->text = v.text;
        s->target->suffix = v.suffix;
        expect(TokenKind::equal, "'='");
        s->value = expression();
        expect_keyword(Keyword::to);
        s->limit = expression();
        if (accept_keyword(Keyword::step)) s->step = expression();
        s->text_end = last_end;
        if (!at_statement_end()) fail(peek(), "end of statement");
        if (!parse_block(s->body, &Parser::stop_next)) {
            diagnostics.error(first.at, "FOR without NEXT");
            return s;
        }
        // This loop's NEXT: the next variable owed, or the NEXT keyword here.
        if (pending_next.empty()) {
            const Token& n = take();
            pending_next_line = n.at.line;
            pending_next_at = n.at;
            if (!at_statement_end()) {
                do pending_next.push_back(variable_reference());
                while (accept(TokenKind::comma));
                std::reverse(pending_next.begin(), pending_next.end());
            } else {
                pending_next.push_back(nullptr);
            }
        }
        s->next_line = pending_next_line;
        s->next_at = pending_next_at;
        ExprPtr named = std::move(pending_next.back());
        pending_next.pop_back();
        if (named) {
            s->targets.push_back(std::move(named));
        }
        return s;
    }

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
            if (s->flag) fail_at(w.at, "a DO loop has its condition at the top or at the bottom, not both");
            s->until = take().keyword == Keyword::until;
            s->value = expression();
        }
        return s;
    }

    StmtPtr exit_statement() {
        const Token& first = take();
        StmtKind kind;
        if (at_keyword(Keyword::for_)) kind = StmtKind::exit_for;
        else if (at_keyword(Keyword::do_)) kind = StmtKind::exit_do;
        else if (at_keyword(Keyword::def)) kind = StmtKind::exit_def;
        else fail(peek(), "FOR, DO or DEF after EXIT");
        take();
        return new_stmt(kind, first);
    }

    StmtPtr select_statement() {
        const Token& first = take();
        auto s = new_stmt(StmtKind::select, first);
        expect_keyword(Keyword::case_);
        s->value = expression();
        s->text_end = last_end;
        if (!at_statement_end()) fail(peek(), "end of statement");
        // Only blank lines and comments may stand before the first CASE.
        while (at(TokenKind::end_of_line) || at(TokenKind::colon)) take();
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
                do block.tests.push_back(case_test());
                while (accept(TokenKind::comma));
            }
            bool closed = parse_block(block.body, &Parser::stop_case);
            bool was_else = block.is_else;
            s->cases.push_back(std::move(block));
            if (!closed) {
                diagnostics.error(first.at, "SELECT CASE without END SELECT");
                return s;
            }
            if (was_else && at_keyword(Keyword::case_)) fail_at(peek().at, "CASE after CASE ELSE");
        }
        take();
        take();
        return s;
    }

    CaseTest case_test() {
        CaseTest t;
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
        t.first = expression();
        if (accept_keyword(Keyword::to)) {
            t.kind = CaseTest::range;
            t.last = expression();
        }
        return t;
    }

    StmtPtr end_statement() {
        const Token& first = take();
        if (at_keyword(Keyword::if_)) fail_at(first.at, "END IF without block IF");
        if (at_keyword(Keyword::select)) fail_at(first.at, "END SELECT without SELECT CASE");
        if (at_keyword(Keyword::def)) fail_at(first.at, "END DEF without DEF FN");
        return new_stmt(StmtKind::end, first);
    }

    BasicType as_type(int32_t& fixed_length) {
        const Token& t = peek();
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
                if (n.kind != TokenKind::number || n.number.type > BasicType::long_ || n.number.integer < 1 ||
                    n.number.integer > 32767) {
                    fail(n, "a length from 1 to 32767");
                }
                take();
                fixed_length = static_cast<int32_t>(n.number.integer);
            }
            return BasicType::string;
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
                        if (accept_keyword(Keyword::to)) d.bounds.emplace_back(std::move(first), expression());
                        else d.bounds.emplace_back(nullptr, std::move(first));
                    } while (accept(TokenKind::comma));
                }
                expect(TokenKind::right_paren, "')'");
                if (d.bounds.empty() && kind == StmtKind::redim) fail(peek(), "the bounds of the array");
            }
            if (accept_keyword(Keyword::as)) {
                if (d.suffix) fail_at(n.at, "a name with a type suffix cannot have an AS clause");
                d.as_type = as_type(d.fixed_length);
            }
            s->declarations.push_back(std::move(d));
        } while (accept(TokenKind::comma));
        return s;
    }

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

    char letter() {
        const Token& t = peek();
        if (t.kind != TokenKind::identifier || t.text.size() != 1 || t.suffix) fail(t, "a letter");
        take();
        char c = t.text[0];
        return static_cast<char>(c >= 'a' ? c - 32 : c);
    }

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
                        d.as_type = as_type(d.fixed_length);
                    }
                    s->parameters.push_back(std::move(d));
                } while (accept(TokenKind::comma));
            }
            expect(TokenKind::right_paren, "')'");
        }
        if (accept(TokenKind::equal)) {
            s->value = expression();
            return s;
        }
        s->text_end = last_end;
        if (single_line > 0) fail_at(first.at, "a block DEF FN cannot start inside a single-line IF");
        if (!at_statement_end()) fail(peek(), "'=' or end of statement");
        s->flag = true;
        if (!parse_block(s->body, &Parser::stop_end_def)) {
            diagnostics.error(first.at, "DEF FN without END DEF");
            return s;
        }
        take();
        take();
        return s;
    }

    // ------------------------------------------------------------------ expressions

    ExprPtr binary(Operator op, ExprPtr left, ExprPtr right, SourcePosition at) {
        auto e = make_expr(ExprKind::binary, at);
        e->op = op;
        e->args.push_back(std::move(left));
        e->args.push_back(std::move(right));
        return measured(std::move(e));
    }

    ExprPtr expression() {
        Level level(*this, expression_depth, "expression too complex");
        return imp_level();
    }

    ExprPtr imp_level() {
        ExprPtr left = eqv_level();
        while (at_keyword(Keyword::imp)) {
            SourcePosition at = take().at;
            left = binary(Operator::imp, std::move(left), eqv_level(), at);
        }
        return left;
    }
    ExprPtr eqv_level() {
        ExprPtr left = xor_level();
        while (at_keyword(Keyword::eqv)) {
            SourcePosition at = take().at;
            left = binary(Operator::eqv, std::move(left), xor_level(), at);
        }
        return left;
    }
    ExprPtr xor_level() {
        ExprPtr left = or_level();
        while (at_keyword(Keyword::xor_)) {
            SourcePosition at = take().at;
            left = binary(Operator::xor_, std::move(left), or_level(), at);
        }
        return left;
    }
    ExprPtr or_level() {
        ExprPtr left = and_level();
        while (at_keyword(Keyword::or_)) {
            SourcePosition at = take().at;
            left = binary(Operator::or_, std::move(left), and_level(), at);
        }
        return left;
    }
    ExprPtr and_level() {
        ExprPtr left = not_level();
        while (at_keyword(Keyword::and_)) {
            SourcePosition at = take().at;
            left = binary(Operator::and_, std::move(left), not_level(), at);
        }
        return left;
    }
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
    ExprPtr additive_level() {
        ExprPtr left = modulo_level();
        while (at(TokenKind::plus) || at(TokenKind::minus)) {
            const Token& t = take();
            left = binary(t.kind == TokenKind::plus ? Operator::add : Operator::subtract, std::move(left),
                          modulo_level(), t.at);
        }
        return left;
    }
    ExprPtr modulo_level() {
        ExprPtr left = int_divide_level();
        while (at_keyword(Keyword::mod)) {
            SourcePosition at = take().at;
            left = binary(Operator::modulo, std::move(left), int_divide_level(), at);
        }
        return left;
    }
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
        if (at(TokenKind::minus)) {
            Level level(*this, expression_depth, "expression too complex");
            SourcePosition at = take().at;
            auto e = make_expr(ExprKind::unary, at);
            e->op = Operator::negate;
            e->args.push_back(unary_level());
            return measured(std::move(e));
        }
        if (at(TokenKind::plus)) {
            Level level(*this, expression_depth, "expression too complex");
            take();
            return unary_level();
        }
        return power_level();
    }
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
            if (accept(TokenKind::left_paren)) {
                e->kind = ExprKind::call;
                if (!at(TokenKind::right_paren)) {
                    do e->args.push_back(expression());
                    while (accept(TokenKind::comma));
                }
                expect(TokenKind::right_paren, "')'");
                return measured(std::move(e));
            }
            return e;
        }
        case TokenKind::keyword:
            if (is_function_keyword(t.keyword)) {
                take();
                auto e = make_expr(ExprKind::builtin, t.at);
                e->keyword = t.keyword;
                if (accept(TokenKind::left_paren)) {
                    if (!at(TokenKind::right_paren)) {
                        do e->args.push_back(expression());
                        while (accept(TokenKind::comma));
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

bool Parser::is_function_keyword(Keyword k) {
    switch (k) {
    case Keyword::abs_: case Keyword::asc: case Keyword::atn: case Keyword::cdbl: case Keyword::chr_str:
    case Keyword::cint: case Keyword::clng: case Keyword::command_str: case Keyword::cos: case Keyword::csng:
    case Keyword::csrlin: case Keyword::cvd: case Keyword::cvdmbf: case Keyword::cvi: case Keyword::cvl:
    case Keyword::cvs: case Keyword::cvsmbf: case Keyword::date_str: case Keyword::environ_str: case Keyword::eof:
    case Keyword::erl: case Keyword::err: case Keyword::exp: case Keyword::fix: case Keyword::freefile:
    case Keyword::hex_str: case Keyword::inkey_str: case Keyword::inp: case Keyword::input_str: case Keyword::instr:
    case Keyword::int_: case Keyword::lbound: case Keyword::lcase_str: case Keyword::left_str: case Keyword::len:
    case Keyword::loc: case Keyword::lof: case Keyword::log: case Keyword::ltrim_str: case Keyword::mid_str:
    case Keyword::mkd_str: case Keyword::mkdmbf_str: case Keyword::mki_str: case Keyword::mkl_str:
    case Keyword::mks_str: case Keyword::mksmbf_str: case Keyword::oct_str: case Keyword::peek: case Keyword::pmap:
    case Keyword::point: case Keyword::pos: case Keyword::right_str: case Keyword::rnd: case Keyword::rtrim_str:
    case Keyword::screen: case Keyword::sgn: case Keyword::sin: case Keyword::space_str: case Keyword::sqr:
    case Keyword::str_str: case Keyword::string_str: case Keyword::tan: case Keyword::time_str:
    case Keyword::timer: case Keyword::ubound: case Keyword::ucase_str: case Keyword::val: return true;
    default: return false;
    }
}

}  // namespace

Program parse(const SourceFile& file, const std::vector<Token>& tokens, Diagnostics& diagnostics) {
    Parser parser{file, tokens, diagnostics};
    Program program;
    for (;;) {
        parser.parse_block(program.body, &Parser::stop_never);
        if (parser.at(TokenKind::end_of_file)) break;
    }
    return program;
}
