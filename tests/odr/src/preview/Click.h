#pragma once
// An animated click of a preview: the same name, another class.

namespace vtl {

class [[nodiscard]] Click {
public:
    Click(double seconds, unsigned count)
        : seconds_(seconds)
        , count_(count) {}
    unsigned clickCount() const { return count_; }

private:
    double seconds_;
    unsigned count_;
};

} // namespace vtl
