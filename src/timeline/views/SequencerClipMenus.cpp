/*
 * Shows the clip menus and the popovers and edits they lead to. Requests come in through the
 * callbacks that installInto sets on a ClipViewContext; the items are gathered, shown by popUp,
 * and the chosen one goes through perform to actions_. Its ClipMenuHost callbacks lead back here
 * to open a popover, start a rename or toggle the frame rates. setDocument has to supply a
 * document first, since menu requests return early without document_ and actions_.
 */
#include "timeline/views/SequencerClipMenus.h"

#include "document/CompositionDocument.h"
#include "mainwindow/CompositionMainWindowController.h"
#include "objects/AnimationCatalog.h"
#include "platform/ui/Popover.h"
#include "platform/ui/View.h"
#include "timeline/ClipDetails.h"
#include "timeline/ClipRelations.h"
#include "timeline/views/AnimatedScrollView.h"
#include "timeline/views/ClipMenuBuilder.h"
#include "timeline/views/ClipRelationPopoverController.h"
#include "timeline/views/ClipViewContext.h"
#include "timeline/views/VTLClipBaseContentView.h"
#include "timeline/views/VTLClipBaseView.h"
#include "timeline/views/VTLSequencerClipDetailsPopoverController.h"
#include "timeline/views/VTLSequencerView.h"

#include <QGuiApplication>
#include <QMenu>
#include <QTimer>

namespace vtl {

SequencerClipMenus::SequencerClipMenus(CompositionMainWindowController& window, Views views, QObject* parent)
    : QObject(parent)
    , window_(window)
    , views_(std::move(views)) {
    registerSequencerPopovers();
}

SequencerClipMenus::~SequencerClipMenus() {
    closePopovers();
    // The menu's callback captures this object, so an open menu must not outlast it.
    delete menu_.data();
}

void SequencerClipMenus::setDocument(CompositionDocument* document) {
    closePopovers();
    if (menu_) menu_->close();
    document_ = document;
    // Dropped before the null check, so that without a document no actions stay bound to the
    // former one.
    actions_.reset();
    if (!document) return;
    ClipMenuHost host;
    host.showClipDetails = [this](const std::shared_ptr<CompositionBaseObject>& object) {
        showClipDetails(object);
    };
    host.showMaskRelationPopover = [this](const std::shared_ptr<CompositionBaseObject>& object) {
        showRelationPopover(object, true);
    };
    host.showDependentTrackPopover = [this](const std::shared_ptr<CompositionBaseObject>& object) {
        showRelationPopover(object, false);
    };
    host.rename = [this](const std::shared_ptr<CompositionBaseObject>& object) {
        if (VTLClipBaseContentView* body = bodyFor(*object); body && views_.rename) views_.rename(*body);
    };
    host.toggleShowFPS = [this] { setShowFPSInSequencer(!showFPSInSequencerObjects_); };
    // Gives no frame when there is no scene or the scene has no item for the clip.
    host.clipFrame = [this](const CompositionBaseObject& object) -> std::optional<Rect> {
        VTLClipBaseView* item = views_.scene ? views_.scene->clipItemAsIs(object) : nullptr;
        if (!item) return std::nullopt;
        return item->frame();
    };
    actions_ = std::make_unique<ClipMenuActions>(*document, window_.editingState(), std::move(host));
}

// The callbacks capture this object, so the context must not call them after it is destroyed.
void SequencerClipMenus::installInto(ClipViewContext& context) {
    context.showClipMenu = [this](VTLClipBaseContentView& body, ClipMenuOrigin origin, QPoint at) {
        showClipMenu(body, origin, at);
    };
    context.showDependencyMenu = [this](VTLClipBaseContentView& body, QPoint at) {
        showDependencyMenu(body, at);
    };
    // Reads the flag at each call instead of copying it, so a later toggle is seen without
    // installing again.
    context.showsFrameRates = [this] { return showFPSInSequencerObjects_; };
}

void SequencerClipMenus::showClipMenu(VTLClipBaseContentView& body, ClipMenuOrigin origin,
                                      QPoint globalPosition) {
    const std::shared_ptr<CompositionBaseObject> object = body.sharedObject();
    if (!document_ || !actions_ || !object || window_.isPlaying() || !clipHasMenu(*object)) return;
    // Edits waiting in the inspector go into the document before the menu reads it.
    window_.takeValuesFromInspector();
    window_.hideAllMenus();
    // Gathered after the inspector's values are taken, as are the conditions below, so the menu
    // reflects the edited document.
    const ObjectList objects = clipMenuObjects(object, origin, window_.editingState());
    ClipMenuConditions conditions;
    conditions.canSplit = document_->canSplit();
    conditions.canInsertStill = document_->canInsertStill();
    conditions.canGenerateSnippet = document_->canGenerateSnippetFromObjects(objects);
    conditions.showsFrameRates = showFPSInSequencerObjects_;
    // An override wins when set; otherwise the Alt key counts as it is at this moment, and
    // pressing it later does not alter these conditions.
    conditions.alternates =
        alternatesOverride_.value_or(QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier));
    conditions.animations = &AnimationCatalog::shared();
    popUp(clipMenuItems(object, objects, origin, conditions), globalPosition);
}

