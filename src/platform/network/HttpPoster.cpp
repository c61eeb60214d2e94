/*
 * Sends requests through one QNetworkAccessManager and turns each finished reply into a plain
 * HttpReply for the caller's callback. The callback runs from Qt's finished signal, so an event
 * loop must turn, either the application's own or the one waitForPending drives. The poster and
 * its reply handlers share the pending count: post raises it and the handler lowers it.
 */
#include "platform/network/HttpPoster.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <chrono>

namespace vtl {

HttpPoster::HttpPoster(double timeoutSeconds)
    : timeoutSeconds_(timeoutSeconds)
    , manager_(std::make_unique<QNetworkAccessManager>())
    , pending_(std::make_shared<std::size_t>(0)) {
    manager_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpPoster::~HttpPoster() {
    // Replies of requests aborted here must not reach users that are going too.
    for (QNetworkReply* reply : manager_->findChildren<QNetworkReply*>()) {
        // abort() emits finished by itself, so the handler has to be cut off first or done would
        // run during destruction.
        reply->disconnect();
        reply->abort();
    }
}

void HttpPoster::post(const std::string& url, const Headers& headers, std::vector<std::uint8_t> body,
                      std::function<void(HttpReply)> done) {
    QNetworkRequest request(QUrl(QString::fromStdString(url)));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // In milliseconds: the default of 20 becomes 20000. It is read per request, so a later
    // setTimeoutSeconds leaves running requests as they are.
    request.setTransferTimeout(static_cast<int>(timeoutSeconds_ * 1000));
    for (const auto& [name, value] : headers)
        request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    const QByteArray bytes(reinterpret_cast<const char*>(body.data()), static_cast<qsizetype>(body.size()));
    QNetworkReply* reply = manager_->post(request, bytes);
    ++*pending_;
    std::shared_ptr<std::size_t> pending = pending_;
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, pending, done = std::move(done)] {
        // Lowered before done runs, so a callback that asks pending() no longer counts its own
        // request.
        --*pending;
        HttpReply result;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        result.status = status.isValid() ? status.toInt() : 0;
        const QByteArray data = reply->readAll();
        result.body.assign(data.begin(), data.end());
        if (result.status == 0) result.error = reply->errorString().toStdString();
        // The reply is still emitting its signal here, so its deletion is left to the event loop.
        reply->deleteLater();
        if (done) done(std::move(result));
    });
}

bool HttpPoster::waitForPending(double maximumSeconds) {
    const QDeadlineTimer deadline(std::chrono::milliseconds(static_cast<long long>(maximumSeconds * 1000)));
    // Callbacks run inside this loop and may post again, which keeps it going until the deadline.
    while (*pending_ > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return *pending_ == 0;
}

} // namespace vtl
