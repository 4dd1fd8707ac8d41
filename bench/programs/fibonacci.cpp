// Recursion, as fibonacci.bas does it: the 37th Fibonacci number by a function that
// calls itself twice.
#include <cstdint>
#include <cstdio>

namespace {

int32_t fib(int32_t n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

}  // namespace

int main() { std::printf(" %d \n", fib(37)); }
