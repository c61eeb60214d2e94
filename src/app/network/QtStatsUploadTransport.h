#pragma once
// The statistics upload over HTTP: POST to "<stats base>/userstats.php?filename=<name>" with the
// file's bytes. Owned by the application; main thread.

#include "app/network/HttpPoster.h"
#include "app/stats/StatsUploadTransport.h"

namespace vtl {

class QtStatsUploadTransport : public StatsUploadTransport {
public:
    explicit QtStatsUploadTransport(double timeoutSeconds = HttpPoster::defaultTimeoutSeconds);
    void post(StatsUploadRequest request, std::function<void(Reply)> done) override;
    void finishPending(double maximumSeconds) override;

private:
    HttpPoster poster_;
};

} // namespace vtl
