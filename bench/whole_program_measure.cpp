// Measures VarnoOS as a whole on the X display: the time from start to the first frame
// showing "Halvik Workstation", the processor time used while the boot prompt waits, the
// program's own memory there (private dirty pages, by mapping), and the time from a key
// press to its echo in the window's pixels for 200 keys, seen from outside the program.
// With the program's key-to-pixel trace (VARNO_TRACE) it accounts for every key's time
// stage by stage: the window thread's key_down, the line input taking the key, its echo
// in the page, the composition that saw the echo, the published frame, the window's
// render of it, the swap, and this process seeing the glyph; keys over one frame at
// 60 Hz are listed with their stages.

#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/process_measure.h"
#include "e2e/program_runner.h"

namespace {

using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point start) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

long peak_resident_kb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5)];
}

// Microseconds on the monotonic clock, as the program's trace writes them.
int64_t monotonic_us() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

constexpr const char* stage_names[] = {"key_down",       "key_taken",      "key_echoed",
                                       "composition_started", "frame_composed", "render_started",
                                       "frame_drawn"};
constexpr size_t stage_count = sizeof(stage_names) / sizeof(stage_names[0]);
enum Stage : size_t { key_down, key_taken, key_echoed, composition_started, frame_composed, render_started, frame_drawn };

struct TraceLine {
    int64_t at = 0;
    int64_t value = 0;
};

// Every stage's lines from the trace file, in time order.
std::vector<std::vector<TraceLine>> read_trace(const std::string& path) {
    std::vector<std::vector<TraceLine>> lines(stage_count);
    std::ifstream in(path);
    std::string name;
    long long at = 0, value = 0;
    while (in >> name >> at >> value) {
        for (size_t i = 0; i < stage_count; ++i) {
            if (name == stage_names[i]) lines[i].push_back({at, value});
        }
    }
    for (auto& l : lines) std::sort(l.begin(), l.end(), [](const TraceLine& a, const TraceLine& b) { return a.at < b.at; });
    return lines;
}

// The first line at or after `from` whose value is at least `least`, or null.
const TraceLine* first_after(const std::vector<TraceLine>& lines, int64_t from, int64_t least = INT64_MIN) {
    auto it = std::lower_bound(lines.begin(), lines.end(), from,
                               [](const TraceLine& l, int64_t t) { return l.at < t; });
    for (; it != lines.end(); ++it) {
        if (it->value >= least) return &*it;
    }
    return nullptr;
}

// Kilobytes of one field of /proc/PID/smaps_rollup.
long rollup_kb(pid_t pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    }
    return -1;
}

// Private dirty kilobytes by mapping (the heap, anonymous memory, each file), largest first.
std::vector<std::pair<long, std::string>> private_dirty_by_mapping(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
    std::string line, name;
    std::vector<std::pair<long, std::string>> sizes;
    auto add = [&](const std::string& n, long kb) {
        for (auto& s : sizes) {
            if (s.second == n) {
                s.first += kb;
                return;
            }
        }
        sizes.push_back({kb, n});
    };
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        // A mapping's header starts with its address range.
        const size_t dash = line.find('-');
        if (dash != std::string::npos && dash < 17 && line.find(':') > dash && std::isxdigit(static_cast<unsigned char>(line[0])) &&
            line.rfind("Private_Dirty", 0) != 0) {
            std::istringstream fields(line);
            std::string range, perms, offset, dev, inode;
            fields >> range >> perms >> offset >> dev >> inode;
            std::getline(fields, name);
            name.erase(0, name.find_first_not_of(' '));
            if (name.empty()) name = "[anonymous]";
            const size_t slash = name.rfind('/');
            if (slash != std::string::npos) name = name.substr(slash + 1);
        } else if (line.rfind("Private_Dirty:", 0) == 0) {
            long kb = std::stol(line.substr(14));
            if (kb > 0) add(name, kb);
        }
    }
    std::sort(sizes.rbegin(), sizes.rend());
    return sizes;
}

double load_average() {
    double load = -1;
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = -1;
        std::fclose(f);
    }
    return load;
}

