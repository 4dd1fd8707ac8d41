// Numbered files and folders: OPEN in both its forms, CLOSE, RESET, GET and PUT (the
// file forms, and the choice between them and the graphics forms), FIELD, LSET, RSET,
// SEEK, LOCK, UNLOCK, KILL, NAME, FILES, MKDIR, CHDIR, RMDIR; the functions EOF, LOF,
// LOC, SEEK, FREEFILE and INPUT$; PRINT #, PRINT # USING, WRITE and WRITE #, INPUT # and
// LINE INPUT #; and this project's own procedures for file and folder names.

#include "translator/emitter_internal.h"

namespace {

std::string number_code(Emitter& e, const ExprPtr& x) { return e.conv(*x, BasicType::long_); }

// The statement makes temporary strings when any of its parts may.
bool temporaries(const Stmt& s) {
    for (const ExprPtr& a : s.args) {
        if (a && (a->type == BasicType::string || Emitter::makes_temporaries(*a))) return true;
    }
    return false;
}

bool bit(const Stmt& s, int n) { return (s.flags >> n) & 1u; }

// ------------------------------------------------------------------ OPEN and CLOSE

// OPEN mode$, [#]number, name$ [, length]
// OPEN name$ [FOR mode] [ACCESS access] [lock] AS [#]number [LEN = length]
constexpr const char* open_pattern =
    "s {, # n , s [, n] | [FOR {RANDOM | BINARY | INPUT | OUTPUT | APPEND}] [ACCESS {READ [WRITE] | WRITE}] "
    "[{SHARED | LOCK {READ [WRITE] | WRITE}}] AS # n [LEN = n]}";

void emit_open(Emitter& e, const Stmt& s) {
    auto length = [&](const ExprPtr& x) {
        return x ? e.conv(*x, BasicType::huge) + ", true" : std::string("0, false");
    };
    if (bit(s, 0)) {
        e.line("file_open_letter(" + e.expr(*s.args[0]) + ", " + number_code(e, s.args[1]) + ", " + e.expr(*s.args[2]) +
               ", " + length(s.args[3]) + ");");
        return e.frame(s, true);
    }
    // Without FOR a file is opened for random access.
    int mode = 1;
    for (int m = 0; m < 5; ++m) {
        if (bit(s, 3) && bit(s, 4 + m)) mode = m + 1;
    }
    const char* access = "file_access_none";
    if (bit(s, 9)) access = bit(s, 11) ? "file_access_write" : bit(s, 12) ? "file_access_read_write" : "file_access_read";
    const char* lock = "file_lock_none";
    if (bit(s, 13)) {
        lock = bit(s, 14) ? "file_lock_shared" : bit(s, 17) ? "file_lock_write" : bit(s, 18) ? "file_lock_read_write"
                                                                                          : "file_lock_read";
    }
    const char* modes[] = {"file_mode_random", "file_mode_binary", "file_mode_input", "file_mode_output",
                           "file_mode_append"};
    e.line("file_open(" + e.expr(*s.args[0]) + ", " + modes[mode - 1] + ", " + access + ", " + lock + ", " +
           number_code(e, s.args[4]) + ", " + length(s.args[5]) + ");");
    e.frame(s, true);
}

// CLOSE [[#]number [, [#]number] ...]: without a number, every file.
void emit_close(Emitter& e, const Stmt& s) {
    if (s.args.empty() || !s.args[0]) e.line("file_close(0, false);");
    for (const ExprPtr& n : s.args) {
        if (n) e.line("file_close(" + number_code(e, n) + ", true);");
    }
    e.frame(s, temporaries(s));
}

void emit_reset(Emitter& e, const Stmt& s) {
    e.line("file_close(0, false);");
    e.frame(s, false);
}

// ------------------------------------------------------------------ GET and PUT

// Where each field of a record (and of the records in it) lies in the C++ struct and in
// the record's byte image.
void record_pieces(const RecordType& r, const std::string& outer, int32_t image, std::vector<std::string>& out) {
    for (const RecordField& f : r.fields) {
        std::string member = outer + "offsetof(" + r.cpp + ", f_" + Emitter::cpp_member(f.name) + ")";
        if (f.record) {
            record_pieces(*f.record, member + " + ", image + f.offset, out);
            continue;
        }
        int32_t size = f.type == BasicType::string ? f.fixed_length
                       : f.type == BasicType::precise ? 10
                                                       : type_bits(f.type) / 8;
        out.push_back("{static_cast<uint32_t>(" + member + "), " + std::to_string(image + f.offset) + ", " +
                      std::to_string(size) + "}");
    }
}

// GET or PUT #number [, [position] [, variable]] with the slots of the file form.
void emit_file_transfer(Emitter& e, const Stmt& s, bool put, size_t first_slot) {
    std::string number = number_code(e, s.args[first_slot]);
    const ExprPtr& position = s.args[first_slot + 1];
    const ExprPtr& variable = s.args[first_slot + 2];
    std::string where = position ? e.conv(*position, BasicType::huge) : "0";
    std::string given = position ? "true" : "false";
    std::string verb = put ? "put" : "get";
    if (!variable) {
        // The record buffer that FIELD binds strings to.
        e.line("field_" + verb + "(" + number + ", " + where + ", " + given + ");");
    } else if (variable->type == BasicType::string) {
        e.line("file_" + verb + "_variable_string(" + number + ", " + where + ", " + e.target(*variable) + ", " + given +
               ");");
    } else if (variable->type == BasicType::record) {
        const RecordType& r = *variable->record;
        std::vector<std::string> pieces;
        record_pieces(r, "", 0, pieces);
        std::string list;
        for (const std::string& p : pieces) list += (list.empty() ? "" : ", ") + p;
        e.line("{");
        ++e.depth;
        e.line("static const RecordPiece pieces[] = {" + list + "};");
        e.line("file_" + verb + "_record(" + number + ", " + where + ", &" + e.target(*variable) + ", pieces, " +
               std::to_string(pieces.size()) + ", " + r.cpp + "_size, " + given + ");");
        --e.depth;
        e.line("}");
    } else {
        int bytes = variable->type == BasicType::precise ? 10 : type_bits(variable->type) / 8;
        e.line("file_" + verb + "(" + number + ", " + where + ", &" + e.target(*variable) + ", " + std::to_string(bytes) +
               ", " + given + ");");
    }
    e.frame(s, true);
}

// GET {graphics form | #number [, [record] [, variable]]}: the graphics form's six slots
// come first, the file form's three after them.
constexpr const char* get_pattern = "{" GRAPHICS_GET_PATTERN " | # n [, [n] [, v]]}";
void emit_get(Emitter& e, const Stmt& s) {
    if (bit(s, 0)) return emit_graphics_get(e, s);
    emit_file_transfer(e, s, false, 6);
}

// PUT {graphics form | #number [, [record] [, variable]]}: the graphics form's four slots
// come first, the file form's three after them.
constexpr const char* put_pattern = "{" GRAPHICS_PUT_PATTERN " | # n [, [n] [, v]]}";
void emit_put(Emitter& e, const Stmt& s) {
    if (bit(s, 0)) return emit_graphics_put(e, s);
    emit_file_transfer(e, s, true, 4);
}

// ------------------------------------------------------------------ FIELD, LSET, RSET

// FIELD [#]number, width AS variable$ [, width AS variable$] ...
void emit_field(Emitter& e, const Stmt& s) {
    e.line("field_begin(" + number_code(e, s.args[0]) + ");");
    // The repeated part's slots stay empty when the statement names one field only.
    for (size_t i = 1; i + 1 < s.args.size() && s.args[i]; i += 2) {
        e.line("field_item(" + e.conv(*s.args[i], BasicType::huge) + ", " + e.target(*s.args[i + 1]) + ");");
    }
    e.frame(s, true);
}

void emit_lset(Emitter& e, const Stmt& s) {
    e.line("string_lset(" + e.target(*s.args[0]) + ", " + e.expr(*s.args[1]) + ");");
    e.frame(s, true);
}

void emit_rset(Emitter& e, const Stmt& s) {
    e.line("string_rset(" + e.target(*s.args[0]) + ", " + e.expr(*s.args[1]) + ");");
    e.frame(s, true);
}

// ------------------------------------------------------------------ position and locks

void emit_seek(Emitter& e, const Stmt& s) {
    e.line("file_seek(" + number_code(e, s.args[0]) + ", " + e.conv(*s.args[1], BasicType::huge) + ");");
    e.frame(s, temporaries(s));
}

// LOCK and UNLOCK [#]number [, [first] [TO last]]
void emit_lock_or_unlock(Emitter& e, const Stmt& s, const char* fn) {
    std::string first = s.args[1] ? e.conv(*s.args[1], BasicType::huge) : "0";
    std::string last = s.args[2] ? e.conv(*s.args[2], BasicType::huge) : "0";
    std::string given;
    if (s.args[1]) given = "lock_given_first";
    if (s.args[2]) given += std::string(given.empty() ? "" : " | ") + "lock_given_last";
    e.line(std::string(fn) + "(" + number_code(e, s.args[0]) + ", " + first + ", " + last + ", " +
           (given.empty() ? "0" : given) + ");");
    e.frame(s, temporaries(s));
}

void emit_lock(Emitter& e, const Stmt& s) { emit_lock_or_unlock(e, s, "file_lock"); }
void emit_unlock(Emitter& e, const Stmt& s) { emit_lock_or_unlock(e, s, "file_unlock"); }

// ------------------------------------------------------------------ files and folders

void emit_kill(Emitter& e, const Stmt& s) {
    e.line("delete_files(" + e.expr(*s.args[0]) + ");");
    e.frame(s, true);
}

void emit_name(Emitter& e, const Stmt& s) {
    e.line("rename_path(" + e.expr(*s.args[0]) + ", " + e.expr(*s.args[1]) + ");");
    e.frame(s, true);
}

void emit_files(Emitter& e, const Stmt& s) {
    if (s.args[0]) e.line("list_files(" + e.expr(*s.args[0]) + ", 1);");
    else e.line("list_files(nullptr, 0);");
    e.frame(s, true);
}

void emit_folder(Emitter& e, const Stmt& s, const char* fn) {
    e.line(std::string(fn) + "(" + e.expr(*s.args[0]) + ");");
    e.frame(s, true);
}

void emit_mkdir(Emitter& e, const Stmt& s) { emit_folder(e, s, "make_folder"); }
void emit_chdir(Emitter& e, const Stmt& s) { emit_folder(e, s, "change_folder"); }
void emit_rmdir(Emitter& e, const Stmt& s) { emit_folder(e, s, "remove_folder"); }

const StatementForm statements[] = {
    {Keyword::open, open_pattern, emit_open},
    {Keyword::close, "[# n [, # n]...]", emit_close},
    {Keyword::reset, "", emit_reset},
    {Keyword::get, get_pattern, emit_get},
    {Keyword::put, put_pattern, emit_put},
    {Keyword::field, "# n , n AS $ [, n AS $]...", emit_field},
    {Keyword::lset, "$ = s", emit_lset},
    {Keyword::rset, "$ = s", emit_rset},
    {Keyword::seek, "# n , n", emit_seek},
    {Keyword::lock, "# n [, [n] [TO n]]", emit_lock},
    {Keyword::unlock, "# n [, [n] [TO n]]", emit_unlock},
    {Keyword::kill, "s", emit_kill},
    {Keyword::name, "s AS s", emit_name},
    {Keyword::files, "[s]", emit_files},
    {Keyword::mkdir, "s", emit_mkdir},
    {Keyword::chdir, "s", emit_chdir},
    {Keyword::rmdir, "s", emit_rmdir},
};

// ------------------------------------------------------------------ functions

using K = Keyword;
using A = ArgKind;
using T = BasicType;
using R = ResultRule;

std::string file_function(Emitter& e, const Expr& call, const char* fn) {
    return std::string(fn) + "(" + e.conv(*call.args[0], T::long_) + ")";
}

const FunctionForm functions[] = {
    {{K::eof, 1, 1, {A::number}, T::integer, R::fixed},
     [](Emitter& e, const Expr& c) { return "static_cast<int16_t>(" + file_function(e, c, "file_eof") + ")"; }},
    {{K::lof, 1, 1, {A::number}, T::huge, R::fixed},
     [](Emitter& e, const Expr& c) { return file_function(e, c, "file_lof"); }},
    {{K::loc, 1, 1, {A::number}, T::huge, R::fixed},
     [](Emitter& e, const Expr& c) { return file_function(e, c, "file_loc"); }},
    {{K::seek, 1, 1, {A::number}, T::huge, R::fixed},
     [](Emitter& e, const Expr& c) { return file_function(e, c, "file_seek_position"); }},
    {{K::freefile, 0, 0, {}, T::integer, R::fixed},
     [](Emitter&, const Expr&) -> std::string { return "static_cast<int16_t>(file_free_number())"; }},
    {{K::input_str, 1, 2, {A::number, A::number}, T::string, R::fixed},
     [](Emitter& e, const Expr& c) {
         std::string count = e.conv(*c.args[0], T::huge);
         if (c.args.size() == 2) return "file_input_chars(" + count + ", " + e.conv(*c.args[1], T::long_) + ", true)";
         return "file_input_chars(" + count + ", 0, false)";
     }},
};

// ------------------------------------------------------------------ library

std::string string_call(Emitter& e, const char* fn, const std::vector<ExprPtr>& a) {
    std::string out = std::string(fn) + "(";
    for (size_t i = 0; i < a.size(); ++i) out += (i ? ", " : "") + e.expr(*a[i]);
    return out + ")";
}

const LibraryProcedure procedures[] = {
    {"FILEFOUND", true, T::integer, 1, 1, {A::string},
     [](Emitter& e, const std::vector<ExprPtr>& a) {
         return "static_cast<int16_t>(" + string_call(e, "file_exists", a) + ")";
     }},
    {"FOLDERFOUND", true, T::integer, 1, 1, {A::string},
     [](Emitter& e, const std::vector<ExprPtr>& a) {
         return "static_cast<int16_t>(" + string_call(e, "dir_exists", a) + ")";
     }},
    {"FOLDERPATH$", true, T::string, 1, 1, {A::string},
     [](Emitter& e, const std::vector<ExprPtr>& a) { return string_call(e, "special_folder", a); }},
    {"FILEMATCH", true, T::integer, 2, 2, {A::string, A::string},
     [](Emitter& e, const std::vector<ExprPtr>& a) {
         return "static_cast<int16_t>(" + string_call(e, "file_name_matches", a) + ")";
     }},
    {"FILESHORTPATH$", true, T::string, 1, 1, {A::string},
     [](Emitter& e, const std::vector<ExprPtr>& a) { return string_call(e, "file_short_path", a); }},
};

// ------------------------------------------------------------------ PRINT # and WRITE

// The text of a number as WRITE writes it: without the blank before a positive value.
std::string write_number(Emitter& e, const Expr& x) { return "string_ltrim(" + e.number_text_call(x) + ")"; }

// The file number of PRINT #, WRITE #, INPUT # and LINE INPUT #: computed once, before
// the statement's format, items or places.
std::string statement_file_number(Emitter& e, const Stmt& s) {
    std::vector<Emitter::Operand> parts{{s.args[0].get()}};
    if (s.using_format) parts.push_back({s.using_format.get()});
    for (const PrintItem& item : s.items) {
        if (item.expr) parts.push_back({item.expr.get()});
    }
    for (const ExprPtr& t : s.targets) parts.push_back({t.get(), true});
    return e.computed_once(parts, BasicType::long_);
}

void emit_write(Emitter& e, const Stmt& s) {
    std::string number = s.args.empty() ? "" : statement_file_number(e, s);
    std::vector<const Expr*> values;
    for (const PrintItem& item : s.items) {
        if (item.kind == PrintItem::value) values.push_back(item.expr.get());
    }
    if (values.empty()) {
        e.line(number.empty() ? "print_empty_line();" : "file_print(" + number + ", nullptr, 0, 0, 1);");
    }
    for (size_t i = 0; i < values.size(); ++i) {
        const Expr& v = *values[i];
        bool text = v.type == BasicType::string;
        std::string item = text ? e.expr(v) : write_number(e, v);
        std::string flags = std::string(text ? "true" : "false") + ", " + (i + 1 == values.size() ? "true" : "false");
        if (number.empty()) e.line("screen_write_item(" + item + ", " + flags + ");");
        else e.line("file_write_item(" + number + ", " + item + ", " + flags + ");");
    }
    e.frame(s, true);
}

void emit_file_print_using(Emitter& e, const Stmt& s, const std::string& number) {
    bool line_end = e.using_items(s);
    e.line("file_print(" + number + ", u.output, 0, 0, " + (line_end ? "1" : "0") + ");");
    e.line("string_free(u.output);");
    --e.depth;
    e.line("}");
    e.frame(s, true);
}

}  // namespace

