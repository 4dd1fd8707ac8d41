// String building, as strings.bas does it: a text grown a character at a time, then
// searched, cut and joined.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>

int main() {
    int32_t total = 0;
    for (int32_t round = 1; round <= 300; ++round) {
        std::string s;
        for (int32_t i = 1; i <= 3000; ++i) {
            s += static_cast<char>(65 + i % 26);
            if (i % 10 == 0) s += ' ';
        }
        std::string left = s.substr(0, 40), right = s.substr(s.size() - 40);
        for (char& c : left) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (char& c : right) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string t = left + right + s.substr(999, 20);
        size_t found = s.find("XYZ A");
        total += static_cast<int32_t>(s.size()) + (found == std::string::npos ? 0 : static_cast<int32_t>(found) + 1) +
                 static_cast<unsigned char>(s[static_cast<size_t>(round - 1)]) + static_cast<int32_t>(t.size());
    }
    std::printf(" %d \n", total);
}
