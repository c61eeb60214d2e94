/*
 * Bytes arriving on a connection collect in a buffer of that connection's own, and each complete
 * request is cut from its front, recorded and passed to the test's callback, whose result is
 * written back before the connection closes. All of it runs in Qt signal handlers, so nothing is
 * accepted or answered unless the event loop turns. The test reads the recorded requests and may
 * replace the callback between them.
 */
#pragma once
// A small HTTP/1.1 responder on 127.0.0.1 for tests of what the program posts: it keeps every
// request (method, target, headers, body) and answers each with what the test says, or never.
// Main thread, with a Qt event loop running.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <string>
#include <vector>

namespace vtl::test {

struct LoopbackRequest {
    std::string method, target;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

struct LoopbackAnswer {
    int status = 200;
    QByteArray body = "OK";
    QByteArray location; // a Location header when not empty
    bool never = false;  // keep the connection open without an answer
};

class LoopbackHttpServer {
public:
    std::vector<LoopbackRequest> requests;
    std::function<LoopbackAnswer(const LoopbackRequest&)> answer = [](const LoopbackRequest&) {
        return LoopbackAnswer{};
    };

    LoopbackHttpServer() {
        // Port 0 lets the system pick a free port, so tests running side by side do not collide.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                // Shared with the handler below, so a request split over several reads survives
                // between them.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    serve(socket, *buffer);
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    bool listening() const { return server_.isListening(); }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()); }

private:
    void serve(QTcpSocket* socket, QByteArray& buffer) {
        for (;;) {
            const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
            if (headerEnd < 0) return;
            LoopbackRequest request;
            const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0).toStdString();
            request.target = first.value(1).toStdString();
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                // A line without a colon, or with nothing before it, is skipped; a repeated name
                // keeps its last value.
                if (colon > 0)
                    request.headers[lines[i].left(colon).trimmed().toLower()] =
                        lines[i].mid(colon + 1).trimmed();
            }
            const qsizetype length = request.headers.value("content-length", "0").toLongLong();
            // The body is still arriving: the buffer stays whole and is parsed afresh at the next
            // read. With headerEnd 60 and a length of 5, 69 bytes are needed.
            if (buffer.size() < headerEnd + 4 + length) return;
            request.body = buffer.mid(headerEnd + 4, length);
            buffer.remove(0, headerEnd + 4 + length);
            requests.push_back(request);
            // Recorded first, so the callback already finds this request last in the list.
            const LoopbackAnswer reply = answer(request);
            if (reply.never) continue;
            QByteArray text = "HTTP/1.1 " + QByteArray::number(reply.status) + " Answer\r\n";
            if (!reply.location.isEmpty()) text += "Location: " + reply.location + "\r\n";
            text += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
            text += "Connection: close\r\n\r\n" + reply.body;
            socket->write(text);
            // Qt sends the pending bytes before it closes.
            socket->disconnectFromHost();
        }
    }

    // Declared last, so it and its sockets are destroyed before the members their handlers use.
    QTcpServer server_;
};

} // namespace vtl::test
