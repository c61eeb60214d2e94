#pragma once
// The key of the time setters for tests and benchmarks, which place their objects directly (see
// model/TimeMoveKey.h). The maker it comes from is in the tests' support library (test_support),
// which every test and benchmark program links.

#include "model/TimeMoveKey.h"

namespace vtl::test {

inline TimeMoveKey timeMoveKey() {
    return TimeMoveKeyMaker::make();
}

} // namespace vtl::test
