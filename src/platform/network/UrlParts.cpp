/*
 * Answers questions about URLs and hosts by handing the text to Qt and returning standard strings.
 */
#include "platform/network/UrlParts.h"

#include <QHostAddress>
#include <QUrl>

namespace vtl {

UrlParts urlParts(const std::string& url) {
    const QUrl parsed(QString::fromStdString(url));
    UrlParts parts;
    parts.valid = parsed.isValid();
    parts.scheme = parsed.scheme().toStdString();
    parts.host = parsed.host().toStdString();
    return parts;
}

bool isLoopbackAddress(const std::string& host) {
    // The text is parsed as an address and no name is looked up, so "localhost" gives false.
    return QHostAddress(QString::fromStdString(host)) == QHostAddress::LocalHost;
}

std::string percentEncoded(const std::string& text) {
    return QUrl::toPercentEncoding(QString::fromStdString(text)).toStdString();
}

} // namespace vtl
