/*
 * Shows the inspector's groups as a column of widgets, with the logic object deciding which groups
 * there are and where each one stands. The window's document, editing state and collapse record go
 * into the logic; it answers through the host callbacks, where groupsReplaced builds the views and
 * layoutChanged places them. Heights travel the other way: a content view reports its height, the
 * logic turns the heights into positions, and layoutChanged applies those. views_ runs parallel to
 * the logic's groups, so one index names the same group in both.
 */
#include "inspector/views/InspectorPaneView.h"

#include "document/CompositionDocument.h"
#include "inspector/CanvasSizePropertiesViewController.h"
#include "inspector/DependentObjectsPropertyViewController.h"
#include "inspector/EffectGroupViewController.h"
#include "inspector/InspectorGroupRegistry.h"
#include "inspector/InspectorGroupViewController.h"
#include "inspector/MaskPropertyViewController.h"
#include "inspector/views/InspectorContentView.h"
#include "inspector/views/InspectorContentViewRegistry.h"
#include "inspector/views/InspectorGroupView.h"
#include "inspector/views/InspectorNumberField.h"
#include "mainwindow/CompositionMainWindowController.h"
#include "platform/foundation/Localization.h"
#include "timeline/ClipRelations.h"

#include <QApplication>
#include <QScrollBar>

