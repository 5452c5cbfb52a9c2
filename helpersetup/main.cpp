#include <cstdio>

int main() {
    std::fputs("usage: velmo-helper-setup approve\n", stderr);
    return 2;
}