void SequencerClipMenus::showDependencyMenu(VTLClipBaseContentView& body, QPoint globalPosition) {
    if (!document_ || !actions_ || window_.isPlaying()) return;
    popUp(dependencyMenuItems(body.sharedObject()), globalPosition);
}

void SequencerClipMenus::popUp(const std::vector<ClipMenuItem>& items, QPoint globalPosition) {
    // Comes before the check for items, so a request that yields none still closes the menu that
    // was open.
    if (menu_) menu_->close();
    if (items.empty()) return;
    menu_ = buildClipMenu(
        items,
        [this](const ClipMenuItem& item) {
            // After the menu has gone: a popover an item opens must not meet the closing menu.
            QTimer::singleShot(0, this, [this, item] { perform(item); });
        },
        views_.scrollView);
    QMenu* menu = menu_;
    // Qt hides a menu before it triggers the chosen action. deleteLater keeps the menu alive until
    // control is back in the event loop, where a direct delete would remove it in the middle of
    // its own signal.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    menu->popup(globalPosition);
}

void SequencerClipMenus::perform(const ClipMenuItem& item) {
    // The choice arrives a pass later, and setDocument(nullptr) may have dropped the actions in
    // between.
    if (!actions_) return;
    if (actions_->perform(item) == ClipMenuResult::Refused) window_.beep();
}

void SequencerClipMenus::setShowFPSInSequencer(bool show) {
    if (show == showFPSInSequencerObjects_) return;
    // Set before the clips are told, so that anything asking showsFrameRates during syncName gets
    // the new value. Without a scene the flag is still kept.
    showFPSInSequencerObjects_ = show;
    if (!views_.scene) return;
    for (VTLClipBaseView* clip : views_.scene->clipItems())
        clip->syncName();
}

VTLClipBaseContentView* SequencerClipMenus::bodyFor(const CompositionBaseObject& object) const {
    VTLClipBaseView* item = views_.scene ? views_.scene->clipItem(object) : nullptr;
    return item ? item->contentView() : nullptr;
}

// Moves the body from scene to viewport coordinates and keeps the visible part. A body from x 950
// to 1150, with the view scrolled to 1000 and 600 wide, becomes -50 to 150 and is cut to 0 to 150.
// One scrolled wholly out of sight gives no value.
std::optional<Rect> SequencerClipMenus::bodyInViewport(const CompositionBaseObject& object) const {
    VTLClipBaseContentView* body = bodyFor(object);
    if (!body || !views_.scrollView) return std::nullopt;
    const QRectF inScene = body->sceneBoundingRect();
    const Rect visible = views_.scrollView->visibleRect();
    const QRectF viewport(QPointF(0, 0), views_.scrollView->viewport()->size());
    const QRectF shown = inScene.translated(-visible.minX(), -visible.minY()).intersected(viewport);
    if (shown.isEmpty()) return std::nullopt;
    return Rect(shown.x(), shown.y(), shown.width(), shown.height());
}

// Relation popovers need a widget to point at, and clips are scene items, so one hidden child of
// the viewport stands in for them. It is made on first use and moved on each call, so its geometry
// is that of the clip last asked for.
QWidget* SequencerClipMenus::clipAnchor(const CompositionBaseObject& object) {
    QWidget* viewport = views_.scrollView ? views_.scrollView->viewport() : nullptr;
    if (!viewport) return nullptr;
    if (!clipAnchor_) {
        clipAnchor_ = new QWidget(viewport);
        clipAnchor_->setObjectName("ClipPopoverAnchor");
        clipAnchor_->setAttribute(Qt::WA_TransparentForMouseEvents);
        clipAnchor_->hide();
    }
    const std::optional<Rect> body = bodyInViewport(object);
    // Truncation would turn a width of 0.6 into 0, hence the minimum of 1. A clip out of sight or
    // without a body is anchored to the whole viewport instead.
    clipAnchor_->setGeometry(body ? QRect(int(body->minX()), int(body->minY()),
                                          std::max(1, int(body->width())), std::max(1, int(body->height())))
                                  : viewport->rect());
    return clipAnchor_;
}

