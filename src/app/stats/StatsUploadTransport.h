#pragma once
// How statistics files reach the server: one POST per file to "userstats.php?filename=<name>" on
// the statistics host. The program implements it over HTTP; tests with a loopback server. Not
// owned by its users; main thread.

#include "platform/foundation/Result.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vtl {

struct StatsUploadRequest {
    std::string fileName; // goes into the query
    std::vector<std::uint8_t> body;
    bool allowsCellular = false;
};

class StatsUploadTransport {
public:
    using Reply = Result<std::vector<std::uint8_t>>; // the reply body, or why there is none
    virtual ~StatsUploadTransport() = default;
    // `done` runs once on the main thread, never inside this call.
    virtual void post(StatsUploadRequest request, std::function<void(Reply)> done) = 0;
    // Lets running requests finish, for at most the given time (at quit).
    virtual void finishPending(double maximumSeconds) = 0;
};

} // namespace vtl