// The outside probe's view of one text cell: its top 12 pixel rows (the cursor's lines
// at the bottom of the cell blink by themselves and are left out), read straight from
// the window; one small image per look, so that looking often does not keep the display
// server from drawing the program's frames.
bool read_cell(Display* d, Window w, int column, int row, std::vector<uint32_t>& out) {
    XImage* image = XGetImage(d, w, column * 8, row * 16, 8, 12, AllPlanes, ZPixmap);
    if (!image) return false;
    out.resize(8 * 12);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 8; ++x) out[static_cast<size_t>(y * 8 + x)] = static_cast<uint32_t>(XGetPixel(image, x, y));
    }
    XDestroyImage(image);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "build-bench/program/varnoos";
    Display* d = test_display();
    if (!d) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }

    std::vector<double> starts;
    for (int run = 0; run < 5; ++run) {
        auto begin = clock_type::now();
        Program program(d, path);
        if (!program.wait_for_window()) return 1;
        while (program.screen()[0] != "Halvik Workstation" && ms_since(begin) < 10000) pause_ms(2);
        starts.push_back(ms_since(begin));
        program.type("q\n");
        while (program.screen()[24] != "Press any key to continue" && ms_since(begin) < 20000) pause_ms(5);
        program.type("q");
        program.wait_for_exit();
    }

    char trace_path[] = "/tmp/varno-trace-XXXXXX";
    int trace_fd = mkstemp(trace_path);
    if (trace_fd >= 0) close(trace_fd);
    setenv("VARNO_TRACE", trace_path, 1);
    Program program(d, path);
    unsetenv("VARNO_TRACE");
    program.wait_for_window();
    while (program.screen()[2] != "boot:") pause_ms(5);
    pid_t pid = program.pid();

    // Processor time while the program waits at the prompt.
    long before = cpu_ticks(pid);
    pause_ms(10000);
    long used = cpu_ticks(pid) - before;
    double cpu_percent = 100.0 * static_cast<double>(used) / static_cast<double>(sysconf(_SC_CLK_TCK)) / 10.0;

    // Memory of the program's own at the idle prompt: private dirty pages (the shared
    // library pages of the software GL dominate the resident size but are not its own).
    const long private_dirty = rollup_kb(pid, "Private_Dirty");
    const auto dirty_by_mapping = private_dirty_by_mapping(pid);

    // Key to echo, from outside: each letter is pressed with XTest and the cell it must
    // show in (after "boot: ", wrapping at the 80th column) is read from the window until
    // its pixels change. The pauses between keys vary, so that the presses fall at every
    // phase of the program's periodic work.
    constexpr int key_count = 200;
    std::vector<double> latencies;
    std::vector<int64_t> sent_us, seen_us;
    XSetInputFocus(d, program.window(), RevertToPointerRoot, CurrentTime);
    XSync(d, False);
    const double load_before_keys = load_average();
    std::vector<uint32_t> before_cell, cell;
    for (int i = 0; i < key_count; ++i) {
        const char c = static_cast<char>('a' + i % 26);
        const int position = 6 + i;
        const int column = position % 80, row = 2 + position / 80;
        read_cell(d, program.window(), column, row, before_cell);
        const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(std::string(1, c).c_str()));
        auto begin = clock_type::now();
        sent_us.push_back(monotonic_us());
        XTestFakeKeyEvent(d, code, True, 0);
        XFlush(d);
        while (read_cell(d, program.window(), column, row, cell) && cell == before_cell && ms_since(begin) < 2000) {
        }
        seen_us.push_back(monotonic_us());
        latencies.push_back(ms_since(begin));
        XTestFakeKeyEvent(d, code, False, 0);
        XFlush(d);
        pause_ms(20 + (i * 7) % 17);
    }
    const double load_after_keys = load_average();
    long peak = peak_resident_kb(pid);
    // Every key must have shown as itself: a probe that saw something else measured nothing.
    ScreenRows shown = program.screen();
    std::string typed;
    for (int r = 2; r < 2 + (6 + key_count + 79) / 80; ++r) typed += shown[static_cast<size_t>(r)] + std::string(80 - std::min<size_t>(80, shown[static_cast<size_t>(r)].size()), ' ');
    int wrong = 0;
    for (int i = 0; i < key_count; ++i) {
        if (typed.size() <= static_cast<size_t>(6 + i) || typed[static_cast<size_t>(6 + i)] != static_cast<char>('a' + i % 26)) ++wrong;
    }

    std::printf("start-up to first frame with \"Halvik Workstation\" (ms), 5 runs:");
    for (double s : starts) std::printf(" %.0f", s);
    std::printf("\nkey press to echo in the window's pixels, outside probe (ms), %d keys: p50 %.1f  p90 %.1f  "
                "p95 %.1f  max %.1f  (load %.2f before, %.2f after; goals p95 <= 17, max <= 25, p50 < 10)\n",
                key_count, percentile(latencies, 0.5), percentile(latencies, 0.9), percentile(latencies, 0.95),
                percentile(latencies, 1.0), load_before_keys, load_after_keys);
    if (wrong) std::printf("  %d keys did not show as typed\n", wrong);

    // Each key's stages, tied together by the trace's numbers: the echo's wanted-frame
    // count, the first composition that saw it, the frame it published, the first render
    // and swap of that frame or a newer one.
    static constexpr const char* gap_names[] = {
        "XTest press to key_down (window thread)", "key_down to the line input taking it",
        "taken to echoed in the page", "echoed to a composition starting", "composition to the published frame",
        "published to the window's render starting", "render start to the swapped frame",
        "swapped to seen in the pixels"};
    constexpr size_t gap_count = sizeof(gap_names) / sizeof(gap_names[0]);
    auto trace = read_trace(trace_path);
    std::vector<std::vector<double>> gaps(gap_count);
    std::vector<std::pair<size_t, std::vector<double>>> slow;
    std::vector<size_t> untraced;
    for (size_t k = 0; k < sent_us.size(); ++k) {
        std::vector<int64_t> at;
        const TraceLine* down = first_after(trace[key_down], sent_us[k]);
        const TraceLine* taken = down ? first_after(trace[key_taken], down->at) : nullptr;
        const TraceLine* echoed = taken ? first_after(trace[key_echoed], taken->at) : nullptr;
        // The echo counts in the page before its trace line is written, and a composition
        // may begin in between: compositions and frames are looked for from the moment
        // the key was taken.
        const TraceLine* composing = echoed ? first_after(trace[composition_started], taken->at, echoed->value) : nullptr;
        const TraceLine* composed = composing ? first_after(trace[frame_composed], composing->at) : nullptr;
        const TraceLine* render = composed ? first_after(trace[render_started], composed->at, composed->value) : nullptr;
        const TraceLine* drawn = render ? first_after(trace[frame_drawn], render->at, composed->value) : nullptr;
        // A composition that began just before the echo counted in the page, and took its
        // snapshot just after, showed it already: when the frame found by the count was
        // drawn only after the glyph was seen, the key's frame is the first published
        // after the key was taken, and its composition the last that began before it.
        if (echoed && drawn && drawn->at > seen_us[k] + 1000) {
            composed = first_after(trace[frame_composed], taken->at);
            composing = nullptr;
            for (const TraceLine& l : trace[composition_started]) {
                if (composed && l.at <= composed->at) composing = &l;
            }
            render = composing ? first_after(trace[render_started], composed->at, composed->value) : nullptr;
            drawn = render ? first_after(trace[frame_drawn], render->at, composed->value) : nullptr;
        }
        if (!drawn) {
            untraced.push_back(k);
            continue;
        }
        // The swap's trace line is written once the swap returns, which may be after the
        // display server already shows the pixels: the swap then ends when they were seen.
        const int64_t times[] = {sent_us[k], down->at, taken->at, std::min(echoed->at, composing->at), composing->at,
                                 composed->at, render->at, std::min(drawn->at, seen_us[k]), seen_us[k]};
        std::vector<double> key_gaps;
        for (size_t g = 0; g < gap_count; ++g) key_gaps.push_back(static_cast<double>(times[g + 1] - times[g]) / 1000.0);
        for (size_t g = 0; g < gap_count; ++g) gaps[g].push_back(key_gaps[g]);
        if (latencies[k] > 17.0) slow.push_back({k, key_gaps});
    }
    std::printf("where a key's time goes (ms, %zu of %zu keys traced whole):\n", gaps[0].size(), sent_us.size());
    for (size_t g = 0; g < gap_count; ++g) {
        std::printf("  %-44s p50 %6.2f  p95 %6.2f  max %6.2f\n", gap_names[g], percentile(gaps[g], 0.5),
                    percentile(gaps[g], 0.95), percentile(gaps[g], 1.0));
    }
    if (!untraced.empty()) {
        std::printf("keys whose stages the trace does not tie together:");
        for (size_t k : untraced) std::printf(" %zu (%.1f ms)", k, latencies[k]);
        std::printf("\n");
    }
    std::printf("keys over 17 ms (%zu), each stage in ms in the order above:\n", slow.size());
    for (const auto& [k, key_gaps] : slow) {
        std::printf("  key %3zu  %5.1f:", k, latencies[k]);
        for (double g : key_gaps) std::printf(" %6.2f", g);
        std::printf("\n");
    }
    std::remove(trace_path);
    std::printf("processor use while the boot prompt waits 10 s: %.2f %% of one core (goal <= 1.5)\n", cpu_percent);
    std::printf("private dirty memory at the idle prompt (Private_Dirty): %ld KB (goal <= 20480); largest parts:",
                private_dirty);
    for (size_t i = 0; i < dirty_by_mapping.size() && i < 6; ++i) {
        std::printf(" %s %ld KB%s", dirty_by_mapping[i].second.c_str(), dirty_by_mapping[i].first,
                    i + 1 < std::min<size_t>(6, dirty_by_mapping.size()) ? "," : "");
    }
    std::printf("\npeak resident memory: %ld KB\n", peak);
    return 0;
}
