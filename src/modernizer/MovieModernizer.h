#pragma once
// The movie modernizer tool's work: one legacy movie converted into a modern .mov, written beside
// its target and renamed over it only once complete and on disk, so neither the source nor an
// older target is ever lost to a failed run. A movie without legacy tracks is copied byte for
// byte. Free functions; one run per call.

#include "platform/foundation/Result.h"

#include <string>
#include <vector>

namespace vtl {

// Converts `source` into `destination` (the same path: in place). On failure nothing is changed
// and no temporary file is left.
Status modernizeMovie(const std::string& source, const std::string& destination);

// The command line `vistrel-movie-modernizer source [destination]` without the program name; logs
// its lines and answers the exit status (0 converted or help shown, 1 failed, 2 no source or an
// unknown option).
int runMovieModernizer(const std::vector<std::string>& arguments);

} // namespace vtl
