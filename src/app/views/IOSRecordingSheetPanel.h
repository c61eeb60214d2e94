#pragma once
// The iOS-device recording sheet on screen: the panel with the device's live picture, its title,
// the recording status, stop and pause and the two preview check boxes. It only shows what
// `IOSRecordingSheet` decides and hands the controls' clicks back to it. The status view belongs to
// another subsystem; the program registers a factory for it at start-up (without one the sheet has
// none). Never shown on this system, which has no iOS capture. Owned by whoever owns the rules;
// main thread.

#include "app/IOSRecordingSheet.h"

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace vtl {

class IOSurfaceView;

class DashedSurfacePlaceholderView;
class SpinningProgressIndicator;

// The status view as the sheet sees it: a widget it places, and how to show a state on it.
struct SheetStatusIndicator {
    QWidget* widget = nullptr; // owned by the sheet once placed
    std::function<void(IOSSheetStatus)> showStatus;
};
using SheetStatusIndicatorFactory = std::function<SheetStatusIndicator()>;

void setIOSSheetStatusIndicatorFactory(SheetStatusIndicatorFactory factory);
const SheetStatusIndicatorFactory& iosSheetStatusIndicatorFactory();

class IOSRecordingSheetPanel {
public:
    // The panel opens as a sheet on `recordWindow` (may be null) whenever the rules say it is up.
    IOSRecordingSheetPanel(IOSRecordingSheet& rules, QWidget* recordWindow);
    ~IOSRecordingSheetPanel();
    IOSRecordingSheetPanel(const IOSRecordingSheetPanel&) = delete;
    IOSRecordingSheetPanel& operator=(const IOSRecordingSheetPanel&) = delete;

    QWidget* panel() const { return panel_; }
    // Shows the rules' current controls; called on every change of them.
    void refresh();

private:
    void build();

    IOSRecordingSheet& rules_;
    QPointer<QWidget> panel_;
    QLabel* title_ = nullptr;
    SheetStatusIndicator status_;
    SpinningProgressIndicator* progress_ = nullptr;
    // The place of the live picture, and the view that fits the device's surface into it.
    QWidget* preview_ = nullptr;
    IOSurfaceView* surfaceView_ = nullptr;
    DashedSurfacePlaceholderView* placeholder_ = nullptr;
    QWidget* placeholderHolder_ = nullptr;
    QWidget* progressHolder_ = nullptr;
    QLabel* deactivatedHint_ = nullptr;
    QCheckBox* playAudio_ = nullptr;
    QCheckBox* playVideo_ = nullptr;
    QLabel* audioCheckboxHint_ = nullptr;
    QLabel* videoCheckboxHint_ = nullptr;
    QLabel* audioDisabledHint_ = nullptr;
    QLabel* videoDisabledHint_ = nullptr;
    QPushButton* stop_ = nullptr;
    QPushButton* pauseResume_ = nullptr;
};

} // namespace vtl
