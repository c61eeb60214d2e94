#pragma once
// The animations popover: the catalogue's animation groups by category in an outline, the chosen
// one playing in a small viewer on the program's picture, looping once a second, and Apply. Apply,
// a double click on a group or a drag puts the group on the selected objects that lie on the
// timeline now (one undo step); a double click on a category only opens or closes it. The preview
// lives in a private container and its timer stops in freeResources. Owned by the popover manager;
// the window controller and the catalogue outlive it.

#include "mainwindow/CompositionViewController.h"
#include "mainwindow/views/CompositionSimpleViewer.h"
#include "mainwindow/views/PopoverContentView.h"
#include "platform/foundation/ObservableObject.h"
#include "platform/foundation/PropertyList.h"

#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <functional>
#include <memory>

namespace vtl {

class AnimationCatalog;
class AnimationPreviewClock;
class AnimationPreviewSample;
class CompositionMainWindowController;

class AnimationsPopoverViewController : public CompositionViewController, public PopoverContentView {
public:
    static constexpr const char* interfaceName = "AnimationsPopover";
    static constexpr int ticksPerSecond = 30;

    // now: the preview's clock in seconds (null: the monotonic clock).
    AnimationsPopoverViewController(CompositionMainWindowController& window, const AnimationCatalog& catalog,
                                    std::function<double()> now = nullptr);
    ~AnimationsPopoverViewController() override;

    QWidget* popoverView() override;
    // The keys go to the list or grid from the start.
    void setupWithInfo(const PopoverInfo& info) override;
    void setDocument(CompositionDocument* document) override;
    void freeResources() override;

    QTreeWidget* animationMarkerGroupOutlineView() const { return outline_; }
    QPushButton* applySelectedAnimationGroupButton() const { return applyButton_; }
    CompositionSimpleViewer* simpleViewer() const { return simpleViewer_; }
    AnimationPreviewSample& sample() const { return *sample_; }
    bool isPreviewTimerRunning() const { return timer_.isActive(); }

    // The group of an outline item; none for a category.
    const PlistDictionary* animationGroupOfItem(const QTreeWidgetItem* item) const;
    const PlistDictionary* selectedAnimationGroup() const;
    void outlineviewDoubleClicked(QTreeWidgetItem* item);
    // The Apply button's action: beeps without a group.
    void applySelectedAnimationGroup();
    void reenableApplyButton();
    // One preview tick: the viewer shows the clock's time within the loop.
    void timerTimed();

private:
    void loadView();
    void outlineViewSelectionHasChanged();
    // The group on the selection, then the popover closes.
    void applyAndClose(const PlistDictionary& group);
    void stopObserving();

    CompositionMainWindowController& window_;
    const AnimationCatalog& catalog_;
    std::unique_ptr<AnimationPreviewClock> clock_;
    std::unique_ptr<AnimationPreviewSample> sample_;
    QPointer<QWidget> view_;
    QPointer<QTreeWidget> outline_;
    QPointer<QPushButton> applyButton_;
    QPointer<CompositionSimpleViewer> simpleViewer_;
    QTimer timer_;
    ObservableObject::Token selectionObservation_ = 0;
};

} // namespace vtl
