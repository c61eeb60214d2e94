#pragma once
// The record window and its controller, for the application shell. Owned by the application;
// main thread.

#include "app/views/RecordWindowPresenter.h"

#include <memory>

namespace vtl {

class RecordWindow;
class RecordWindowController;
class RecordWindowDeviceSearch;

class RecordWindowOnScreen : public RecordWindowPresenter {
public:
    RecordWindowOnScreen(RecordWindowApplication& application, RecordWindowMenuActions actions);
    ~RecordWindowOnScreen() override;

    void open() override;
    void hide() override;
    void activate() override;
    QWidget* widget() override;
    void recordAreaFromHotKey() override;
    void recordSingleWindow(int source) override;

    static RecordWindowFactory factory();

private:
    std::unique_ptr<RecordWindowController> controller_;
    std::unique_ptr<RecordWindow> window_;
    std::unique_ptr<RecordWindowDeviceSearch> devices_;
};

} // namespace vtl
