#pragma once
// The screen chooser: one button per display with a live miniature, left to right as the
// displays are arranged; a click records that display. Miniatures are grabbed and scaled down on
// a worker every 2 seconds while the chooser is open; a display that goes loses its button.
// Main thread.

#include "platform/capture/Screens.h"
#include "recordui/views/BaseRecordWindowPopoverController.h"
#include "recordui/views/RecordFullscreenRecordWindowPopoverControllerScreenButton.h"

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vtl {

class DispatchQueue;

class RecordFullscreenRecordWindowPopoverController : public BaseRecordWindowPopoverController {
public:
    // The displays (primary first) and a miniature of one, fitted into 170 × 102; both run on the worker.
    using ScreensReader = std::function<std::vector<ScreenDescription>()>;
    using MiniatureReader = std::function<QImage(const ScreenDescription&)>;
    // The monitors' product names by display id (none for virtual screens); on the worker.
    using NamesReader = std::function<std::vector<std::pair<std::uint32_t, std::string>>()>;

    ~RecordFullscreenRecordWindowPopoverController() override;

    // 1 the record window, 2 a menu item, 3 a hot key (for the usage counters).
    void setSource(int source) { source_ = source; }
    int source() const { return source_; }
    void setCountStatistic(std::function<void(const std::string&)> count) {
        countStatistic_ = std::move(count);
    }
    // Replaces where screens and miniatures come from (tests); before the first opening.
    void setReaders(ScreensReader screens, MiniatureReader miniature, NamesReader names = nullptr);

    std::vector<RecordFullscreenRecordWindowPopoverControllerScreenButton*> buttons() const;
    void recordingButtonPressed(RecordFullscreenRecordWindowPopoverControllerScreenButton& button);
    // Starts a miniature pass now (the timer does every 2 s).
    void refreshMiniatures();

protected:
    explicit RecordFullscreenRecordWindowPopoverController(RecordWindowController* controller);
    void createContentView() override;
    void popoverWillOpen() override;
    void popoverDidOpen() override;
    void popoverWillCloseHook() override;

private:
    friend class BaseRecordWindowPopoverController;
    struct Pass {
        std::vector<ScreenDescription> screens;
        std::map<std::uint32_t, QImage> miniatures;
        std::map<std::uint32_t, std::string> names;
    };
    void layoutButtons(const std::vector<ScreenDescription>& screens);
    void passDone(Pass pass);

    int source_ = 1;
    std::function<void(const std::string&)> countStatistic_;
    ScreensReader readScreens_;
    MiniatureReader readMiniature_;
    NamesReader readNames_;
    std::shared_ptr<DispatchQueue> worker_;
    QTimer refresh_;
    bool passInFlight_ = false;
    bool closed_ = false;
    std::vector<ScreenDescription> screens_;
    std::vector<QPointer<RecordFullscreenRecordWindowPopoverControllerScreenButton>> buttons_;
    QPointer<QLabel> title_;
};

// A miniature of the display, scaled down to fit 170 × 102, through a grabber kept for the
// worker's life (made on first use; null when it cannot grab).
QImage grabScreenMiniature(const ScreenDescription& screen);

} // namespace vtl