// PRINT #number, items: each item is written as the screen's PRINT would show it (a
// number with its sign's place before it and a blank after it), "," moves to the next
// zone of 14 columns, TAB and SPC count the file's own column; the line ends unless the
// statement ends with ";" or ",".
void emit_file_print(Emitter& e, const Stmt& s) {
    if (s.keyword == Keyword::write) return emit_write(e, s);
    std::string number = statement_file_number(e, s);
    if (s.using_format) return emit_file_print_using(e, s, number);
    bool line_end = s.items.empty() ||
                    (s.items.back().kind != PrintItem::comma && s.items.back().kind != PrintItem::semicolon);
    for (const PrintItem& item : s.items) {
        switch (item.kind) {
        case PrintItem::value: {
            const Expr& x = *item.expr;
            if (x.type == BasicType::string) e.line("file_print(" + number + ", " + e.expr(x) + ", 0, 0, 0);");
            else e.line("file_print(" + number + ", " + e.number_text_call(x) + ", 1, 0, 0);");
            break;
        }
        case PrintItem::tab:
            e.line("file_print(" + number + ", file_tab(" + number + ", " + e.conv(*item.expr, BasicType::long_) +
                   "), 0, 0, 0);");
            break;
        case PrintItem::spc:
            e.line("file_print(" + number + ", file_spaces(" + number + ", " + e.conv(*item.expr, BasicType::long_) +
                   "), 0, 0, 0);");
            break;
        case PrintItem::comma: e.line("file_print(" + number + ", nullptr, 0, 1, 0);"); break;
        case PrintItem::semicolon: break;
        }
    }
    if (line_end) e.line("file_print(" + number + ", nullptr, 0, 0, 1);");
    e.frame(s, true);
}

