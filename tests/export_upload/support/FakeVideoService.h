#pragma once
// A stand-in for the video service on 127.0.0.1 for tests and the upload benchmark: the sign-in
// page (answering with a redirect, as the service's page does once the user agrees), the token
// endpoint with PKCE, the category list in pages, and resumable upload sessions. Faults are set
// by the test before the request they hit. Main thread, with a Qt event loop running.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QTcpServer>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QTcpSocket;

namespace vtl::test {

struct FakeVideoServiceFaults {
    bool wrongState = false;         // the sign-in redirect carries another "state"
    bool errorRedirect = false;      // the sign-in redirect carries an error instead of a code
    bool tokenWithoutTokens = false; // the token reply holds no tokens
    int unauthorized = 0;            // so many API and upload requests answer 401
    qint64 dropAfterBytes = -1;      // the next chunk's connection closes after so many body bytes
    int unavailable = 0;             // so many chunks answer 503 (nothing kept)
    qint64 shortRangeBytes = 0;      // the next chunk keeps so many bytes less than it got
    int lostSessions = 0;            // so many chunks answer 404, and the session is gone
    bool hugeCategoryReply = false;  // the category list is larger than any client should read
};

struct FakeVideoServiceRequest {
    std::string method;
    std::string path;
    std::string contentRange; // a chunk's "bytes FIRST-LAST/TOTAL"
};

class FakeVideoService {
public:
    FakeVideoService();
    ~FakeVideoService();
    FakeVideoService(const FakeVideoService&) = delete;
    FakeVideoService& operator=(const FakeVideoService&) = delete;

    bool listening() const;
    QString baseUrl() const;
    // Connections whose request body is still coming in (not all of it read, the socket open).
    int requestsArriving() const;

    FakeVideoServiceFaults faults;
    std::vector<FakeVideoServiceRequest> requests;

    // What the sign-in saw.
    QString lastState;
    bool pkceVerified = false;
    int codeExchanges = 0;
    int refreshes = 0;
    QString email = "maker@example.org";
    // The newest access token. Older ones stay good too, as with the real service: a refresh does
    // not take back the token another request of the same client is still using.
    QByteArray accessToken;

    // What the uploads left.
    int sessionsStarted = 0;
    int chunksReceived = 0;
    qint64 bodyBytesReceived = 0;
    QJsonObject metadata;
    QByteArray uploadContentType;
    QByteArray movie; // the finished upload's bytes
    QString videoId = "fakeVideo01";

private:
    struct Request;
    struct Connection;
    struct Session {
        QByteArray data;
        qint64 total = 0;
    };

    void accept();
    void readFrom(Connection& connection);
    bool startRequest(Connection& connection);
    void takeBody(Connection& connection, const QByteArray& bytes);
    void answer(Connection& connection);
    void reply(QTcpSocket* socket, int status, const QByteArray& body, const QByteArray& extraHeaders = {},
               const QByteArray& contentType = "application/json");
    bool authorized(const Request& request);
    void serveAuthorization(Connection& connection);
    void serveToken(Connection& connection);
    void serveCategories(Connection& connection);
    void serveInsert(Connection& connection);
    void serveChunk(Connection& connection);
    QByteArray rangeHeader(const Session& session) const;

    QTcpServer server_;
    std::map<QTcpSocket*, std::unique_ptr<Connection>> connections_;
    std::map<QString, Session> sessions_;
    QByteArray challenge_;
    QString issuedCode_;
    QString refreshToken_ = "refresh-1";
    int accessSerial_ = 0;
    std::set<QByteArray> issuedAccessTokens_;
};

} // namespace vtl::test
