#pragma once
// The composition window's preview pane: the canvas view inside its container view, the playback
// clock that drives the canvas while the editing state plays, and the observers that redraw it
// while editing. Talks to the window only through PreviewPaneHost. Made by the program's pane
// factory; owned by the window, which takes the widget into its layout. Main thread only.

#include "mainwindow/views/PreviewPane.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ObservableObject.h"
#include "render/preview/PlaybackClock.h"

#include <QMetaObject>
#include <QPointer>
#include <memory>
#include <vector>

class QTimer;

namespace vtl {

class CompositionObjectsContainer;
class PreviewView;
class PreviewViewContainerView;

// The window's preview pane.
std::unique_ptr<PreviewPane> makeCompositionPreviewPane(PreviewPaneHost& host);

class CompositionPreviewPane : public PreviewPane {
public:
    explicit CompositionPreviewPane(PreviewPaneHost& host, PlaybackClock::NanosecondsSource now = {});
    // Stops the frame timer before anything else goes.
    ~CompositionPreviewPane() override;

    QWidget* widget() override;
    void setDocument(CompositionDocument* document) override;
    void installObservers() override;
    void removeAllBindings() override;
    void contentViewDidAddToSuperView() override;
    void updatePreviewView() override;

    double zoomFactor() const override;
    void setZoomFactor(double factor) override;
    void redoZoomAfterBackingScalingChanged() override;
    // The canvas view's frame size, view points.
    Size actualCanvasPixelSize() const override;
    Point canvasOffsetInDisplayCoordinates() const override;

    void setDisplayAndDragMode(int mode) override;
    void setCurrentlyEditingEffectName(const std::string& effectName) override;
    std::vector<double> horizontalGuides() const override;
    void setHorizontalGuides(const std::vector<double>& guides) override;
    std::vector<double> verticalGuides() const override;
    void setVerticalGuides(const std::vector<double>& guides) override;
    bool helperLinesShowing() const override;
    void setHelperLinesShowing(bool showing) override;

    PreviewView* previewView() const;
    PreviewViewContainerView* containerView() const;
    const PlaybackClock& clock() const { return clock_; }
    bool frameTimerIsActive() const;
    // One tick of the frame timer of the given playback, as the timer delivers it.
    void frameTimerFired(std::uint64_t generation);

private:
    void playingChanged();
    void startPlaying();
    void stopPlaying();
    // Time or selection: ends effect editing and redraws, unless playing.
    void editingStateChanged();
    void containerChanged();
    void frameDrawn();

    PreviewPaneHost& host_;
    CompositionDocument* document_ = nullptr;
    std::shared_ptr<CompositionObjectsContainer> container_;
    QPointer<PreviewViewContainerView> containerView_;
    QPointer<PreviewView> view_;
    PlaybackClock clock_;
    std::unique_ptr<QTimer> timer_;
    QMetaObject::Connection tickConnection_;
    bool observing_ = false;
    std::vector<ObservableObject::Token> editingTokens_;
    std::vector<ObservableObject::Token> containerTokens_;
    std::vector<ScopedNotificationObserver> notifications_;
};

} // namespace vtl
