// String building and sorting, as strings.bas does it: 6000 words built a character at a
// time, sorted by insertion, then cut and joined.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

int main() {
    const int32_t count = 6000;
    // Slot 0 is never used: the words sit at 1 to count, so the loops below keep the 1-based
    // indices of the program they mirror.
    std::vector<std::string> words(count + 1);
    int32_t seed = 7;
    for (int32_t i = 1; i <= count; ++i) {
        std::string w;
        for (int32_t k = 1; k <= 8; ++k) {
            // Each step stays within 0 to 65535, and the product cannot overflow int32_t (65535 *
            // 1103 + 12345 = 72297450). From seed 7 the first step gives 20066, and 20066 / 256 =
            // 78, 78 % 26 = 0, so the first letter is 'A'.
            seed = (seed * 1103 + 12345) % 65536;
            w += static_cast<char>(65 + seed / 256 % 26);
        }
        words[static_cast<size_t>(i)] = w;
    }
    for (int32_t i = 2; i <= count; ++i) {
        std::string t = words[static_cast<size_t>(i)];
        int32_t j = i - 1;
        while (j >= 1) {
            // Stopping on equal words leaves equal words in their order and ends the shift early.
            if (words[static_cast<size_t>(j)] <= t) break;
            words[static_cast<size_t>(j + 1)] = words[static_cast<size_t>(j)];
            --j;
        }
        words[static_cast<size_t>(j + 1)] = t;
    }
    std::string joined;
    // Words 1, 41, ..., 5961 are taken, 150 in all, each giving four characters, so joined has
    // 600.
    for (int32_t i = 1; i <= count; i += 40) {
        const std::string& w = words[static_cast<size_t>(i)];
        joined += w.substr(0, 3) + static_cast<char>(std::tolower(static_cast<unsigned char>(w.back())));
    }
    size_t found = joined.find('b');
    std::printf("%s %s %s\n", words[1].c_str(), words[count / 2].c_str(), words[count].c_str());
    // The position is counted from 1, with 0 when there is no 'b'.
    std::printf(" %d  %d %s\n", static_cast<int>(joined.size()), found == std::string::npos ? 0 : static_cast<int>(found) + 1,
                joined.substr(0, 24).c_str());
}
