// VarnoOS as varno translates it from program/varnoos.bas performs the runtime calls of
// the program once written by hand in C++, in the same order and with the same line
// numbers, on every path through it: the translation runs on a stand-in runtime that
// records the calls, and varnoos_calls/ holds what the hand-written program recorded.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct Path {
    const char* name;
    const char* answers;
};

const Path paths[] = {
    {"boot_other", "7"},
    {"explorer", "3|Explorer"},
    {"explorer_lower_case", "3|explorer"},
    {"taskbar_connect", "3|Taskbar|Vantrel"},
    {"taskbar_other", "3|Taskbar|nope"},
    {"linemode_video", "3|LineMode|viewtube.com"},
    {"linemode_own_site", "3|LineMode|varnoos.org"},
    {"linemode_search_varno", "3|LineMode|seekfind.com|varno"},
    {"linemode_search_os", "3|LineMode|seekfind.com|OS"},
    {"linemode_unknown_site", "3|LineMode|example.com"},
    {"calculator", "3|Calculator|3|4"},
    {"antivirus", "3|Antivirus"},
};

std::string record_of(const char* program, const char* answers) {
    std::string command = std::string("VARNO_ANSWERS='") + answers + "' " + program;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "cannot start " + command;
    std::string out;
    std::array<char, 4096> buffer;
    for (size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) out.append(buffer.data(), n);
    pclose(pipe);
    return out;
}

class VarnoOSCalls : public testing::TestWithParam<Path> {};

std::string expected_record(const char* name) {
    std::ifstream in(std::string(VARNO_SOURCE_DIR) + "/tests/program/varnoos_calls/" + name + ".txt");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_P(VarnoOSCalls, TranslatedAsWrittenByHand) {
    std::string translated = record_of(VARNOOS_RECORDED, GetParam().answers);
    EXPECT_NE(translated.find("END\n"), std::string::npos) << translated;
    EXPECT_EQ(translated, expected_record(GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(Paths, VarnoOSCalls, testing::ValuesIn(paths),
                         [](const testing::TestParamInfo<Path>& info) { return std::string(info.param.name); });

}  // namespace
