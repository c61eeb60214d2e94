#include <cstdio>

namespace {

// Each program's own: programs are not batched together.
int usage() {
    std::puts("usage: second");
    return 2;
}

} // namespace

int main() {
    return usage();
}
