/*
 * A small HTTP/1.1 server working directly on TCP sockets, with all its state in memory. Arriving
 * bytes pass through readFrom, which collects a request head, has startRequest parse it and feeds
 * the body to takeBody; once the announced length is in, answer picks a handler by path and
 * method. The handlers depend on each other's state: /auth leaves the challenge and code that
 * /token checks, /token issues the access tokens that authorized looks up, and an insert opens the
 * session that later PUT requests fill. Breaking a connection destroys its Connection object at
 * once, so code that may have caused this must check connections_ before touching it again.
 */
#include "FakeVideoService.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>

namespace vtl::test {

// Header names are stored in lower case because HTTP ignores their case, so look them up that way.
// A missing header reads as empty, which turns a missing content-length into 0. The length is what
// the head announced, while body.size() is what has arrived.
struct FakeVideoService::Request {
    QByteArray method;
    QString path;
    QUrlQuery query;
    std::map<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    qint64 length = 0;
    QByteArray header(const QByteArray& name) const {
        auto found = headers.find(name);
        return found == headers.end() ? QByteArray() : found->second;
    }
};

// One object serves all requests that follow each other on a kept-open socket. inBody tells
// whether the next bytes belong to a head or to a body, and a dropAfter of -1 means that the
// connection is not to be broken.
struct FakeVideoService::Connection {
    QTcpSocket* socket = nullptr;
    QByteArray head;
    Request request;
    bool inBody = false;
    qint64 dropAfter = -1;
};

FakeVideoService::FakeVideoService() {
    // Port 0 lets the system pick a free port, so several test processes can run side by side. A
    // failure shows only through listening().
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { accept(); });
}

FakeVideoService::~FakeVideoService() {
    for (auto& [socket, connection] : connections_) {
        // Has to come before abort(), whose disconnected signal would otherwise run the handler
        // from accept() and erase the entry this loop is standing on.
        socket->disconnect();
        socket->abort();
        socket->deleteLater();
    }
}

bool FakeVideoService::listening() const {
    return server_.isListening();
}

QString FakeVideoService::baseUrl() const {
    return "http://127.0.0.1:" + QString::number(server_.serverPort());
}

// answer() clears inBody once a body is complete, and a closed socket leaves the map, so the count
// falls to 0 in both cases.
int FakeVideoService::requestsArriving() const {
    return int(std::count_if(connections_.begin(), connections_.end(),
                             [](const auto& entry) { return entry.second->inBody; }));
}

void FakeVideoService::accept() {
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        // The pointer stays good when the unique_ptr moves into the map, since the object itself
        // does not move. Both handlers have the socket as their context and so end with it.
        Connection* raw = connection.get();
        connections_[socket] = std::move(connection);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, raw] { readFrom(*raw); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
            connections_.erase(socket);
            // The socket is still emitting the signal here, so it may only be deleted later.
            socket->deleteLater();
        });
    }
}

void FakeVideoService::readFrom(Connection& connection) {
    QTcpSocket* socket = connection.socket;
    while (socket->bytesAvailable() > 0 && socket->state() == QAbstractSocket::ConnectedState) {
        if (!connection.inBody) {
            // This read can run past the blank line into the body. The part of the head read so
            // far stays in the connection, and the search covers all of it, so an end mark split
            // between two reads is still found.
            connection.head += socket->read(64 * 1024);
            const qsizetype end = connection.head.indexOf("\r\n\r\n");
            if (end < 0) continue;
            QByteArray rest = connection.head.mid(end + 4);
            connection.head.truncate(end);
            if (!startRequest(connection)) return;
            connection.head.clear();
            if (!rest.isEmpty()) takeBody(connection, rest);
        } else {
            // Reads no further than this request's body, leaving whatever follows in the socket
            // for the next head.
            const qint64 wanted = connection.request.length - connection.request.body.size();
            takeBody(connection, socket->read(std::min(wanted, socket->bytesAvailable())));
        }
        // takeBody may have broken the connection and so destroyed the object behind the
        // reference. The check uses the local socket pointer, which is still good because its
        // deletion is deferred.
        if (!connections_.count(socket)) return;
    }
}

