/*
 * Posts a statistics file through an HttpPoster and turns the outcome into one Reply: the response
 * body, or a failure for a refused address, a transport error or a status of 400 and above.
 */
#include "app/network/HttpStatsUploadTransport.h"

#include "app/network/NetworkEndpoints.h"
#include "platform/foundation/DispatchQueue.h"

namespace vtl {

HttpStatsUploadTransport::HttpStatsUploadTransport(double timeoutSeconds)
    : poster_(timeoutSeconds) {}

void HttpStatsUploadTransport::post(StatsUploadRequest request, std::function<void(Reply)> done) {
    // "Current-Type" is what the server has always read; "Content-Type" is the real header.
    HttpPoster::Headers headers = {{"Content-Length", std::to_string(request.body.size())},
                                   {"Current-Type", "application/zip"},
                                   {"Content-Type", "application/zip"}};
    const std::string url = statsUploadUrl(request.fileName);
    if (url.empty()) {
        // The lambda captures a weak pointer instead of the transport: once the transport is
        // destroyed, lock() gives null and done is not called.
        DispatchQueue::mainQueue()->async([alive = std::weak_ptr<int>(alive_), done = std::move(done)] {
            if (alive.lock())
                done(Reply(fail("The statistics address must be https, or http on 127.0.0.1.")));
        });
        return;
    }
    // The body is moved only here, after Content-Length has read its size.
    poster_.post(url, headers, std::move(request.body), [done = std::move(done)](HttpReply reply) {
        // The error text is tested before the status. Anything below 400 counts as success, so a
        // 302 hands over its body just as a 200 does.
        if (!reply.error.empty())
            done(Reply(fail(reply.error)));
        else if (reply.status >= 400)
            done(Reply(fail("The server answered " + std::to_string(reply.status) + ".")));
        else
            done(Reply(std::move(reply.body)));
    });
}

void HttpStatsUploadTransport::finishPending(double maximumSeconds) {
    poster_.waitForPending(maximumSeconds);
}

} // namespace vtl
