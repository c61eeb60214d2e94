// Names that are no definition at namespace scope: none of them clashes.

namespace vtl {

class Click;

namespace {

struct Click {
    int unused = 0;
};

} // namespace

int count(const char* text) {
    struct Click {
        int local = 0;
    };
    return text ? 1 : 0;
}

} // namespace vtl