bool FakeVideoService::startRequest(Connection& connection) {
    Request request;
    const QList<QByteArray> lines = connection.head.split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    const QUrl target(QString::fromLatin1(first.value(1)));
    request.path = target.path();
    request.query = QUrlQuery(target);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
    }
    request.length = request.header("content-length").toLongLong();
    request.body.reserve(request.length);
    // Recorded as soon as the head is in, so a chunk whose body never completes is listed as well.
    requests.push_back({request.method.toStdString(), request.path.toStdString(),
                        request.header("content-range").toStdString()});
    connection.request = std::move(request);
    connection.inBody = true;
    connection.dropAfter = -1;
    // A status query has no body and must not use up the fault, which is meant for a chunk. It is
    // cleared when taken, so one connection breaks and the next attempt gets through.
    if (connection.request.method == "PUT" && connection.request.length > 0 && faults.dropAfterBytes >= 0) {
        connection.dropAfter = faults.dropAfterBytes;
        faults.dropAfterBytes = -1;
    }
    // No body bytes will come to trigger the answer from takeBody, so it is given here. The return
    // value tells readFrom whether the connection still exists.
    if (connection.request.length == 0) {
        answer(connection);
        return connections_.count(connection.socket) > 0;
    }
    return true;
}

void FakeVideoService::takeBody(Connection& connection, const QByteArray& bytes) {
    Request& request = connection.request;
    request.body += bytes.left(request.length - request.body.size());
    bodyBytesReceived += qMin<qint64>(bytes.size(), request.length);
    // With dropAfter at 1000 and 65536 bytes read, the body is cut to 1000 bytes and these join
    // the session, so the next status query reports 0-999. The request never reaches serveChunk:
    // it gets no reply and is not counted in chunksReceived.
    if (connection.dropAfter >= 0 && request.body.size() >= connection.dropAfter) {
        // The connection breaks mid-chunk; what arrived so far is kept, as the service does.
        request.body.truncate(connection.dropAfter);
        const QString id = request.path.section('/', -1);
        auto session = sessions_.find(id);
        if (session != sessions_.end()) session->second.data += request.body;
        QTcpSocket* socket = connection.socket;
        // The disconnected handler runs inside this call and destroys the connection, along with
        // the request referred to above, so nothing may use either afterwards.
        socket->abort();
        return;
    }
    if (request.body.size() >= request.length) answer(connection);
}

void FakeVideoService::answer(Connection& connection) {
    // Cleared before the reply, so that the next bytes on this socket are read as a new head.
    connection.inBody = false;
    const Request& request = connection.request;
    if (request.path == "/auth" && request.method == "GET")
        serveAuthorization(connection);
    else if (request.path == "/token" && request.method == "POST")
        serveToken(connection);
    else if (request.path == "/api/videoCategories" && request.method == "GET")
        serveCategories(connection);
    else if (request.path == "/upload/videos" && request.method == "POST")
        serveInsert(connection);
    else if (request.path.startsWith("/upload/session/") && request.method == "PUT")
        serveChunk(connection);
    else
        reply(connection.socket, 404, R"({"error":{"message":"No such page."}})");
}

// The content length lets the client find the end of the reply while the socket stays open for its
// next request. Each line in extraHeaders must bring its own line end, because the blank line
// before the body is added straight after them.
void FakeVideoService::reply(QTcpSocket* socket, int status, const QByteArray& body,
                             const QByteArray& extraHeaders, const QByteArray& contentType) {
    QByteArray text = "HTTP/1.1 " + QByteArray::number(status) +
                      " Fake\r\nContent-Length: " + QByteArray::number(body.size()) +
                      "\r\nContent-Type: " + contentType + "\r\n" + extraHeaders + "\r\n" + body;
    socket->write(text);
}

bool FakeVideoService::authorized(const Request& request) {
    // The fault comes before the token check, so even a good token is refused while the count
    // lasts. The token endpoint does not call this method, which leaves refreshes unaffected.
    if (faults.unauthorized > 0) {
        --faults.unauthorized;
        return false;
    }
    const QByteArray authorization = request.header("authorization");
    return authorization.startsWith("Bearer ") && issuedAccessTokens_.count(authorization.mid(7)) > 0;
}

