/*
 * Signs in to the video service through the browser, keeps and renews the tokens, and reads the
 * list of video categories. Category requests pass through sendAuthorized(), which adds the access
 * token, refreshes it when needed and gives the handler a finished reply, or null when a refresh
 * failed. Running replies sit in replies_, and each finished handler must take its own out before
 * using it. cancel() raises generation_, so callbacks begun under an older number return without
 * calling anyone.
 */
#include "export/upload/VideoServiceClient.h"

#include "platform/foundation/Log.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QOAuth2AuthorizationCodeFlow>
#include <QOAuthHttpServerReplyHandler>
#include <QRandomGenerator>
#include <QUrlQuery>

namespace vtl {

namespace {

// Set by track() on a reply it cut off, and read by the reply's handler to tell that case apart.
constexpr const char* tooLargeProperty = "vistrelTooLarge";
// An access token this close to its end is refreshed before use.
constexpr qint64 expiryMarginSeconds = 60;

// URL-safe alphabet without "=" padding, the encoding PKCE prescribes for its verifier and
// challenge.
QByteArray base64Url(const QByteArray& bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// The "email" claim of an id token; its signature is not ours to check: it came straight from the
// token endpoint over the connection we opened.
QString emailOfIdToken(const QString& idToken) {
    // A token is header.payload.signature, so the claims are in parts[1]. The size limit bounds
    // the decoding, and malformed JSON ends as an empty string, not an error.
    const QStringList parts = idToken.split('.');
    if (parts.size() < 2 || parts[1].size() > 64 * 1024) return {};
    const QByteArray payload = QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding);
    return QJsonDocument::fromJson(payload).object().value("email").toString();
}

} // namespace

VideoServiceClient::VideoServiceClient(VideoServiceEndpoints endpoints, VideoServiceRegistration registration,
                                       std::filesystem::path keychainPath, QObject* parent)
    : QObject(parent)
    , endpoints_(std::move(endpoints))
    , registration_(std::move(registration))
    , keychainPath_(std::move(keychainPath)) {
    // When loading fails, the default credentials stay and the client starts signed out.
    if (Result<VideoServiceCredentials> stored = keychain::load(keychainPath_))
        credentials_ = std::move(*stored);
    // Every address is checked by the client; redirects would lead elsewhere.
    network_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    signInTimeout_.setSingleShot(true);
    signInTimeout_.setInterval(signInTimeoutMs);
    connect(&signInTimeout_, &QTimer::timeout, this,
            [this] { finishSignIn(fail("The sign-in took too long and was given up.")); });
    retryTimer_.setSingleShot(true);
}

VideoServiceClient::~VideoServiceClient() {
    cancel();
}

void VideoServiceClient::cancel() {
    // Must come before the aborts: abort() emits finished at once, and the handlers recognise the
    // cancel by the changed number. The callers' callbacks are then not run.
    ++generation_;
    retryTimer_.stop();
    retryTimer_.disconnect();
    // The set is emptied before the loop, so no handler run by abort() can change what is being
    // iterated.
    const std::set<QNetworkReply*> running = std::move(replies_);
    replies_.clear();
    for (QNetworkReply* reply : running) {
        reply->abort();
        reply->deleteLater();
    }
    if (signInFlow_) {
        signInTimeout_.stop();
        // Dropping the callback and clearing signInFlow_ silences the flow until it is deleted,
        // because its handlers compare themselves with that pointer.
        signInDone_ = nullptr;
        signInFlow_->deleteLater();
        signInFlow_ = nullptr;
    }
    uploadDone_ = nullptr;
    progress_ = nullptr;
    movie_.close();
    session_.clear();
    resumable_ = false;
}

// Registers a reply so that cancel() can abort it; without this the finished handlers would find
// nothing to erase and ignore the reply. With `json`, the body's size is limited too.
QNetworkReply* VideoServiceClient::track(QNetworkReply* reply, bool json) {
    replies_.insert(reply);
    if (json)
        connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
            // Checking the announced total as well stops an oversized answer early; an unknown
            // total is -1 and passes.
            if (received > largestJsonBytes || total > largestJsonBytes) {
                // Marked before the abort, since abort() runs the finished handler immediately.
                reply->setProperty(tooLargeProperty, true);
                reply->abort();
            }
        });
    return reply;
}

