#include <cstdio>

int main() {
    std::puts("Purrlocke");
    return 0;
}
