#pragma once
// Where the video service answers: sign-in page, token, API and upload addresses, the watch page of
// an uploaded video, and the scopes asked for. One table for the whole program; the environment's
// VISTREL_VIDEO_SERVICE_BASE_URL replaces every address with one under that base (tests and
// developers run a service of their own). Only https addresses are used, except a base on
// 127.0.0.1. Plain values; main thread only.

#include "platform/foundation/Result.h"

#include <QString>
#include <QUrl>

namespace vtl {

struct VideoServiceEndpoints {
    QUrl authorization;
    QUrl token;
    QUrl api;
    QUrl upload;
    // The watch page; the video id is appended.
    QUrl watch;
    QString scope;
    // Set for a loopback base: session addresses must then lie under it.
    QUrl loopbackBase;

    // The built-in table, or the one under VISTREL_VIDEO_SERVICE_BASE_URL; fails for an address
    // that is neither https nor a 127.0.0.1 base.
    static Result<VideoServiceEndpoints> fromEnvironment();
    static Result<VideoServiceEndpoints> underBase(const QUrl& base);
    static VideoServiceEndpoints builtIn();

    // Whether an upload session address the service handed back may be used.
    bool acceptsSessionUrl(const QUrl& url) const;
    QUrl watchUrl(const QString& videoId) const;
};

} // namespace vtl
