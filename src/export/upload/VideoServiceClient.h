#pragma once
// The program's side of the video service: signs the user in through the system browser (the
// authorization-code flow with PKCE, answered on 127.0.0.1), keeps and refreshes the tokens (a 401
// refreshes once), lists the video categories and uploads a movie with a resumable upload that
// outlives dropped connections and service errors (backing off, asking the service how much it
// holds, and going on from there). Nothing is sent before a sign-in or an upload is asked for;
// replies are untrusted (bounded sizes, session addresses checked). Owned by the uploader sheet or
// the export tool; main thread only, with a Qt event loop.

#include "export/upload/VideoServiceEndpoints.h"
#include "export/upload/VideoServiceKeychain.h"
#include "export/upload/VideoServiceRegistration.h"
#include "platform/foundation/Result.h"

#include <QByteArray>
#include <QFile>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <vector>

class QNetworkReply;
class QNetworkRequest;
class QOAuth2AuthorizationCodeFlow;

namespace vtl {

struct VideoCategory {
    QString id;
    QString title;
};

// What goes up: the movie and its metadata (the insert request's JSON body).
struct VideoUploadRequest {
    QString filePath;
    QByteArray metadataJson;
    QString mimeType;
};

class VideoServiceClient : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 chunkBytes = qint64(8) << 20;
    static constexpr qint64 largestJsonBytes = qint64(1) << 20;
    static constexpr int largestCategoryPages = 20;
    static constexpr int largestCategoryCount = 1000;
    static constexpr int signInTimeoutMs = 5 * 60 * 1000;
    // A session the service keeps losing is not started again for ever.
    static constexpr int largestSessionRestarts = 3;

    using Progress = std::function<void(qint64 sentBytes, qint64 totalBytes)>;
    using UploadDone = std::function<void(Result<QString> videoId)>;

    VideoServiceClient(VideoServiceEndpoints endpoints, VideoServiceRegistration registration,
                       std::filesystem::path keychainPath, QObject* parent = nullptr);
    ~VideoServiceClient() override;

    const VideoServiceEndpoints& endpoints() const { return endpoints_; }
    bool hasRegistration() const { return registration_.isValid(); }
    bool isSignedIn() const { return credentials_.canAuthorize(); }
    QString userName() const { return QString::fromStdString(credentials_.email); }

    // Opens the browser on the service's sign-in page (through `openBrowser`) and waits for its
    // redirect; `done` runs once: signed in and stored, or why not.
    void signIn(std::function<void(const QUrl&)> openBrowser, std::function<void(Status)> done);
    void cancelSignIn();
    // Forgets the tokens and deletes the keychain file.
    Status signOut();

    void fetchCategories(const QString& regionCode,
                         std::function<void(Result<std::vector<VideoCategory>>)> done);

    // `done` runs with the video id or a failure that ends the upload, or with a failure after the
    // connection stayed lost through every back-off: that upload is kept for resumeUpload().
    void startUpload(VideoUploadRequest request, Progress progress, UploadDone done);
    bool canResume() const { return uploadRunning() && resumable_; }
    // After a lost connection: asks the service what it holds and goes on from there.
    void resumeUpload();
    // The bytes the service has confirmed for the running upload.
    qint64 committedBytes() const { return committed_; }

    // Stops every request under way (sign-in, categories, upload); their callbacks do not run.
    void cancel();
    int requestsInFlight() const { return int(replies_.size()); }

    // The waits before each new attempt after a failure (tests shorten them).
    void setRetryDelaysMs(std::vector<int> delays) { retryDelaysMs_ = std::move(delays); }

private:
    enum class Attempt { Insert, Query };
    using Send = std::function<QNetworkReply*(QNetworkRequest& request)>;
    using Handle = std::function<void(QNetworkReply* reply)>;

    struct AuthAttempt {
        bool refreshedBefore = false;
        bool refreshedAfter401 = false;
    };
    void sendAuthorized(QNetworkRequest request, Send send, Handle handle, AuthAttempt attempt);
    void refreshTokens(std::function<void(Status)> done);
    QNetworkReply* track(QNetworkReply* reply, bool json);
    void finishSignIn(Status status);

    void fetchCategoryPage(const QString& regionCode, const QString& pageToken, int page,
                           std::shared_ptr<std::vector<VideoCategory>> found,
                           std::function<void(Result<std::vector<VideoCategory>>)> done);

    void insertSession();
    void sendChunk();
    void querySession();
    void handleUploadReply(QNetworkReply* reply);
    void scheduleRetry(Attempt attempt, const QString& why);
    void finishUpload(Result<QString> outcome);
    bool uploadRunning() const { return bool(uploadDone_); }

    VideoServiceEndpoints endpoints_;
    VideoServiceRegistration registration_;
    std::filesystem::path keychainPath_;
    VideoServiceCredentials credentials_;
    QNetworkAccessManager network_;
    std::set<QNetworkReply*> replies_;
    // Raised by cancel(): replies of an older generation are dropped.
    quint64 generation_ = 0;

    QPointer<QOAuth2AuthorizationCodeFlow> signInFlow_;
    std::function<void(Status)> signInDone_;
    QTimer signInTimeout_;

    VideoUploadRequest upload_;
    Progress progress_;
    UploadDone uploadDone_;
    QFile movie_;
    qint64 totalBytes_ = 0;
    qint64 committed_ = 0;
    qint64 chunkEnd_ = 0;
    QUrl session_;
    int failedAttempts_ = 0;
    int sessionRestarts_ = 0;
    bool resumable_ = false;
    QTimer retryTimer_;
    std::vector<int> retryDelaysMs_{1000, 2000, 4000, 8000, 16000, 32000};
};

} // namespace vtl