void FakeVideoService::serveAuthorization(Connection& connection) {
    const QUrlQuery& query = connection.request.query;
    challenge_ = query.queryItemValue("code_challenge").toLatin1();
    lastState = query.queryItemValue("state", QUrl::FullyDecoded);
    // A challenge method other than S256 is answered like a declined sign-in, with an error and no
    // code.
    const bool s256 = query.queryItemValue("code_challenge_method") == "S256";
    QUrl redirect(query.queryItemValue("redirect_uri", QUrl::FullyDecoded));
    QUrlQuery back;
    if (faults.errorRedirect || !s256) {
        back.addQueryItem("error", "access_denied");
    } else {
        issuedCode_ = "code-" + QString::number(codeExchanges + 1);
        back.addQueryItem("code", issuedCode_);
    }
    // The state goes back with an error as well as with a code, so the client can match either to
    // its own request.
    back.addQueryItem("state", faults.wrongState ? QString("forged") : lastState);
    redirect.setQuery(back);
    reply(connection.socket, 302, "", "Location: " + redirect.toEncoded() + "\r\n", "text/plain");
}

void FakeVideoService::serveToken(Connection& connection) {
    const QUrlQuery form(QString::fromLatin1(connection.request.body));
    const QString grant = form.queryItemValue("grant_type");
    auto issueAccess = [this] {
        // The serial number makes each token distinct: access-1, then access-2. Earlier ones stay
        // in the set and remain valid.
        accessToken = "access-" + QByteArray::number(++accessSerial_);
        issuedAccessTokens_.insert(accessToken);
    };
    if (grant == "authorization_code") {
        ++codeExchanges;
        const QByteArray verifier = form.queryItemValue("code_verifier").toLatin1();
        // The S256 rule of PKCE: the verifier's SHA-256 in URL-safe base64 without padding, so 32
        // bytes become 43 characters. It must equal the challenge that /auth stored.
        const QByteArray expected =
            QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        pkceVerified = !verifier.isEmpty() && expected == challenge_;
        if (!pkceVerified || form.queryItemValue("code") != issuedCode_) {
            reply(connection.socket, 400, R"({"error":"invalid_grant"})");
            return;
        }
        if (faults.tokenWithoutTokens) {
            reply(connection.socket, 200, R"({"token_type":"Bearer"})");
            return;
        }
        issueAccess();
        const QByteArray claims = QJsonDocument(QJsonObject{{"email", email}}).toJson(QJsonDocument::Compact);
        // Has the shape of a signed token, three parts joined by dots, with the claims in the
        // middle one. The outer two are fixed text.
        const QByteArray idToken =
            "e30." + claims.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) +
            ".c2ln";
        reply(connection.socket, 200,
              QJsonDocument(QJsonObject{{"access_token", QString::fromLatin1(accessToken)},
                                        {"refresh_token", refreshToken_},
                                        {"expires_in", 3600},
                                        {"token_type", "Bearer"},
                                        {"id_token", QString::fromLatin1(idToken)}})
                  .toJson(QJsonDocument::Compact));
        return;
    }
    // This reply carries no refresh token, so the client has to keep the one it has.
    if (grant == "refresh_token" && form.queryItemValue("refresh_token") == refreshToken_) {
        ++refreshes;
        issueAccess();
        reply(connection.socket, 200,
              QJsonDocument(
                  QJsonObject{{"access_token", QString::fromLatin1(accessToken)}, {"expires_in", 3600}})
                  .toJson(QJsonDocument::Compact));
        return;
    }
    reply(connection.socket, 400, R"({"error":"invalid_grant"})");
}

void FakeVideoService::serveCategories(Connection& connection) {
    if (!authorized(connection.request)) {
        reply(connection.socket, 401, R"({"error":{"message":"Sign in."}})");
        return;
    }
    if (faults.hugeCategoryReply) {
        reply(connection.socket, 200, "{\"items\":[" + QByteArray(2 << 20, ' ') + "]}");
        return;
    }
    const bool second = connection.request.query.queryItemValue("pageToken") == "page2";
    QJsonArray items;
    auto add = [&items](const char* id, const char* title) {
        items.append(QJsonObject{{"id", id}, {"snippet", QJsonObject{{"title", title}}}});
    };
    QJsonObject page;
    if (!second) {
        add("1", "Film & Animation");
        add("10", "Music");
        // Only the first page names a successor. Its absence from the second page is what ends the
        // client's paging.
        page.insert("nextPageToken", "page2");
    } else {
        add("27", "Education");
    }
    page.insert("items", items);
    reply(connection.socket, 200, QJsonDocument(page).toJson(QJsonDocument::Compact));
}

