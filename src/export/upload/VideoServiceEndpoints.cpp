/*
 * Builds the table of service addresses and the client registration, and decides which addresses
 * may be used. fromEnvironment() takes either the built-in table or one derived from a single base
 * address, which underBase() checks before it builds anything from it. The loopback base recorded
 * there later selects the rule by which acceptsSessionUrl() judges an upload session address
 * handed back by the service.
 */
#include "export/upload/VideoServiceEndpoints.h"

#include "export/upload/VideoServiceRegistration.h"

#include <QHostAddress>
#include <QUrlQuery>

#ifndef VISTREL_BUILT_IN_CLIENT_ID
#define VISTREL_BUILT_IN_CLIENT_ID ""
#endif
#ifndef VISTREL_BUILT_IN_CLIENT_SECRET
#define VISTREL_BUILT_IN_CLIENT_SECRET ""
#endif

namespace vtl {

namespace {

// The upload itself, plus the e-mail address that names the signed-in user.
const char* const builtInScope = "video.upload openid email";

bool isLoopbackHttp(const QUrl& url) {
    return url.scheme() == QLatin1String("http") && QHostAddress(url.host()) == QHostAddress::LocalHost;
}

bool isUsable(const QUrl& url) {
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("https") || isLoopbackHttp(url));
}

// Adds one path segment and keeps scheme, host and port. The slash is put in only when it is
// missing, so the base paths /dev and /dev/ both give /dev/auth.
QUrl appendPath(QUrl base, const QString& leaf) {
    QString path = base.path();
    if (!path.endsWith('/')) path += '/';
    base.setPath(path + leaf);
    return base;
}

} // namespace

VideoServiceEndpoints VideoServiceEndpoints::builtIn() {
    VideoServiceEndpoints endpoints;
    endpoints.authorization = QUrl("https://accounts.video-service.morlunesoftware.com/auth");
    endpoints.token = QUrl("https://accounts.video-service.morlunesoftware.com/token");
    endpoints.api = QUrl("https://api.video-service.morlunesoftware.com/v3");
    endpoints.upload = QUrl("https://upload.video-service.morlunesoftware.com/v3");
    endpoints.watch = QUrl("https://video-service.morlunesoftware.com/watch?v=");
    endpoints.scope = QString::fromLatin1(builtInScope);
    return endpoints;
}

Result<VideoServiceEndpoints> VideoServiceEndpoints::underBase(const QUrl& base) {
    if (!base.isValid() || !isUsable(base))
        return fail("The video service's address must be https, or http on 127.0.0.1.");
    VideoServiceEndpoints endpoints;
    endpoints.authorization = appendPath(base, "auth");
    endpoints.token = appendPath(base, "token");
    endpoints.api = appendPath(base, "api");
    endpoints.upload = appendPath(base, "upload");
    endpoints.watch = appendPath(base, "watch");
    QUrlQuery query;
    query.addQueryItem("v", QString());
    endpoints.watch.setQuery(query);
    endpoints.scope = QString::fromLatin1(builtInScope);
    // Left empty for an https base, whose session addresses are then held to https and the upload
    // host.
    if (isLoopbackHttp(base)) endpoints.loopbackBase = base;
    return endpoints;
}

Result<VideoServiceEndpoints> VideoServiceEndpoints::fromEnvironment() {
    const QByteArray base = qgetenv("VISTREL_VIDEO_SERVICE_BASE_URL");
    if (base.isEmpty()) return builtIn();
    return underBase(QUrl(QString::fromUtf8(base)));
}

// insertSession() puts the Location header through this before any of the movie goes to that
// address.
bool VideoServiceEndpoints::acceptsSessionUrl(const QUrl& url) const {
    if (!url.isValid()) return false;
    if (!loopbackBase.isEmpty())
        return url.scheme() == loopbackBase.scheme() && url.host() == loopbackBase.host() &&
               url.port() == loopbackBase.port() && url.path().startsWith(loopbackBase.path());
    return url.scheme() == QLatin1String("https") && url.host() == upload.host();
}

QUrl VideoServiceEndpoints::watchUrl(const QString& videoId) const {
    QUrl url = watch;
    // The table's query is replaced as a whole, not added to, so v appears once.
    QUrlQuery query;
    query.addQueryItem("v", videoId);
    url.setQuery(query);
    return url;
}

VideoServiceRegistration VideoServiceRegistration::fromEnvironment() {
    VideoServiceRegistration registration;
    registration.clientId = qEnvironmentVariable("VISTREL_VIDEO_SERVICE_CLIENT_ID");
    registration.clientSecret = qEnvironmentVariable("VISTREL_VIDEO_SERVICE_CLIENT_SECRET");
    // Id and secret are replaced as a pair: a secret set in the environment without an id is
    // dropped, so it is not combined with the build's id.
    if (registration.clientId.isEmpty()) {
        registration.clientId = QString::fromLatin1(VISTREL_BUILT_IN_CLIENT_ID);
        registration.clientSecret = QString::fromLatin1(VISTREL_BUILT_IN_CLIENT_SECRET);
    }
    return registration;
}

} // namespace vtl