namespace vtl {

namespace {

// An empty key gives an empty title before any lookup is tried. The content chooses the table only
// for titles that are still keys, so an effect keeps its own name even among the document groups.
QString groupTitle(const InspectorGroupSpec& spec,
                   CompositionObjectPropertiesViewController::Content content) {
    if (spec.titleKey.empty()) return {};
    // Effects, units and languages come with titles already localized (their own names).
    if (spec.isEffect || !spec.objectTextKey.empty()) return QString::fromStdString(spec.titleKey);
    // The document groups are titled from the main table, the others from the inspector's.
    if (content == CompositionObjectPropertiesViewController::Content::DocumentGroups)
        return QString::fromStdString(localizedString(spec.titleKey));
    return QString::fromStdString(localizedString(spec.titleKey, "PropertyInspectors"));
}

} // namespace

InspectorPaneView::InspectorPaneView(CompositionMainWindowController& host, QWidget* parent)
    : QScrollArea(parent)
    , host_(host)
    , stack_(new QWidget) {
    setObjectName("inspectorPane");
    // The shared registries are filled once, not again for every window.
    static const bool registered = [] {
        registerBuiltInInspectorGroups(InspectorGroupRegistry::shared());
        registerBuiltInInspectorContentViews(InspectorContentViewRegistry::shared());
        return true;
    }();
    (void)registered;
    // scheduler_ is declared ahead of logic_, so it already exists here and outlives the logic.
    logic_ = std::make_unique<CompositionObjectPropertiesViewController>(InspectorGroupRegistry::shared(),
                                                                         scheduler_);
    logic_->setHost(this);
    // layoutChanged sizes the stack from the logic's document height; a resizable widget would
    // have its size set by the scroll area instead.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    stack_->setAutoFillBackground(true);
    QPalette palette = stack_->palette();
    palette.setColor(QPalette::Window, Qt::white);
    stack_->setPalette(palette);
    // The stack was made without a parent; from here the scroll area owns it.
    setWidget(stack_);
}

// The logic is cut off from the pane first, so nothing its destruction sets off can call back. It
// ends in the body, while the other members and the child widgets still exist.
InspectorPaneView::~InspectorPaneView() {
    logic_->setHost(nullptr);
    logic_.reset();
}

InspectorPaneFactory InspectorPaneView::factory() {
    return [](CompositionMainWindowController& host) -> std::unique_ptr<InspectorPane> {
        return std::make_unique<InspectorPaneView>(host);
    };
}

void InspectorPaneView::setDocument(CompositionDocument* document) {
    if (!document) {
        document_ = nullptr;
        // Read while the logic still has its document, so the latest collapse states reach the
        // window's controller.
        keepRecord();
        logic_->setDocument(nullptr, nullptr);
        // Does nothing if the views have already been removed, since views_ is then empty.
        groupsWillBeRemoved();
        return;
    }
    document_ = document;
    // Handed over ahead of the document, so the record is in place when the logic takes the
    // document up.
    logic_->setExpandedCollapsedStates(host_.expandedCollapsedPropertyViewStates());
    logic_->setDocument(document->objectsContainer(), &host_.editingState());
}

void InspectorPaneView::keepRecord() {
    host_.setExpandedCollapsedPropertyViewStates(logic_->expandedCollapsedPropertyViewStates());
}

void InspectorPaneView::commitEditing() {
    commitFields(TypingAfterCommit::Ends);
}

// Passes the commit to the content views, along with whether the typing ends or goes on. A content
// of another class fails the cast and is left out.
void InspectorPaneView::commitFields(TypingAfterCommit after) {
    for (InspectorGroupView* view : views_)
        if (auto* content = dynamic_cast<InspectorContentView*>(view->content()))
            content->commitEditing(after);
}

double InspectorPaneView::visibleHeight() const {
    return viewport()->height();
}

double InspectorPaneView::scrollOffset() const {
    return verticalScrollBar()->value();
}

void InspectorPaneView::scrollToOffset(double y) {
    // The cast drops the fraction (120.7 becomes 120), and the scroll bar clamps a value outside
    // its range.
    verticalScrollBar()->setValue(static_cast<int>(y));
}

// The views are hidden at once because deleteLater waits for the event loop. That delay also lets
// a group be removed from inside a handler of one of its own widgets.
void InspectorPaneView::groupsWillBeRemoved() {
    for (InspectorGroupView* view : views_) {
        view->hide();
        view->deleteLater();
    }
    views_.clear();
}

// Builds the views afresh from the logic's groups. Each content is made, filled, wrapped,
// connected and measured in turn; the whole column is then placed once and only after that shown,
// so no group appears at a position it has not been given yet.
void InspectorPaneView::groupsReplaced() {
    groupsWillBeRemoved();
    const auto& groups = logic_->groups();
    const int width = viewport()->width();
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const auto& group = groups[i];
        InspectorGroupViewController& controller = *group.controller;
        if (auto* canvasSize = dynamic_cast<CanvasSizePropertiesViewController*>(&controller))
            canvasSize->setResizeSheetOpener([this] { host_.openResizeCanvasSheet(); });
        if (auto* effect = dynamic_cast<EffectGroupViewController*>(&controller))
            effect->setCanvasEditor([this](const std::shared_ptr<CompositionBaseObject>& object,
                                           const std::string& effectName,
                                           EffectGroupViewController::CanvasEdit edit) {
                // document_ is read when the edit is asked for, not when the handler is installed,
                // so a document gone in the meantime stops it.
                if (!document_) return;
                if (edit == EffectGroupViewController::CanvasEdit::Center)
                    document_->editCenterForObject(object, effectName);
                else
                    document_->editMaskForObject(object, effectName);
            });
        InspectorContentView* content =
            InspectorContentViewRegistry::shared().makeView(controller.spec().nibName, controller, stack_);
        // The mask and dependent-track pickers are the window's popovers, the ones the clip's menu
        // opens, anchored at the group's buttons.
        if (auto* mask = dynamic_cast<MaskPropertyViewController*>(&controller))
            mask->setMaskPopoverOpener([this, content](const std::shared_ptr<CompositionBaseObject>& object) {
                showRelationPopover(object, RelationPicker::Mask, content);
            });
        if (auto* dependents = dynamic_cast<DependentObjectsPropertyViewController*>(&controller))
            dependents->setAddPopoverOpener(
                [this, content](const std::shared_ptr<CompositionBaseObject>& object) {
                    showRelationPopover(object, RelationPicker::DependentTrack, content);
                });
        // Filled before sizeHint is asked below, so the measured height belongs to the present
        // values.
        content->refresh();
        auto* view =
            new InspectorGroupView(groupTitle(controller.spec(), logic_->content()),
                                   controller.spec().options, group.expanded, controller, content, stack_);
        controller.setValuesChangedHandler([content, view] {
            content->refresh();
            view->refreshTitleBar();
        });
        // A content that changes its height (a swap, a unit's view that grows) moves the groups below;
        // a stale content of an ended group reports nothing.
        content->setHeightChangedHandler([this, i, alive = controller.groupLifetime()](int height) {
            if (!alive.expired()) logic_->setGroupContentHeight(i, height);
        });
        // The logic takes the new state first, because keepRecord copies the record out of the
        // logic.
        view->setToggleHandler([this, i](bool expanded) {
            logic_->setGroupExpanded(i, expanded);
            keepRecord();
        });
        content->resize(width, content->sizeHint().height());
        // Stored before its height is reported: should the logic lay out in answer, layoutChanged
        // finds this view at index i and stops short of the groups not built yet.
        views_.push_back(view);
        logic_->setGroupContentHeight(i, content->height());
    }
    fitMessageGroup();
    layoutChanged();
    for (InspectorGroupView* view : views_)
        view->show();
}