void FakeVideoService::serveInsert(Connection& connection) {
    const Request& request = connection.request;
    if (!authorized(request)) {
        reply(connection.socket, 401, R"({"error":{"message":"Sign in."}})");
        return;
    }
    // The movie's size comes in a header of its own, because this request's body holds only the
    // metadata. A missing header reads as 0 and is refused.
    const qint64 total = request.header("x-upload-content-length").toLongLong();
    if (total <= 0 || request.query.queryItemValue("uploadType") != "resumable") {
        reply(connection.socket, 400, R"({"error":{"message":"Bad upload request."}})");
        return;
    }
    metadata = QJsonDocument::fromJson(request.body).object();
    uploadContentType = request.header("x-upload-content-type");
    // The counter doubles as the session id, so setting it back to 0 makes the ids repeat.
    // Assigning a new Session below drops the bytes kept under a reused id.
    const QString id = QString::number(++sessionsStarted);
    Session& session = sessions_[id] = Session{};
    session.total = total;
    // Room for the whole movie at once, so keeping chunks costs what keeping one body costs.
    session.data.reserve(qsizetype(std::min<qint64>(total, qint64(1) << 30)));

    reply(connection.socket, 200, "",
          "Location: " + (baseUrl() + "/upload/session/" + id).toLatin1() + "\r\n");
}

QByteArray FakeVideoService::rangeHeader(const Session& session) const {
    // The range names its last byte, so 1000 kept bytes read "0-999". No such range can express
    // zero bytes, and the header is left out instead.
    if (session.data.isEmpty()) return {};
    return "Range: bytes=0-" + QByteArray::number(session.data.size() - 1) + "\r\n";
}

void FakeVideoService::serveChunk(Connection& connection) {
    const Request& request = connection.request;
    if (!authorized(request)) {
        reply(connection.socket, 401, R"({"error":{"message":"Sign in."}})");
        return;
    }
    const QString id = request.path.section('/', -1);
    auto found = sessions_.find(id);
    if (found == sessions_.end()) {
        reply(connection.socket, 404, R"({"error":{"message":"No such session."}})");
        return;
    }
    Session& session = found->second;
    const QByteArray range = request.header("content-range");
    if (range != "bytes */" + QByteArray::number(session.total)) {
        ++chunksReceived;
        if (faults.lostSessions > 0) {
            --faults.lostSessions;
            // This ends the life of the session reference, so the method has to return without
            // using it again.
            sessions_.erase(found);
            reply(connection.socket, 404, R"({"error":{"message":"No such session."}})");
            return;
        }
        if (faults.unavailable > 0) {
            --faults.unavailable;
            reply(connection.socket, 503, R"({"error":{"message":"Try later."}})");
            return;
        }
        // With 1000 bytes kept, a body of 500 and a total of 1500, the only range accepted is
        // "bytes 1000-1499/1500". A gap or an overlap gets a 400, which is how the tests notice a
        // byte sent twice or skipped.
        const QByteArray expected = "bytes " + QByteArray::number(session.data.size()) + "-" +
                                    QByteArray::number(session.data.size() + request.body.size() - 1) + "/" +
                                    QByteArray::number(session.total);
        if (range != expected || session.data.size() + request.body.size() > session.total) {
            reply(connection.socket, 400, R"({"error":{"message":"The range does not follow on."}})");
            return;
        }
        // A body that is the whole movie is kept as it came; chunks go into the room made for them.
        if (session.data.isEmpty() && request.body.size() == session.total)
            session.data = request.body;
        else
            session.data += request.body;
        // Cuts the tail after storing it: of 10000 bytes 5903 stay, and the reply below says
        // 0-5902. The client has to trust that range and not its own count of bytes sent.
        if (faults.shortRangeBytes > 0) {
            session.data.chop(qMin<qint64>(faults.shortRangeBytes, session.data.size()));
            faults.shortRangeBytes = 0;
        }
    }
    // Reached by a last chunk and by a status query alike, so a client that missed the final reply
    // can ask again and still get the video id. The session is kept after completion.
    if (session.data.size() == session.total) {
        movie = session.data;
        reply(connection.socket, 201,
              QJsonDocument(QJsonObject{{"id", videoId}}).toJson(QJsonDocument::Compact));
        return;
    }
    reply(connection.socket, 308, "", rangeHeader(session));
}

} // namespace vtl::test