// Sends with at most one refresh beforehand and one after a 401. A stale token goes {false,false}
// to {true,false}, is sent, and on a 401 goes to {true,true} and is sent a last time. `send` may
// run twice, so it must build a new reply each time, and that reply must be tracked. `handle` gets
// replies of any status, and is not called after a cancel.
void VideoServiceClient::sendAuthorized(QNetworkRequest request, Send send, Handle handle,
                                        AuthAttempt attempt) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // With an expiry of 1000 and the margin of 60, the token is stale from 941 on. An expiry of 0
    // means unknown: the token is tried, and a 401 brings the refresh.
    const bool stale =
        credentials_.accessToken.empty() ||
        (credentials_.expirySeconds > 0 && credentials_.expirySeconds - expiryMarginSeconds < now);
    // The attempt flags prevent a loop when the new token is itself shorter-lived than the margin.
    if (stale && !attempt.refreshedBefore && !attempt.refreshedAfter401) {
        const quint64 generation = generation_;
        refreshTokens([=, this](Status status) {
            if (generation != generation_) return;
            if (!status) {
                handle(nullptr);
                return;
            }
            sendAuthorized(request, send, handle, {true, false});
        });
        return;
    }
    request.setRawHeader("Authorization", "Bearer " + QByteArray::fromStdString(credentials_.accessToken));
    QNetworkReply* reply = send(request);
    const quint64 generation = generation_;
    connect(reply, &QNetworkReply::finished, this, [=, this] {
        if (generation != generation_ || !replies_.erase(reply)) return;
        // Deletion waits for the event loop, so `handle` can still read the reply below.
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // One refresh per 401: a second 401 is the service's refusal.
        if (status == 401 && !attempt.refreshedAfter401) {
            refreshTokens([=, this](Status refreshedStatus) {
                if (generation != generation_) return;
                if (!refreshedStatus) {
                    handle(nullptr);
                    return;
                }
                sendAuthorized(request, send, handle, {attempt.refreshedBefore, true});
            });
            return;
        }
        handle(reply);
    });
}

// Trades the refresh token for a new access token. Without usable credentials `done` runs before
// this returns; otherwise it runs when the reply ends, unless cancel() came first.
void VideoServiceClient::refreshTokens(std::function<void(Status)> done) {
    if (!credentials_.canAuthorize()) {
        done(fail("Sign in to the video service first."));
        return;
    }
    QUrlQuery form;
    form.addQueryItem("grant_type", "refresh_token");
    form.addQueryItem("refresh_token", QString::fromStdString(credentials_.refreshToken));
    form.addQueryItem("client_id", registration_.clientId);
    if (!registration_.clientSecret.isEmpty()) form.addQueryItem("client_secret", registration_.clientSecret);
    QNetworkRequest request(endpoints_.token);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QNetworkReply* reply = track(network_.post(request, form.toString(QUrl::FullyEncoded).toLatin1()), true);
    const quint64 generation = generation_;
    connect(reply, &QNetworkReply::finished, this, [=, this] {
        if (generation != generation_ || !replies_.erase(reply)) return;
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        const QString access = answer.value("access_token").toString();
        // A network failure leaves no HTTP status, which reads as 0 and so ends here too.
        if (status != 200 || access.isEmpty()) {
            done(fail("The video service refused the sign-in; sign in again."));
            return;
        }
        credentials_.accessToken = access.toStdString();
        const qint64 lifetime = qint64(answer.value("expires_in").toDouble(0));
        // A lifetime of 3600 gives now + 3600. A missing, non-positive or ten-year-plus lifetime
        // is stored as 0, unknown.
        credentials_.expirySeconds =
            lifetime > 0 && lifetime < 10 * 365 * 86400 ? QDateTime::currentSecsSinceEpoch() + lifetime : 0;
        const QString rotated = answer.value("refresh_token").toString();
        // The service may replace the refresh token; when it sends none, the old one must be kept
        // for the next refresh.
        if (!rotated.isEmpty()) credentials_.refreshToken = rotated.toStdString();
        // A failed save is logged without failing the refresh, as the tokens in memory still work
        // for this run.
        if (Status saved = keychain::save(keychainPath_, credentials_); !saved) logMessage(saved.error());
        done({});
    });
}