// The flag picks the kind of popover and its candidates: masks when true, dependent tracks when
// false. Both are worked out from the container as it is now.
void SequencerClipMenus::showRelationPopover(const std::shared_ptr<CompositionBaseObject>& object,
                                             bool mask) {
    CompositionObjectsContainer* container = document_ ? document_->objectsContainer().get() : nullptr;
    if (!container || !object) return;
    QWidget* anchor = clipAnchor(*object);
    // Above the clip: the window anchors popovers in top-down coordinates, where the top is MinY.
    if (mask)
        window_.popovers().showMaskRelationPopover(object, maskCandidates(*container, *object), anchor,
                                                   PopoverEdge::MinY);
    else
        window_.popovers().showAddingDependentObjectPopover(
            object, dependentTrackCandidates(*container, *object), anchor, PopoverEdge::MinY);
}

void SequencerClipMenus::showClipDetails(const std::shared_ptr<CompositionBaseObject>& object) {
    CompositionObjectsContainer* container = document_ ? document_->objectsContainer().get() : nullptr;
    // The clip may have left the composition since the menu was built, so its membership is
    // checked again before an editor is made for it.
    if (!container || !object || !container->containsObject(object.get()) || !views_.anchorView) return;
    VTLClipBaseContentView* body = bodyFor(*object);
    if (!body) return;
    // Closes the details popover shown before, so that detailsPopover_ never has to follow two.
    closePopovers();
    window_.hideAllMenus();
    auto popover = Popover::create();
    // The callback is kept by the content, which the popover holds. A strong pointer there would
    // form a cycle and keep the popover alive for good.
    const std::weak_ptr<Popover> weak = popover;
    auto* content = new VTLSequencerClipDetailsPopoverController(
        std::make_unique<ClipDetailsEditor>(*container, object), {[this] { window_.beep(); },
                                                                  [this, weak] {
                                                                      // Not from inside the field's own
                                                                      // signal: the popover takes its content
                                                                      // with it.
                                                                      QTimer::singleShot(0, this, [weak] {
                                                                          // The popover may have closed by other means before
                                                                          // the timer fires, in which case nothing is left to
                                                                          // do.
                                                                          if (auto shown = weak.lock())
                                                                              shown->close();
                                                                      });
                                                                  }});
    popover->setContentView(content);
    popover->setBehavior(PopoverBehavior::Semitransient);
    QWidget* viewport = views_.scrollView->viewport();
    // Stretched over the viewport so that viewport coordinates can be used directly as the anchor
    // view's own.
    views_.anchorView->setFrame(Rect(0, 0, viewport->width(), viewport->height()));
    // The body's origin (its bottom left, the body being unflipped), kept within the viewport.
    const Rect visible = views_.scrollView->visibleRect();
    // Scene y grows downwards, so the bounding height is the bottom edge.
    const QPointF origin = body->mapToScene(QPointF(0, body->boundingRect().height()));
    // With the view scrolled to 1000, an origin at 950 gives -50 and is held at 0, so the popover
    // points at the viewport's edge rather than outside it.
    const double x = std::clamp(origin.x() - visible.minX(), 0.0, double(viewport->width()));
    const double y = std::clamp(origin.y() - visible.minY(), 0.0, double(viewport->height()));
    // The rectangle has no size: the popover points at a single spot, not at the whole body.
    popover->showRelativeToRect(Rect(x, y, 0, 0), views_.anchorView, RectEdge::MaxY);
    detailsPopover_ = popover;
}

QMenu* SequencerClipMenus::currentMenu() const {
    return menu_;
}

// Null once the popover is gone, or if its content is of another type.
VTLSequencerClipDetailsPopoverController* SequencerClipMenus::clipDetailsController() const {
    const auto popover = detailsPopover_.lock();
    return popover ? dynamic_cast<VTLSequencerClipDetailsPopoverController*>(popover->contentView())
                   : nullptr;
}

// Concerns the details popover alone; the relation popovers are opened through window_.popovers().
// Calling it with nothing open does nothing.
void SequencerClipMenus::closePopovers() {
    if (auto popover = detailsPopover_.lock()) popover->close();
    detailsPopover_.reset();
}

} // namespace vtl
