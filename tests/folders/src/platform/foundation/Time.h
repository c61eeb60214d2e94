#pragma once
namespace vtl {
struct Seconds {
    double value;
};
} // namespace vtl