// INPUT #number, variables: one field of the file for each variable, a number read with
// READ's rules of digits and ranges; LINE INPUT #number, variable$: the next line. Each
// variable's subscripts are computed just before the field is read into it.
void emit_file_input(Emitter& e, const Stmt& s) {
    std::string number = statement_file_number(e, s);
    for (const ExprPtr& tp : s.targets) {
        const Expr& t = *tp;
        e.place_before_read(t);
        std::string target = e.target(t);
        if (s.kind == StmtKind::line_input) {
            e.line("file_line_input(" + number + ", " + target + ");");
        } else if (t.type == BasicType::string) {
            e.line("input_file_string(" + number + ", " + target + ");");
        } else if (t.type == BasicType::huge) {
            e.line("store(" + target + ", input_file_int64(" + number + "));");
        } else if (t.type == BasicType::natural_huge) {
            e.line("store(" + target + ", input_file_uint64(" + number + "));");
        } else {
            e.line("store(" + target + ", " +
                   cast(t.type, "input_file_number(" + number + ", " + hex(input_type_code(t.type, false)) + ")") + ");");
        }
        e.forget_held({{&t}});
    }
    e.frame(s, true);
}

const OperationArea files_operations{statements, std::size(statements), functions, std::size(functions),
                                     procedures, std::size(procedures)};