// Runs the authorization code flow with PKCE: the browser gets the address, a local listener
// receives the answer, and the flow exchanges it for tokens. Early failures call `done` before
// this returns; later outcomes go through finishSignIn().
void VideoServiceClient::signIn(std::function<void(const QUrl&)> openBrowser,
                                std::function<void(Status)> done) {
    if (!hasRegistration()) {
        done(fail("This build has no registration with the video service."));
        return;
    }
    // An earlier sign-in is dropped without its `done` being called.
    cancelSignIn();
    auto* flow = new QOAuth2AuthorizationCodeFlow(&network_, this);
    // Port 0 lets the system pick a free one. The flow is the parent, so the listener goes away
    // with it.
    auto* handler = new QOAuthHttpServerReplyHandler(QHostAddress::LocalHost, 0, flow);
    if (!handler->isListening()) {
        flow->deleteLater();
        done(fail("The sign-in cannot listen for the browser's answer."));
        return;
    }
    flow->setReplyHandler(handler);
    flow->setAuthorizationUrl(endpoints_.authorization);
    flow->setAccessTokenUrl(endpoints_.token);
    flow->setClientIdentifier(registration_.clientId);
    flow->setClientIdentifierSharedKey(registration_.clientSecret);
    flow->setScope(endpoints_.scope);
    // 48 bytes fill as twelve 32-bit words and encode to 64 characters, within the 43 to 128 PKCE
    // allows.
    QByteArray verifierBytes(48, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(verifierBytes.data()),
                                          verifierBytes.size() / int(sizeof(quint32)));
    const QByteArray verifier = base64Url(verifierBytes);
    const QByteArray challenge = base64Url(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256));
    flow->setModifyParametersFunction(
        [verifier, challenge](QAbstractOAuth::Stage stage, QMultiMap<QString, QVariant>* parameters) {
            // The browser's request carries just the hash; the verifier follows with the token
            // request, so a code alone cannot be exchanged for tokens.
            if (stage == QAbstractOAuth::Stage::RequestingAuthorization) {
                parameters->insert("code_challenge", QString::fromLatin1(challenge));
                parameters->insert("code_challenge_method", "S256");
            } else if (stage == QAbstractOAuth::Stage::RequestingAccessToken) {
                parameters->insert("code_verifier", QString::fromLatin1(verifier));
            }
        });
    // Set before grant(), because the handlers below ignore a flow that is not the current one.
    signInFlow_ = flow;
    signInDone_ = std::move(done);
    connect(flow, &QAbstractOAuth::authorizeWithBrowser, this, [openBrowser](const QUrl& url) {
        if (openBrowser) openBrowser(url);
    });
    connect(flow, &QAbstractOAuth2::error, this,
            [this, flow](const QString& error, const QString&, const QUrl&) {
                if (flow != signInFlow_) return;
                finishSignIn(
                    fail("The video service refused the sign-in (" + error.left(200).toStdString() + ")."));
            });
    connect(flow, &QAbstractOAuth::granted, this, [this, flow] {
        if (flow != signInFlow_) return;
        // Collected in a local, so a sign-in that fails below leaves the credentials in use
        // untouched.
        VideoServiceCredentials credentials;
        credentials.accessToken = flow->token().toStdString();
        credentials.refreshToken = flow->refreshToken().toStdString();
        const QDateTime expiry = flow->expirationAt();
        credentials.expirySeconds = expiry.isValid() ? expiry.toSecsSinceEpoch() : 0;
        credentials.email = emailOfIdToken(flow->extraTokens().value("id_token").toString()).toStdString();
        // The refresh token is required as well: without it the session would end with the first
        // access token.
        if (credentials.accessToken.empty() || credentials.refreshToken.empty()) {
            finishSignIn(fail("The video service gave no tokens."));
            return;
        }
        // Saved before being adopted, so a reported success means the tokens will be found at the
        // next start.
        if (Status saved = keychain::save(keychainPath_, credentials); !saved) {
            finishSignIn(saved);
            return;
        }
        credentials_ = std::move(credentials);
        finishSignIn({});
    });
    // A redirect with an error or a foreign "state" ends the sign-in at once; the flow would only
    // ignore it and keep waiting.
    connect(handler, &QAbstractOAuthReplyHandler::callbackReceived, this,
            [this, flow](const QVariantMap& values) {
                if (flow != signInFlow_) return;
                if (values.contains("error"))
                    finishSignIn(fail("The video service refused the sign-in (" +
                                      values.value("error").toString().left(200).toStdString() + ")."));
                else if (values.value("state").toString() != flow->state())
                    finishSignIn(fail("The sign-in answer did not come from this sign-in."));
            });
    // The flow reads the token reply itself and says nothing when it holds no token: once that
    // reply is in and the flow has not granted, the sign-in has failed.
    connect(&network_, &QNetworkAccessManager::finished, flow, [this, flow](QNetworkReply* reply) {
        // network_ also carries other requests, so replies from addresses other than the token
        // endpoint are passed over.
        if (reply->url().adjusted(QUrl::RemoveQuery) != endpoints_.token.adjusted(QUrl::RemoveQuery)) return;
        // The zero delay lets the flow's own handling of this reply finish first, so a grant is
        // visible in its status. As the timer's context, the flow takes the call with it when
        // deleted.
        QTimer::singleShot(0, flow, [this, flow] {
            if (flow == signInFlow_ && flow->status() != QAbstractOAuth::Status::Granted)
                finishSignIn(fail("The video service gave no tokens."));
        });
    });
    signInTimeout_.start();
    flow->grant();
}

