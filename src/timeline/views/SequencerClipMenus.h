#pragma once
// The clip menus and popovers of the timeline pane: opens a clip's contextual menu (a right click
// for the selection, its menu button for the clip alone) and a dependent clip's dependency menu,
// carries the chosen item out on the next pass, and shows the clip details popover at the body
// and the mask and dependent-track pickers over the clip. Owned by the sequencer pane; the window
// controller and the pane's views outlive it. Main thread.

#include "platform/foundation/Geometry.h"
#include "timeline/ClipMenuActions.h"
#include "timeline/ClipMenuSpec.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QWidget;

namespace vtl {

class AnimatedScrollView;
class CompositionDocument;
class CompositionMainWindowController;
class Popover;
class VTLClipBaseContentView;
class VTLSequencerClipDetailsPopoverController;
class VTLSequencerView;
class View;
struct ClipViewContext;

class SequencerClipMenus : public QObject {
    Q_OBJECT
public:
    struct Views {
        VTLSequencerView* scene = nullptr;
        AnimatedScrollView* scrollView = nullptr;
        // A flipped view over the scroll view's viewport, in its coordinates.
        View* anchorView = nullptr;
        std::function<void(VTLClipBaseContentView& body)> rename;
    };

    SequencerClipMenus(CompositionMainWindowController& window, Views views, QObject* parent = nullptr);
    ~SequencerClipMenus() override;

    void setDocument(CompositionDocument* document);
    // Gives the clips the menus' requests and what their labels show.
    void installInto(ClipViewContext& context);

    void showClipMenu(VTLClipBaseContentView& body, ClipMenuOrigin origin, QPoint globalPosition);
    void showDependencyMenu(VTLClipBaseContentView& body, QPoint globalPosition);
    void showClipDetails(const std::shared_ptr<CompositionBaseObject>& object);
    // A chosen item, carried out now.
    void perform(const ClipMenuItem& item);

    bool showsFrameRates() const { return showFPSInSequencerObjects_; }
    void setShowFPSInSequencer(bool show);
    // Alt held as a menu opens: read from the keyboard, or as set here (tests).
    void setAlternatesOverride(std::optional<bool> alternates) { alternatesOverride_ = alternates; }

    QMenu* currentMenu() const;
    std::shared_ptr<Popover> clipDetailsPopover() const { return detailsPopover_.lock(); }
    VTLSequencerClipDetailsPopoverController* clipDetailsController() const;

private:
    void popUp(const std::vector<ClipMenuItem>& items, QPoint globalPosition);
    VTLClipBaseContentView* bodyFor(const CompositionBaseObject& object) const;
    // The body's rectangle in the viewport, kept within it.
    std::optional<Rect> bodyInViewport(const CompositionBaseObject& object) const;
    // A widget over the clip that the window's popovers open next to.
    QWidget* clipAnchor(const CompositionBaseObject& object);
    void showRelationPopover(const std::shared_ptr<CompositionBaseObject>& object, bool mask);
    void closePopovers();

    CompositionMainWindowController& window_;
    Views views_;
    CompositionDocument* document_ = nullptr;
    std::unique_ptr<ClipMenuActions> actions_;
    QPointer<QMenu> menu_;
    QPointer<QWidget> clipAnchor_;
    std::weak_ptr<Popover> detailsPopover_;
    bool showFPSInSequencerObjects_ = false;
    std::optional<bool> alternatesOverride_;
};

} // namespace vtl
