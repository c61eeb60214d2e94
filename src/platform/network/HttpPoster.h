#pragma once
// POST requests on Qt Network for the libraries above the platform: redirects are not followed
// (a redirect is the answer), no cookies, a time-out per request. Replies come on the main thread,
// never inside post(). Requests still running when the poster goes are aborted without a reply.
// Owned by its user; main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QNetworkAccessManager;

namespace vtl {

struct [[nodiscard]] HttpReply {
    int status = 0; // the HTTP status, 0 when none came
    std::vector<std::uint8_t> body;
    std::string error; // empty when a reply came (whatever its status)
};

class HttpPoster {
public:
    static constexpr double defaultTimeoutSeconds = 20;
    using Headers = std::vector<std::pair<std::string, std::string>>;

    explicit HttpPoster(double timeoutSeconds = defaultTimeoutSeconds);
    ~HttpPoster();
    HttpPoster(const HttpPoster&) = delete;
    HttpPoster& operator=(const HttpPoster&) = delete;

    void setTimeoutSeconds(double seconds) { timeoutSeconds_ = seconds; }
    void post(const std::string& url, const Headers& headers, std::vector<std::uint8_t> body,
              std::function<void(HttpReply)> done);
    std::size_t pending() const { return *pending_; }
    // Runs the event loop until no request is running or the time is up; whether none runs.
    bool waitForPending(double maximumSeconds);

private:
    double timeoutSeconds_;
    std::unique_ptr<QNetworkAccessManager> manager_;
    std::shared_ptr<std::size_t> pending_;
};

} // namespace vtl
