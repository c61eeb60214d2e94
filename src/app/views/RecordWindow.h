#pragma once
// The stand-in record window "Vistrel": what the application is doing and a "Recording" menu
// (Record Full Screen, Pause/Resume, Stop Recording), with Quit in the File menu. Owned by the
// application; main thread.

#include <QMainWindow>
#include <functional>

class QAction;
class QLabel;

namespace vtl {

struct RecordWindowActions {
    std::function<void()> recordFullScreen;
    std::function<void()> pauseResume;
    std::function<void()> stop;
    std::function<void()> quit;
    // The window's close button; the window stays when this is empty.
    std::function<void()> closeRequested;
    // Read when the menu opens and the status line refreshes.
    std::function<bool()> isIdle;
    std::function<bool()> isPaused;
};

class RecordWindow : public QMainWindow {
public:
    explicit RecordWindow(RecordWindowActions actions);
    void refresh();
    void setOpenDocumentCount(std::size_t count);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    RecordWindowActions actions_;
    QLabel* status_ = nullptr;
    QAction* record_ = nullptr;
    QAction* pauseResume_ = nullptr;
    QAction* stop_ = nullptr;
    std::size_t openDocuments_ = 0;
};

} // namespace vtl
