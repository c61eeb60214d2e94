#pragma once
// A popover presenter for tests and benchmarks: shows the content's view as a window of its own,
// and lets a dismissed one go as a popover's would.

#include "mainwindow/PopoverManager.h"
#include "mainwindow/views/PopoverContentView.h"

#include <QPointer>
#include <QWidget>

namespace vtl::test {

class HostingPresenter : public PopoverPresenter {
public:
    bool presentPopover(CompositionViewController& content, const void*, PopoverEdge,
                        PopoverClosing) override {
        auto* contentView = dynamic_cast<PopoverContentView*>(&content);
        view = contentView ? contentView->popoverView() : nullptr;
        if (!view) return false;
        view->show();
        return true;
    }
    void dismissPopover() override {
        ++dismissed;
        if (!view) return;
        view->hide();
        view->deleteLater();
    }
    QPointer<QWidget> view;
    int dismissed = 0;
};

} // namespace vtl::test