void VideoServiceClient::cancelSignIn() {
    if (!signInFlow_) return;
    // Cleared first so that finishSignIn() tears down the flow without calling anyone; the empty
    // status passed is then unused.
    signInDone_ = nullptr;
    finishSignIn({});
}

// The common end of a sign-in, whether granted, refused, timed out or cancelled. It may be called
// with no flow running.
void VideoServiceClient::finishSignIn(Status status) {
    signInTimeout_.stop();
    if (signInFlow_) {
        // Cuts the flow's signals to this object, as the flow itself lives until the event loop
        // deletes it.
        signInFlow_->disconnect(this);
        signInFlow_->deleteLater();
        signInFlow_ = nullptr;
    }
    // The callback is moved out and the member cleared before the call, so `done` may start
    // another sign-in without its new callback being wiped.
    if (auto done = std::move(signInDone_)) {
        signInDone_ = nullptr;
        done(status);
    }
}

Status VideoServiceClient::signOut() {
    cancelSignIn();
    // The tokens in memory are forgotten even if removing the stored ones fails; the returned
    // status tells of the latter.
    credentials_ = {};
    return keychain::remove(keychainPath_);
}

void VideoServiceClient::fetchCategories(const QString& regionCode,
                                         std::function<void(Result<std::vector<VideoCategory>>)> done) {
    // The shared vector gathers the results of the successive page requests.
    fetchCategoryPage(regionCode, {}, 0, std::make_shared<std::vector<VideoCategory>>(), std::move(done));
}

// Reads one page, appends its entries to `found` and calls itself with the next page's token.
// `done` gets the whole list once, at the end, or an error.
void VideoServiceClient::fetchCategoryPage(const QString& regionCode, const QString& pageToken, int page,
                                           std::shared_ptr<std::vector<VideoCategory>> found,
                                           std::function<void(Result<std::vector<VideoCategory>>)> done) {
    QUrl url = endpoints_.api;
    url.setPath(url.path() + "/videoCategories");
    QUrlQuery query;
    query.addQueryItem("part", "snippet,id");
    if (!regionCode.isEmpty()) query.addQueryItem("regionCode", regionCode);
    if (!pageToken.isEmpty()) query.addQueryItem("pageToken", pageToken);
    url.setQuery(query);
    sendAuthorized(
        QNetworkRequest(url), [this](QNetworkRequest& request) { return track(network_.get(request), true); },
        [=, this](QNetworkReply* reply) {
            // Null, from a failed refresh, must be tested first. A failure on a later page also
            // discards the categories already gathered.
            if (!reply || reply->property(tooLargeProperty).toBool() ||
                reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
                done(fail("The video categories could not be read."));
                return;
            }
            const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
            for (const QJsonValue& item : answer.value("items").toArray()) {
                const QString id = item.toObject().value("id").toString();
                const QString title = item.toObject().value("snippet").toObject().value("title").toString();
                // Entries with missing or overlong fields are skipped, and the rest of the page
                // still counts.
                if (id.isEmpty() || title.isEmpty() || id.size() > 64 || title.size() > 200) continue;
                if (found->size() >= std::size_t(largestCategoryCount)) break;
                found->push_back({id, title});
            }
            const QString next = answer.value("nextPageToken").toString();
            // `page` starts at 0, so page + 1 is the number of pages read. The limits end the
            // chain even if the service keeps sending tokens; what was found so far is then
            // delivered as a success.
            if (next.isEmpty() || page + 1 >= largestCategoryPages || next.size() > 1024 ||
                found->size() >= std::size_t(largestCategoryCount)) {
                done(std::move(*found));
                return;
            }
            fetchCategoryPage(regionCode, next, page + 1, found, done);
        },
        AuthAttempt{});
}

} // namespace vtl
