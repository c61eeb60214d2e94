#pragma once
// The transport bar under the preview: play/stop, step, begin and end buttons, the editing buttons
// (animations, split, delete), the chapter-marks button, a progress bar for media copying and
// audio extraction, and the clock. It mirrors the window controller's editing state by observing
// it. Owned by the composition window; the controller and the document outlive it.

#include "mainwindow/CompositionMainWindowController.h"
#include "mainwindow/TransportBarModel.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ObservableObject.h"

#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

class QActionGroup;
class QMenu;
class QProgressBar;
class QPushButton;

namespace vtl {

class CompositionTimeDisplay;

class CompositionControllerBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 40;

    explicit CompositionControllerBar(CompositionMainWindowController& controller, QWidget* parent = nullptr);
    ~CompositionControllerBar() override;

    // Follows the controller's editing state and document; call once the document is attached.
    void setDocument();
    // The chapter-marks button and the clock's "Go to Time…" open these (the window's popovers).
    void setShowChapterMarks(std::function<void()> show);
    void setShowGoToTime(std::function<void(QWidget* sender)> show);
    void removeAllBindings();

    void setMaxTime(double seconds);
    void setPlaybackFPS(double framesPerSecond);
    void showCopyMediaProgress();
    void hideCopyMediaProgress();
    void prepareToShowAudioExtractionProgress();
    void showAudioExtractionProgress(double fraction);

    QPushButton* playButton() const { return playButton_; }
    QPushButton* stepBackButton() const { return stepBackButton_; }
    QPushButton* stepForwardButton() const { return stepForwardButton_; }
    QPushButton* beginningButton() const { return beginningButton_; }
    QPushButton* endButton() const { return endButton_; }
    QPushButton* enableAnimationsButton() const { return enableAnimationsButton_; }
    QPushButton* splitButton() const { return splitButton_; }
    QPushButton* deleteButton() const { return deleteButton_; }
    QPushButton* showChaptermarksButton() const { return showChaptermarksButton_; }
    QProgressBar* saveProgressIndicator() const { return progress_; }
    CompositionTimeDisplay* segmentDisplay() const { return display_; }
    QMenu* timeDisplayPopupMenu() const { return menu_; }
    const TransportBarModel& model() const { return model_; }
    // Delete, split and the animations switch: enabled as the menus' same commands are.
    void reenableToolbarButtons();

private:
    std::function<void()> showChapterMarks_;
    std::function<void(QWidget*)> showGoToTime_;
    void isPlayingChanged();
    void perform(WindowCommand command);
    void disableToolbarButtons();
    void showTime(std::optional<double> seconds);

    CompositionMainWindowController& controller_;
    TransportBarModel model_;
    QPushButton* playButton_;
    QPushButton* stepBackButton_;
    QPushButton* stepForwardButton_;
    QPushButton* beginningButton_;
    QPushButton* endButton_;
    QPushButton* enableAnimationsButton_;
    QPushButton* splitButton_;
    QPushButton* deleteButton_;
    QPushButton* showChaptermarksButton_;
    QProgressBar* progress_;
    CompositionTimeDisplay* display_;
    QMenu* menu_;
    QActionGroup* modes_;
    std::vector<ObservableObject::Token> observations_;
    ScopedNotificationObserver objectChanged_;
    std::uint64_t speechListener_ = 0;
};

} // namespace vtl
