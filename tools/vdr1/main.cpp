// The vendor directory on the terminal.
#include <cstdio>

int main() {
    std::fputs("vdr1: the program is being built; nothing runs yet.\n", stderr);
    return 0;
}
