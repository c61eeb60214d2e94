#pragma once
// The popover that shows the windows a user may record alone as live previews, grouped under a
// header per application. The window list is read on a worker every 0.1 s and diffed here; one
// preview worker at a time grabs a window, scales it to fit 256 × 256 and hands it back. Closing
// cancels: work in flight is dropped when it returns and nothing waits for it. A double-click, or
// a selection and the record button, starts the recording through the application. Main thread.

#include "recordui/SingleWindowGrid.h"
#include "recordui/SingleWindowSelection.h"
#include "recordui/views/BaseRecordWindowPopoverController.h"
#include "recordui/views/SingleWindowBrowserView.h"

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vtl {

// The picture fitted into `side` × `side` (never enlarged); the preview worker's step after a grab.
WindowPixels fitWindowPreview(const WindowPixels& full, int side = 256);

class SingleWindowSelectionController : public BaseRecordWindowPopoverController {
public:
    enum class Source { RecordWindow = 1, StatusMenu = 2, HotKey = 3 };

    void setSource(Source source) { source_ = source; }
    // Counts the start under "Record_SingleWindow_" and the source's name; may be empty.
    void setCountStatistic(std::function<void(const std::string&)> count) {
        countStatistic_ = std::move(count);
    }
    Source source() const { return source_; }
    const SingleWindowSelection& selection() const { return selection_; }
    SingleWindowBrowserView* browser() const { return browser_; }
    QPushButton* recordButton() const { return recordButton_; }
    // The group's icon (window icon, else the theme's icon of its class); null when it has none or
    // while a worker still reads it (the header is redrawn when it arrives).
    QImage iconForGroup(std::size_t group);

    // The chosen window's recording starts; the popover closes. Refused (with the reason shown)
    // for a window on no screen.
    void record();
    void cancel();
    void selectionChanged();

    // Test seams: the list and pictures come from these instead of the display.
    using ListReader = std::function<std::optional<std::vector<WindowDescription>>()>;
    using ImageReader = std::function<std::optional<WindowPixels>(std::uint32_t)>;
    using ScreensReader = std::function<std::vector<Rect>()>;
    void setReaders(ListReader list, ImageReader image, ScreensReader screens);

protected:
    SingleWindowSelectionController(RecordWindowApplication& application, UserDefaults& defaults,
                                    RecordWindowController* controller = nullptr);
    void createContentView() override;
    void popoverDidOpen() override;
    void popoverWillCloseHook() override;

private:
    friend class BaseRecordWindowPopoverController;
    void startListRead();
    void listRead(std::optional<std::vector<WindowDescription>> windows);
    void updateNextImage();
    void previewRead(std::uint32_t windowID, std::optional<WindowPixels> pixels);
    void iconRead(const std::string& applicationName, std::optional<WindowPixels> pixels);

    SingleWindowSelection selection_;
    Source source_ = Source::RecordWindow;
    std::function<void(const std::string&)> countStatistic_;
    ListReader readList_;
    ImageReader readImage_;
    ScreensReader readScreens_;
    QPointer<SingleWindowBrowserView> browser_;
    QPointer<QPushButton> recordButton_;
    QPointer<QLabel> reasonLabel_;
    QTimer listTimer_;
    QTimer previewTimer_;
    bool listReadInFlight_ = false;
    bool previewInFlight_ = false;
    bool builtOnce_ = false;
    std::map<std::string, QImage> icons_; // by application name; null: none
};

} // namespace vtl
