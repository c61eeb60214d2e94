#pragma once
// A recorded pointer event.

namespace vtl {

class Click {
public:
    explicit Click(unsigned count)
        : count_(count) {}
    unsigned clickCount() const { return count_; }

private:
    unsigned count_;
};

} // namespace vtl
