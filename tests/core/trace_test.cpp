// The key-to-pixel trace: lines of a stage name, a monotonic time and the number that ties
// a key's stages together, written only while a trace file is open.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/core/trace.h"

namespace {

struct Line {
    std::string stage;
    long long at = 0;
    long long value = 0;
};

std::vector<Line> read_lines(const std::string& path) {
    std::vector<Line> lines;
    std::ifstream in(path);
    Line line;
    while (in >> line.stage >> line.at >> line.value) lines.push_back(line);
    return lines;
}

TEST(Trace, EveryStageIsWrittenByNameInTimeOrderOnlyWhileOn) {
    char path[] = "/tmp/varno-trace-test-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);

    trace_event(TraceStage::key_down);  // no trace yet: nothing written
    ASSERT_TRUE(trace_start(path));
    const char* names[] = {"key_down",       "key_taken",    "key_echoed",     "composition_started",
                           "frame_composed", "redraw_asked", "render_started", "frame_drawn"};
    const int stage_count = static_cast<int>(std::size(names));
    for (int i = 0; i < stage_count; ++i) trace_event(static_cast<TraceStage>(i), 1000 + i);
    trace_stop();
    trace_event(TraceStage::frame_drawn);  // stopped: nothing written

    std::vector<Line> lines = read_lines(path);
    ASSERT_EQ(lines.size(), static_cast<size_t>(stage_count));
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].stage, names[i]);
        EXPECT_EQ(lines[i].value, 1000 + static_cast<long long>(i));
        EXPECT_GT(lines[i].at, 0);
        if (i > 0) {
            EXPECT_GE(lines[i].at, lines[i - 1].at);
        }
    }
    std::remove(path);
}

TEST(Trace, AFileThatCannotBeOpenedLeavesTheTraceOff) {
    EXPECT_FALSE(trace_start("/nonexistent-folder/trace"));
    EXPECT_FALSE(trace_on.load());
}

}  // namespace
