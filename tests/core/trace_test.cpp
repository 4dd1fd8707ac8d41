// The key-to-pixel trace: lines of a stage name and a monotonic time, written only while
// a trace file is open.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/core/trace.h"

namespace {

struct Line {
    std::string stage;
    long long at = 0;
};

std::vector<Line> read_lines(const std::string& path) {
    std::vector<Line> lines;
    std::ifstream in(path);
    Line line;
    while (in >> line.stage >> line.at) lines.push_back(line);
    return lines;
}

TEST(Trace, EveryStageIsWrittenByNameInTimeOrderOnlyWhileOn) {
    char path[] = "/tmp/varno-trace-test-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);

    trace_event(TraceStage::key_down);  // no trace yet: nothing written
    ASSERT_TRUE(trace_start(path));
    const TraceStage stages[] = {TraceStage::key_down, TraceStage::key_taken, TraceStage::key_echoed,
                                 TraceStage::frame_composed, TraceStage::frame_drawn};
    for (TraceStage stage : stages) trace_event(stage);
    trace_stop();
    trace_event(TraceStage::frame_drawn);  // stopped: nothing written

    std::vector<Line> lines = read_lines(path);
    ASSERT_EQ(lines.size(), 5u);
    const char* names[] = {"key_down", "key_taken", "key_echoed", "frame_composed", "frame_drawn"};
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].stage, names[i]);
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
