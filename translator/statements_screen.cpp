// The screen's statements and functions: screen modes and pages, and this project's own
// image and page procedures. Each entry: the pattern of its syntax (operations.h) and
// the C++ it becomes.

#include "translator/emitter_internal.h"

namespace {

// SCREEN [mode] [, [colour switch] [, [active page] [, visible page]]]
void emit_screen(Emitter& e, const Stmt& s) {
    std::string given, args;
    const char* bits[] = {"screen_given_mode", "", "screen_given_active", "screen_given_visible"};
    for (size_t i = 0; i < 4; ++i) {
        if (i == 1) continue;  // the colour switch of old colour adapters does nothing here
        bool present = i < s.args.size() && s.args[i];
        args += (present ? e.conv(*s.args[i], BasicType::long_) : "0") + (i < 3 ? ", " : "");
        if (present) given += std::string(given.empty() ? "" : " | ") + bits[i];
    }
    e.line("screen_statement(" + args + ", " + (given.empty() ? "0" : given) + ");");
    e.frame(s, false);
}

// PCOPY from, to
void emit_pcopy(Emitter& e, const Stmt& s) {
    e.line("copy_page(" + e.conv(*s.args[0], BasicType::long_) + ", " + e.conv(*s.args[1], BasicType::long_) + ");");
    e.frame(s, false);
}

const StatementForm statements[] = {
    {Keyword::screen, "[n] [, [n] [, [n] [, n]]]", emit_screen},
    {Keyword::pcopy, "n, n", emit_pcopy},
};

std::string image_size(Emitter& e, const std::vector<ExprPtr>& args, const char* fn) {
    if (args.empty()) return std::string(fn) + "(0, false)";
    return std::string(fn) + "(" + e.conv(*args[0], BasicType::long_) + ", true)";
}

const LibraryProcedure procedures[] = {
    {"IMAGEWIDTH", true, BasicType::long_, 0, 1, {ArgKind::number},
     [](Emitter& e, const std::vector<ExprPtr>& a) { return image_size(e, a, "image_width"); }},
    {"IMAGEHEIGHT", true, BasicType::long_, 0, 1, {ArgKind::number},
     [](Emitter& e, const std::vector<ExprPtr>& a) { return image_size(e, a, "image_height"); }},
};

}  // namespace

const OperationArea screen_operations{statements, std::size(statements), nullptr, 0, procedures, std::size(procedures)};
