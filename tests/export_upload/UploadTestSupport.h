#pragma once
// What the client tests share: the Qt application, the browser played with a GET, and a scratch
// folder with a keychain path.

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace vtl::test {

// Opens the sign-in page and follows its redirect back to the program, as a browser would.
inline void playBrowser(QNetworkAccessManager& browser, const QUrl& url) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = browser.get(request);
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

inline std::filesystem::path scratchFolder(const std::string& name) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("vistrel-upload-test-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

} // namespace vtl::test
