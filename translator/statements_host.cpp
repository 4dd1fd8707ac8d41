// The host around the program: ENVIRON, SHELL, CHAIN and CLEAR, and this project's own
// procedures for the environment, the clipboard, the console, the window's close requests,
// network connections and the debugging value box.

#include "translator/emitter_internal.h"

namespace {

void emit_environ(Emitter& e, const Stmt& s) {
    e.line("env_set(" + e.expr(*s.args[0]) + ");");
    e.frame(s, true);
}

// SHELL [command$]
void emit_shell(Emitter& e, const Stmt& s) {
    if (s.args[0]) e.line("shell_statement(" + e.expr(*s.args[0]) + ", true);");
    else e.line("shell_statement(nullptr, false);");
    e.frame(s, true);
}

// CHAIN program$: this program ends once the program it handed over to has ended.
void emit_chain(Emitter& e, const Stmt& s) {
    e.line("if (chain_statement(" + e.expr(*s.args[0]) + ")) end_program_now();");
    e.frame(s, true);
}

// CLEAR [, [n] [, n]]: the numbers (the sizes of memories the old systems had) are
// read and not used. Every file is closed, every variable of the module and every STATIC
// variable is zero or empty again, every such array is zero or empty with its bounds
// kept, and the GOSUB return stack is empty.
void emit_clear(Emitter& e, const Stmt& s) {
    e.line("file_close(0, false);");
    for (const Symbol* v : e.analysis.variables) {
        if (v->scope != 0 && !v->is_static) continue;
        if (v->type == BasicType::string) e.line("string_assign(" + v->cpp + ", shared_empty_string);");
        else if (v->type == BasicType::record) e.line(v->cpp + " = " + v->record->cpp + "{};");
        else e.line(v->cpp + " = 0;");
    }
    for (const Symbol* a : e.analysis.arrays) {
        if ((a->scope != 0 && !a->is_static) || a->kind != SymbolKind::array) continue;
        e.line("array_clear(" + a->cpp + ");");
    }
    e.line("gosub_reset();");
    e.frame(s, true);
}

const StatementForm statements[] = {
    {Keyword::environ, "s", emit_environ},
    {Keyword::shell, "[s]", emit_shell},
    {Keyword::chain, "s", emit_chain},
    {Keyword::clear, "[n] [, [n] [, n]]", emit_clear},
};

using T = BasicType;
using A = ArgKind;
using Args = const std::vector<ExprPtr>&;

std::string number(Emitter& e, Args a, size_t i, T type = T::long_) { return e.conv(*a[i], type); }

std::string truth(const std::string& call) { return "static_cast<int16_t>(" + call + ")"; }

const LibraryProcedure procedures[] = {
    // The environment.
    {"ENVIRONMENTENTRIES", true, T::long_, 0, 0, {},
     [](Emitter&, Args) -> std::string { return "env_count()"; }},
    // The clipboard.
    {"CLIPBOARDREAD$", true, T::string, 0, 0, {},
     [](Emitter&, Args) -> std::string { return "clipboard_get()"; }},
    {"CLIPBOARDWRITE", false, T::none, 1, 1, {A::string},
     [](Emitter& e, Args a) { return "clipboard_set(" + e.expr(*a[0]) + ")"; }},
    // The console the program was started from.
    {"CONSOLESHOW", false, T::none, 0, 0, {},
     [](Emitter&, Args) -> std::string { return "console_show(1)"; }},
    {"CONSOLEHIDE", false, T::none, 0, 0, {},
     [](Emitter&, Args) -> std::string { return "console_show(0)"; }},
    {"CONSOLECAPTION", false, T::none, 1, 1, {A::string},
     [](Emitter& e, Args a) { return "console_title(" + e.expr(*a[0]) + ")"; }},
    // The program's window.
    {"WINDOWCLOSEREQUESTS", true, T::long_, 0, 0, {},
     [](Emitter&, Args) -> std::string { return "close_request_query()"; }},
    // Network connections (none is ever made: this system carries no transport).
    {"NETWORKCLIENT", true, T::long_, 1, 1, {A::string},
     [](Emitter& e, Args a) { return "net_open_client(" + e.expr(*a[0]) + ")"; }},
    {"NETWORKHOST", true, T::long_, 1, 1, {A::string},
     [](Emitter& e, Args a) { return "net_open_host(" + e.expr(*a[0]) + ")"; }},
    {"NETWORKACCEPT", true, T::long_, 1, 1, {A::number},
     [](Emitter& e, Args a) { return "net_accept(" + number(e, a, 0) + ")"; }},
    {"NETWORKADDRESS$", true, T::string, 1, 1, {A::number},
     [](Emitter& e, Args a) { return "net_address(" + number(e, a, 0) + ")"; }},
    {"NETWORKCONNECTED", true, T::integer, 1, 1, {A::number},
     [](Emitter& e, Args a) { return truth("net_connected(" + number(e, a, 0) + ")"); }},
    {"NETWORKPUBLICADDRESS$", true, T::string, 0, 0, {},
     [](Emitter&, Args) -> std::string { return "network_public_address()"; }},
    {"NETWORKCLOSE", false, T::none, 1, 1, {A::number},
     [](Emitter& e, Args a) { return "net_close(" + number(e, a, 0) + ")"; }},
    // Debugging.
    {"VALUEBOX", false, T::none, 1, 1, {A::number},
     [](Emitter& e, Args a) { return "show_value(" + number(e, a, 0, T::huge) + ")"; }},
};

}  // namespace

const OperationArea host_operations{statements, std::size(statements), nullptr, 0, procedures, std::size(procedures)};
