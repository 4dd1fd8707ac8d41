// Nothing but the start and the end of a program, as empty.bas.
#include <cstdio>

int main() { std::puts("done"); }
