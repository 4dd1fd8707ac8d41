// The primes below 10^7 by the sieve of Eratosthenes, as sieve.bas does it.
#include <cstdint>
#include <cstdio>
#include <vector>

int main() {
    const int32_t limit = 10000000;
    std::vector<int16_t> crossed(limit + 1);
    int32_t count = 0;
    for (int32_t i = 2; i <= limit; ++i) {
        if (crossed[i] == 0) {
            ++count;
            if (i <= limit / i) {
                for (int32_t j = i * i; j <= limit; j += i) crossed[j] = 1;
            }
        }
    }
    std::printf(" %d \n", count);
}
