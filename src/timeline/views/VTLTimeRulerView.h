#pragma once
// The strip above the timeline: time labels and ticks, the playhead handle with which the user
// scrubs, and the playhead line across the timeline. It reaches 34 px further left than the
// timeline's visible area. Owned by the sequencer pane; the line is a child of the scroll view's
// viewport, which the pane keeps alive as long as the ruler.

#include "platform/foundation/NotificationCenter.h"
#include "timeline/ChaptermarkDrag.h"
#include "timeline/PlayheadHandleThrottle.h"
#include "timeline/PlayheadScrub.h"
#include "timeline/RulerClick.h"
#include "timeline/ScopedKeyObservation.h"
#include "timeline/views/VTLTimeIndicationView.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vtl {

class CompositionChapterMark;
class CompositionObjectsContainer;
class VTLTimeIndicatorView;
class View;
class VTLTimeRulerChaptermarkView;

inline constexpr int timeRulerHeight = 40;

class VTLTimeRulerView : public QWidget {
    Q_OBJECT
public:
    // What the ruler changes in its window.
    struct Actions {
        std::function<bool()> isPlaying;
        std::function<void()> stopPlay;
        std::function<void()> startPlay;
        std::function<void()> hideAllMenus;
        std::function<void(double seconds)> setCurrentTime;
        std::function<void(double deltaSeconds)> addTimeIntervalToCurrentTime;
        // A click on the handle without a drag.
        std::function<void()> showActionMenu;
    };

    // The chapter marks the ruler shows as flags, and their selection.
    using ChapterMarkList = std::vector<std::shared_ptr<CompositionChapterMark>>;
    struct ChaptermarkHost {
        std::function<CompositionObjectsContainer*()> container;
        std::function<ChapterMarkList()> selectedChaptermarks;
        std::function<void(const ChapterMarkList&)> setSelectedChaptermarks;
    };

    VTLTimeRulerView(QWidget* parent, Actions actions);
    ~VTLTimeRulerView() override;

    // The line goes into that widget (the timeline's viewport), as high as it.
    void setLineParent(QWidget* viewport);
    void setPixelsPerSecond(double pixelsPerSecond);
    double pixelsPerSecond() const { return pixelsPerSecond_; }
    // Stored never below 0. While playing only every second call moves the handle.
    void setCurrentTime(double seconds);
    double currentTime() const { return currentTime_; }
    // The timeline scrolled or its viewport changed size.
    void setVisibleX(double visibleX);
    double timeAtX(double rulerX) const;

    // Flags follow the container's marks: on its chapter-marks notification, on selection
    // changes (recacheChapterMarks) and at the end of a flag drag.
    void setChaptermarkHost(ChaptermarkHost host);
    void recacheChapterMarks();
    void repositionAllChaptermarks();
    // The name editor at the mark's flag, as a double click on it opens it.
    void showEditorForChaptermark(const std::shared_ptr<CompositionChapterMark>& mark) {
        renameChaptermark(mark);
    }
    // In time order.
    std::vector<VTLTimeRulerChaptermarkView*> chaptermarkViews() const;
    VTLTimeRulerChaptermarkView* viewForChaptermark(const CompositionChapterMark& mark) const;
    bool isDraggingChaptermark() const { return flagDrag_ != nullptr; }

    VTLTimeIndicatorView* handle() const { return handle_; }
    VTLTimeIndicationView* line() const { return line_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void positionTimeIndicator();
    void positionHandle();
    void moveLineToX(double rulerX);
    bool playing() const { return actions_.isPlaying && actions_.isPlaying(); }
    void scrubPressed(double grabOffsetX);
    void scrubDragged(double rulerX);
    void scrubReleased();
    void drawScale(QPainter& painter) const;
    CompositionObjectsContainer* chaptermarkContainer() const;
    void syncChaptermarkViews();
    void relayoutChaptermarks();
    void flagPressed(VTLTimeRulerChaptermarkView& flag, QMouseEvent& event);
    void flagDragged(VTLTimeRulerChaptermarkView& flag, QMouseEvent& event);
    void flagReleased();
    void renameChaptermark(const std::shared_ptr<CompositionChapterMark>& mark);
    void deleteChaptermark(const std::shared_ptr<CompositionChapterMark>& mark);
    void rulerPressed(double x, int clickCount);
    void rulerReleased();

    Actions actions_;
    // The scale as last drawn: the playhead handle moves over it many times a second while playing.
    QPixmap scale_;
    bool scaleIsCurrent_ = false;
    VTLTimeIndicatorView* handle_ = nullptr;
    QPointer<VTLTimeIndicationView> line_;
    double pixelsPerSecond_ = 60;
    double currentTime_ = 0;
    double visibleX_ = 0;
    PlayheadHandleThrottle throttle_;
    PlayheadScrub scrub_;

    struct Flag {
        VTLTimeRulerChaptermarkView* view = nullptr;
        // The label's size for the name it was measured for: flags are re-placed on every scroll.
        std::string measuredName;
        Size labelSize;
        ScopedKeyObservation name;
        ScopedKeyObservation time;
    };
    ChaptermarkHost chaptermarkHost_;
    ChapterMarkList cachedChapterMarks_;
    std::map<const CompositionChapterMark*, Flag> flags_;
    ScopedNotificationObserver chapterMarksChanged_;
    std::unique_ptr<ChaptermarkDrag> flagDrag_;
    RulerClick rulerClick_;
    int rulerClickCount_ = 1;
    double rulerPressX_ = 0;
    // Where the renaming popover of a flag is shown from.
    View* renameAnchor_ = nullptr;
};

} // namespace vtl
