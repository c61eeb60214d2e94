#pragma once
// The key of the time setters for tests and benchmarks, which place their objects directly (see
// model/TimeMoveKey.h).

#include "model/TimeMoveKey.h"

namespace vtl::test {

inline TimeMoveKey timeMoveKey() {
    return TimeMoveKey();
}

} // namespace vtl::test
