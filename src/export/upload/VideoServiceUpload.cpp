// The resumable upload of VideoServiceClient: a session from the insert request, then the movie in
// chunks; after a service error or a lost connection it backs off, asks the session how much it
// holds and goes on from there.
#include "export/upload/VideoServiceClient.h"

#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>
#include <algorithm>
#include <cstring>

namespace vtl {

namespace {

constexpr const char* uploadTooLargeProperty = "vistrelTooLarge";

// "bytes=0-1234" → 1235 bytes held; nothing held without a header.
std::optional<qint64> heldBytes(const QByteArray& range, qint64 total) {
    if (range.isEmpty()) return 0;
    // committed_ can only describe an unbroken run from the start of the movie, so a range that
    // begins elsewhere is not understood.
    if (!range.startsWith("bytes=0-")) return std::nullopt;
    bool ok = false;
    const qint64 last = range.mid(8).toLongLong(&ok);
    // The range's end is the index of the last byte, not a count: with a total of 1000,
    // "bytes=0-999" gives 1000 held and "bytes=0-1000" is refused.
    if (!ok || last < 0 || last >= total) return std::nullopt;
    return last + 1;
}

// Reads the error either as an object with a message or as a plain string. readAll() consumes the
// body, so this works once per reply. The service's text is cut to 300 characters.
std::string serviceMessage(QNetworkReply* reply, int status) {
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    QString message = answer.value("error").toObject().value("message").toString();
    if (message.isEmpty()) message = answer.value("error").toString();
    if (message.isEmpty())
        return "The video service refused the upload (status " + std::to_string(status) + ").";
    return "The video service refused the upload: " + message.left(300).toStdString();
}

// Decides between another attempt and giving up. Status 0 means no HTTP status arrived; Qt's error
// codes below ContentAccessDenied are those of the connection and the proxy. A 503 is tried again,
// while a 403, which Qt reports as ContentAccessDenied itself, ends the upload.
bool isTransient(QNetworkReply* reply, int status) {
    return status == 0 || status == 429 || status >= 500 ||
           (reply->error() != QNetworkReply::NoError && reply->error() < QNetworkReply::ContentAccessDenied);
}

// A chunk's bytes that the network layer cannot rewind: after a broken connection it would send
// the chunk again on its own, from an offset the service may no longer hold. The client asks the
// service instead.
class OneWayChunk : public QIODevice {
public:
    OneWayChunk(QByteArray bytes, QObject* parent)
        : QIODevice(parent)
        , bytes_(std::move(bytes)) {
        // The network layer expects a body device that is already open.
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    // QIODevice's share is what it has buffered: bytes that readData() has handed over but the
    // reader has not yet taken.
    qint64 bytesAvailable() const override { return bytes_.size() - position_ + QIODevice::bytesAvailable(); }
    qint64 size() const override { return bytes_.size(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 count = std::min(maxSize, bytes_.size() - position_);
        std::memcpy(data, bytes_.constData() + position_, size_t(count));
        position_ += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray bytes_;
    qint64 position_ = 0;
};

} // namespace

// Until uploadDone_ is set no upload counts as running, so the early failures go straight to the
// callback passed in and leave nothing to undo. A call during a running upload does not touch that
// upload.
void VideoServiceClient::startUpload(VideoUploadRequest request, Progress progress, UploadDone done) {
    if (uploadRunning()) {
        done(fail("An upload is already running."));
        return;
    }
    // QFile does not allow setFileName() while the file is open.
    movie_.close();
    movie_.setFileName(request.filePath);
    if (!movie_.open(QIODevice::ReadOnly)) {
        done(fail("could not read data"));
        return;
    }
    // Taken once: the chunk limits and each Content-Range rest on it. A movie that gets shorter
    // during the upload shows up as a failed read in sendChunk().
    totalBytes_ = movie_.size();
    if (totalBytes_ <= 0) {
        movie_.close();
        done(fail("The movie is empty."));
        return;
    }
    upload_ = std::move(request);
    progress_ = std::move(progress);
    uploadDone_ = std::move(done);
    committed_ = 0;
    session_.clear();
    failedAttempts_ = 0;
    sessionRestarts_ = 0;
    resumable_ = false;
    insertSession();
}

void VideoServiceClient::resumeUpload() {
    if (!uploadRunning() || !resumable_) return;
    // Cleared at once, so a second call does not send a second request beside the first. Resetting
    // the failures grants a full new round of waits.
    resumable_ = false;
    failedAttempts_ = 0;
    // There is no session yet when the insert request itself was what kept failing.
    if (session_.isEmpty())
        insertSession();
    else
        querySession();
}

// Announces the movie's size and type along with the metadata; the answer's Location header names
// the session that the chunks go to. The post sits in a callable so that it can be made again
// after a token refresh.
void VideoServiceClient::insertSession() {
    QUrl url = endpoints_.upload;
    url.setPath(url.path() + "/videos");
    QUrlQuery query;
    query.addQueryItem("uploadType", "resumable");
    query.addQueryItem("part", "snippet,status");
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json; charset=UTF-8");
    request.setRawHeader("X-Upload-Content-Length", QByteArray::number(totalBytes_));
    request.setRawHeader("X-Upload-Content-Type", upload_.mimeType.toUtf8());
    sendAuthorized(
        request, [this](QNetworkRequest& r) { return track(network_.post(r, upload_.metadataJson), true); },
        [this](QNetworkReply* reply) {
            if (!reply) {
                finishUpload(fail("The video service refused the sign-in; sign in again."));
                return;
            }
            // Without an HTTP answer the attribute is empty and gives 0, which isTransient() takes
            // for a lost connection.
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status == 200 || status == 201) {
                const QUrl location = QUrl(QString::fromUtf8(reply->rawHeader("Location")));
                if (!endpoints_.acceptsSessionUrl(location)) {
                    finishUpload(fail("The video service answered with an upload address it does not own."));
                    return;
                }
                session_ = location;
                committed_ = 0;
                failedAttempts_ = 0;
                sendChunk();
                return;
            }
            if (isTransient(reply, status)) {
                scheduleRetry(Attempt::Insert, "The connection to the video service was lost.");
                return;
            }
            finishUpload(fail(serviceMessage(reply, status)));
        },
        AuthAttempt{});
}

// Sends the next 8 MiB from committed_, or what is left. A movie of 20000000 bytes goes up as
// 0-8388607, 8388608-16777215 and 16777216-19999999; the range's end is inclusive, hence the minus
// one. The bytes are read afresh from committed_ each time, so a partly accepted chunk goes on at
// the service's own offset.
void VideoServiceClient::sendChunk() {
    chunkEnd_ = std::min(totalBytes_, committed_ + chunkBytes);
    if (!movie_.seek(committed_)) {
        finishUpload(fail("could not read data"));
        return;
    }
    const QByteArray bytes = movie_.read(chunkEnd_ - committed_);
    if (bytes.size() != chunkEnd_ - committed_) {
        finishUpload(fail("could not read data"));
        return;
    }
    QNetworkRequest request(session_);
    request.setHeader(QNetworkRequest::ContentTypeHeader, upload_.mimeType);
    request.setRawHeader("Content-Range", "bytes " + QByteArray::number(committed_) + "-" +
                                              QByteArray::number(chunkEnd_ - 1) + "/" +
                                              QByteArray::number(totalBytes_));
    // Progress is counted from this chunk's own offset: with a start of 8388608 and 1000000 bytes
    // sent, 9388608 is reported.
    const qint64 start = committed_;
    sendAuthorized(
        request,
        [this, bytes, start](QNetworkRequest& r) {
            // A sequential body sent without buffering does not tell Qt its length, so the header
            // has to.
            r.setHeader(QNetworkRequest::ContentLengthHeader, bytes.size());
            r.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
            // Made anew for each sending, since a used one cannot be rewound. The reply does not
            // exist before put() returns, so it becomes the owner only afterwards; the body must
            // live as long as the transfer reads from it.
            auto* body = new OneWayChunk(bytes, nullptr);
            QNetworkReply* reply = track(network_.put(r, body), true);
            body->setParent(reply);
            connect(reply, &QNetworkReply::uploadProgress, this, [this, start](qint64 sent, qint64) {
                if (progress_) progress_(start + sent, totalBytes_);
            });
            return reply;
        },
        [this](QNetworkReply* reply) { handleUploadReply(reply); }, AuthAttempt{});
}

void VideoServiceClient::querySession() {
    QNetworkRequest request(session_);
    request.setRawHeader("Content-Range", "bytes */" + QByteArray::number(totalBytes_));
    sendAuthorized(
        request, [this](QNetworkRequest& r) { return track(network_.put(r, QByteArray()), true); },
        [this](QNetworkReply* reply) { handleUploadReply(reply); }, AuthAttempt{});
}

void VideoServiceClient::handleUploadReply(QNetworkReply* reply) {
    // Must come first, as everything below uses the reply.
    if (!reply) {
        finishUpload(fail("The video service refused the sign-in; sign in again."));
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->property(uploadTooLargeProperty).toBool()) {
        finishUpload(fail("The video service's answer is too large."));
        return;
    }
    if (status == 308) {
        const std::optional<qint64> held = heldBytes(reply->rawHeader("Range"), totalBytes_);
        if (!held) {
            finishUpload(fail("The video service's answer is not understood."));
            return;
        }
        // Only progress ends a run of failures; a status answer alone does not.
        if (*held > committed_) failedAttempts_ = 0;
        // The service's count wins over what was sent and may be lower, so the reported progress
        // can step back here.
        committed_ = *held;
        if (progress_) progress_(committed_, totalBytes_);
        sendChunk();
        return;
    }
    if (status == 200 || status == 201) {
        const QString id = QJsonDocument::fromJson(reply->readAll()).object().value("id").toString();
        if (id.isEmpty() || id.size() > 128) {
            finishUpload(fail("The video service's answer is not understood."));
            return;
        }
        // Set before the callback runs, so that committedBytes() already gives the full size
        // there.
        committed_ = totalBytes_;
        finishUpload(id);
        return;
    }
    if (status == 404) {
        // The session has gone: the movie starts again in a new one.
        if (++sessionRestarts_ > largestSessionRestarts) {
            finishUpload(fail("The video service keeps losing the upload."));
            return;
        }
        session_.clear();
        committed_ = 0;
        insertSession();
        return;
    }
    if (isTransient(reply, status)) {
        scheduleRetry(Attempt::Query, "The connection to the video service was lost.");
        return;
    }
    finishUpload(fail(serviceMessage(reply, status)));
}

// Each failure in a row takes the next wait. The default list waits 1, 2, 4, 8, 16 and 32 seconds,
// 63 in all, and the seventh failure in a row stops the attempts.
void VideoServiceClient::scheduleRetry(Attempt attempt, const QString& why) {
    if (failedAttempts_ >= int(retryDelaysMs_.size())) {
        // Kept for a Retry from the user, which goes on from what the service holds.
        resumable_ = true;
        // Copied, not moved: uploadDone_ stays set, so the upload still counts as running and
        // canResume() holds. The copy also stays valid if the callback clears the member.
        if (auto done = uploadDone_) {
            const quint64 generation = generation_;
            done(fail(why.toStdString()));
            if (generation != generation_) return;
        }
        return;
    }
    const int delay = retryDelaysMs_[std::size_t(failedAttempts_++)];
    // Without this each retry would add one more connection, and a single timeout would send
    // several requests.
    retryTimer_.disconnect();
    connect(&retryTimer_, &QTimer::timeout, this, [this, attempt] {
        // Without a session there is nothing to ask, so a new one is begun.
        if (attempt == Attempt::Insert || session_.isEmpty())
            insertSession();
        else
            querySession();
    });
    retryTimer_.start(delay);
}

// Ends the upload for good. All state is cleared before the callback runs, so the callback may
// start the next upload straight away without being told that one is running. A moved-from
// std::function has no specified value, hence the explicit null.
void VideoServiceClient::finishUpload(Result<QString> outcome) {
    UploadDone done = std::move(uploadDone_);
    uploadDone_ = nullptr;
    progress_ = nullptr;
    movie_.close();
    resumable_ = false;
    session_.clear();
    if (done) done(std::move(outcome));
}

} // namespace vtl
