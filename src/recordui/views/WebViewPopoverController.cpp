/*
 * Shows a local help page in a text browser and hands clicked links to the desktop.
 */
#include "recordui/views/WebViewPopoverController.h"

#include "platform/foundation/Resources.h"

#include <QDesktopServices>
#include <QTextBrowser>

namespace vtl {

// The name intro gives help/intro.html under the resources; whether the file exists is not
// checked.
QUrl WebViewPopoverController::helpPageUrl(const std::string& name) {
    return QUrl::fromLocalFile(
        QString::fromStdString((resourcesDirectory() / "help" / (name + ".html")).string()));
}

void WebViewPopoverController::createContentView() {
    webView_ = new QTextBrowser;
    webView_->resize(420, 320);
    webView_->setFrameShape(QFrame::NoFrame);
    // Every link goes to the browser; the page stays.
    webView_->setOpenLinks(false);
    webView_->setOpenExternalLinks(false);
    QObject::connect(webView_, &QTextBrowser::anchorClicked, webView_,
                     [](const QUrl& url) { QDesktopServices::openUrl(url); });
    // Read once here, so setUrlToLoad has to be called before the content is made.
    webView_->setSource(urlToLoad_);
    contentView_ = webView_;
}

} // namespace vtl