void InspectorPaneView::showRelationPopover(const std::shared_ptr<CompositionBaseObject>& object,
                                            RelationPicker picker, QWidget* anchor) {
    // The candidates are gathered from the document as it is when the button is pressed. Without a
    // document or an object no popover opens.
    CompositionObjectsContainer* container = document_ ? document_->objectsContainer().get() : nullptr;
    if (!container || !object) return;
    if (picker == RelationPicker::Mask)
        host_.popovers().showMaskRelationPopover(object, maskCandidates(*container, *object), anchor,
                                                 PopoverEdge::MinX);
    else
        host_.popovers().showAddingDependentObjectPopover(
            object, dependentTrackCandidates(*container, *object), anchor, PopoverEdge::MinX);
}

void InspectorPaneView::fitMessageGroup() {
    // The message fills the visible pane, so it stays centred however the window is sized.
    if (logic_->content() != CompositionObjectPropertiesViewController::Content::MultipleSelection ||
        views_.empty())
        return;
    // With a viewport of 280 by 640 the content becomes 280 by 640 and group 0 is reported as 640
    // high. The callers run layoutChanged afterwards to apply it.
    views_.front()->content()->resize(viewport()->width(), viewport()->height());
    logic_->setGroupContentHeight(0, viewport()->height());
}

void InspectorPaneView::layoutChanged() {
    const auto& groups = logic_->groups();
    const int width = viewport()->width();
    // Bounded by both lists, as views_ is shorter while groupsReplaced is still filling it.
    for (std::size_t i = 0; i < views_.size() && i < groups.size(); ++i) {
        const auto& group = groups[i];
        InspectorGroupView* view = views_[i];
        // The content keeps its full height while the view around it gets the counted one. Both
        // casts drop fractions, so 120.6 gives 120.
        view->content()->resize(width, static_cast<int>(group.contentHeight));
        view->setGeometry(0, static_cast<int>(group.y), width, static_cast<int>(group.countedHeight()));
    }
    // The stack's height sets the scroll range: 1500 in a viewport 600 high scrolls from 0 to 900.
    stack_->resize(width, static_cast<int>(logic_->documentHeight()));
}

void InspectorPaneView::focusGroup(std::size_t index, int) {
    if (index >= views_.size()) return;
    InspectorGroupView* view = views_[index];
    // The focus reason matters: an InspectorTextEdit given the focus this way selects its whole
    // text.
    if (auto* content = dynamic_cast<InspectorContentView*>(view->content()))
        if (QWidget* target = content->focusTarget()) target->setFocus(Qt::OtherFocusReason);
    // Runs even when nothing could take the focus, so the group is still scrolled into view.
    ensureWidgetVisible(view);
}

void InspectorPaneView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    // Comes before the layout, which reads the height reported here.
    fitMessageGroup();
    layoutChanged();
}

} // namespace vtl
