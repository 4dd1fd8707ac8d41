// Nested floating-point loops, as floats.bas does it: a function summed over a grid of
// 6000 by 6000 points.
#include <cstdint>
#include <cstdio>

int main() {
    double sum = 0;
    for (int32_t i = 1; i <= 6000; ++i) {
        double x = i / 6000.0;
        for (int32_t j = 1; j <= 6000; ++j) {
            double y = j / 6000.0;
            sum = sum + x * y + (x - y) * (x - y) / (1 + x + y);
        }
    }
    std::printf("%15.6f\n", sum);
}
