#pragma once
// A popover that shows one of the program's help pages (resources/help/<name>.html). Links open
// in the user's browser; the page itself never navigates. Shared like every record window
// popover; main thread.

#include "recordui/views/BaseRecordWindowPopoverController.h"

#include <QUrl>
#include <string>

class QTextBrowser;

namespace vtl {

class WebViewPopoverController : public BaseRecordWindowPopoverController {
public:
    // The help page of that name, as a file URL.
    static QUrl helpPageUrl(const std::string& name);

    void setUrlToLoad(QUrl url) { urlToLoad_ = std::move(url); }
    const QUrl& urlToLoad() const { return urlToLoad_; }
    QTextBrowser* webView() const { return webView_; }

protected:
    using BaseRecordWindowPopoverController::BaseRecordWindowPopoverController;
    void createContentView() override;

private:
    friend class BaseRecordWindowPopoverController;
    QUrl urlToLoad_;
    QTextBrowser* webView_ = nullptr;
};

} // namespace vtl
