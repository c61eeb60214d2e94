#pragma once
// The statistics upload over HTTP: POST to "<stats base>/userstats.php?filename=<name>" with the
// file's bytes. Owned by the application; main thread.

#include "app/stats/StatsUploadTransport.h"
#include "platform/network/HttpPoster.h"

#include <memory>

namespace vtl {

class HttpStatsUploadTransport : public StatsUploadTransport {
public:
    explicit HttpStatsUploadTransport(double timeoutSeconds = HttpPoster::defaultTimeoutSeconds);
    void post(StatsUploadRequest request, std::function<void(Reply)> done) override;
    void finishPending(double maximumSeconds) override;

private:
    HttpPoster poster_;
    // A refusal is answered from the event loop, as a reply is; it is dropped with the transport.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace vtl
