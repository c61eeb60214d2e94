/*
 * Builds a default TimeMoveKey, which timeMoveKey() passes on to tests and benchmarks.
 */
#include "model/TimeMoveKey.h"

namespace vtl::test {

TimeMoveKey TimeMoveKeyMaker::make() {
    return TimeMoveKey();
}

} // namespace vtl::test
