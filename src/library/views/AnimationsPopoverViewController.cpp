/*
 * Shows the catalogue's animation groups in an outline beside a looping preview, and adds the
 * chosen group to the composition's selected objects. The view is built on first request; from
 * then on a timer feeds the preview clock's time to the viewer. A change of the outline's choice
 * swaps the group shown on the sample, and that choice together with the window's selection
 * decides whether the Apply button is enabled. The button and a double click both end in
 * applyAndClose, while a drag starts from the outline itself.
 */
#include "library/views/AnimationsPopoverViewController.h"

#include "drawing/MRDrawing_ImagesHelper.h"
#include "library/AnimationPreviewClock.h"
#include "library/AnimationPreviewSample.h"
#include "library/LibraryEffectApplying.h"
#include "library/views/LibraryEffectDrag.h"
#include "mainwindow/CompositionMainWindowController.h"
#include "mainwindow/views/CompositionSimpleViewer.h"
#include "objects/AnimationCatalog.h"
#include "objects/CompositionImageObject.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

namespace vtl {

namespace {

// Where a group sits in the catalogue: category and animation, kept on its outline item.
constexpr int categoryRole = Qt::UserRole;
constexpr int animationRole = Qt::UserRole + 1;
constexpr int previewSide = 200;

// Drags the chosen group through the popovers' own drag start.
class AnimationGroupOutline : public QTreeWidget {
public:
    // Qt calls startDrag when the user pulls a row; the function passed in turns the row into its
    // group, so the outline knows nothing of the catalogue.
    AnimationGroupOutline(std::function<const PlistDictionary*(const QTreeWidgetItem*)> groupOf,
                          QWidget* parent)
        : QTreeWidget(parent)
        , groupOf_(std::move(groupOf)) {}

protected:
    void startDrag(Qt::DropActions) override {
        const QList<QTreeWidgetItem*> chosen = selectedItems();
        // With nothing selected the current row is used. A category has no group, so pulling one
        // starts no drag.
        QTreeWidgetItem* item = chosen.isEmpty() ? currentItem() : chosen.front();
        const PlistDictionary* group = item ? groupOf_(item) : nullptr;
        if (!group) return;
        const QRect rect = visualItemRect(item);
        // The drag picture is a grab of the row, and the hot spot is the pointer's place within
        // that row, so the picture stays under the pointer where it was gripped.
        startLibraryEffectDrag(makeLibraryEffectDragData(animationGroupDragType, *group),
                               viewport()->grab(rect),
                               viewport()->mapFromGlobal(QCursor::pos()) - rect.topLeft());
    }

private:
    std::function<const PlistDictionary*(const QTreeWidgetItem*)> groupOf_;
};

} // namespace

AnimationsPopoverViewController::AnimationsPopoverViewController(CompositionMainWindowController& window,
                                                                 const AnimationCatalog& catalog,
                                                                 std::function<double()> now)
    : window_(window)
    , catalog_(catalog)
    , clock_(std::make_unique<AnimationPreviewClock>(std::move(now))) {
    timer_.setInterval(1000 / ticksPerSecond);
    // The timer is also the connection's context, so the callback, which uses this controller,
    // ends with the timer.
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { timerTimed(); });
}

// The observation holds a pointer to this controller, so it has to be gone before the object is.
// The window must therefore outlive the controller.
AnimationsPopoverViewController::~AnimationsPopoverViewController() {
    timer_.stop();
    stopObserving();
}

QWidget* AnimationsPopoverViewController::popoverView() {
    if (!view_) loadView();
    return view_;
}

void AnimationsPopoverViewController::setupWithInfo(const PopoverInfo&) {
    if (outline_) outline_->setFocus(Qt::PopupFocusReason);
}

// The old observation is removed before a new one is added, so there is at most one however often
// the document changes. Without a document nothing is observed, but the button is still brought up
// to date.
void AnimationsPopoverViewController::setDocument(CompositionDocument* document) {
    stopObserving();
    CompositionViewController::setDocument(document);
    if (document)
        selectionObservation_ = window_.editingState().addObserver(
            EditingState::selectedObjectsKey, KeyValueObservingOptions::newValue, this,
            [this](const KeyValueChange&) { reenableApplyButton(); });
    reenableApplyButton();
}

// Zero stands for no observation, which makes a second call harmless; freeResources and the
// destructor may both come here.
void AnimationsPopoverViewController::stopObserving() {
    if (selectionObservation_) window_.editingState().removeObserver(selectionObservation_);
    selectionObservation_ = 0;
}

// Runs once, from popoverView. The callbacks are connected only after the outline is filled and
// the viewer, button and sample exist.
void AnimationsPopoverViewController::loadView() {
    view_ = new QWidget;
    view_->setObjectName(interfaceName);
    auto* layout = new QHBoxLayout(view_);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* outline = new AnimationGroupOutline(
        [this](const QTreeWidgetItem* item) { return animationGroupOfItem(item); }, view_);
    outline_ = outline;
    outline_->setObjectName("animationMarkerGroupOutlineView");
    outline_->setHeaderHidden(true);
    outline_->setColumnCount(1);
    outline_->setSelectionMode(QAbstractItemView::SingleSelection);
    outline_->setDragEnabled(true);
    outline_->setDragDropMode(QAbstractItemView::DragOnly);
    outline_->setFixedSize(220, 280);
    const std::vector<AnimationCatalogGroup>& categories = catalog_.groups();
    // Each group row stores its two catalogue indexes instead of a pointer; animationGroupOfItem
    // checks them against the catalogue when the row is used.
    for (std::size_t c = 0; c < categories.size(); ++c) {
        auto* category =
            new QTreeWidgetItem(outline_, QStringList(QString::fromStdString(categories[c].title)));
        // Categories are headers: they open and close but are never chosen.
        category->setFlags(Qt::ItemIsEnabled);
        QFont bold = category->font(0);
        bold.setBold(true);
        category->setFont(0, bold);
        for (std::size_t a = 0; a < categories[c].animations.size(); ++a) {
            auto* group = new QTreeWidgetItem(
                category, QStringList(QString::fromStdString(categories[c].animations[a].title)));
            group->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
            group->setData(0, categoryRole, qulonglong(c));
            group->setData(0, animationRole, qulonglong(a));
        }
        // Only the first two categories start open.
        category->setExpanded(c < 2);
    }
    layout->addWidget(outline_);

    auto* side = new QVBoxLayout;
    simpleViewer_ = new CompositionSimpleViewer(view_);
    simpleViewer_->setObjectName("simpleViewer");
    simpleViewer_->setFixedSize(previewSide, previewSide);
    side->addWidget(simpleViewer_);
    side->addStretch(1);
    applyButton_ = new QPushButton(QString::fromStdString(localizedString("AnimationsPopover_Apply")), view_);
    applyButton_->setObjectName("applySelectedAnimationGroupButton");
    side->addWidget(applyButton_, 0, Qt::AlignRight);
    layout->addLayout(side);

    ImageRef picture = MRDrawing_ImagesHelper::imageNamed(AnimationPreviewSample::imageName);
    // A missing picture is only logged; the sample is built all the same and the popover still
    // opens.
    if (!picture) logMessage("The animations preview has no picture to show.");
    sample_ = std::make_unique<AnimationPreviewSample>(picture);
    simpleViewer_->setContainer(sample_->container());
    simpleViewer_->setObjects({sample_->sampleObject()});

    QObject::connect(outline_.data(), &QTreeWidget::itemSelectionChanged, outline_.data(),
                     [this] { outlineViewSelectionHasChanged(); });
    QObject::connect(outline_.data(), &QTreeWidget::itemDoubleClicked, outline_.data(),
                     [this](QTreeWidgetItem* item) { outlineviewDoubleClicked(item); });
    QObject::connect(applyButton_.data(), &QPushButton::clicked, applyButton_.data(),
                     [this] { applySelectedAnimationGroup(); });
    reenableApplyButton();
    // The clock starts before the direct call to timerTimed, which gives the viewer its first time
    // at once instead of after one timer interval.
    clock_->start();
    timerTimed();
    timer_.start();
    view_->adjustSize();
}

// Answers none for no item, for a category (it has no parent) and for indexes outside the
// catalogue. The pointer leads into the catalogue's own data, so it must not be kept beyond a
// change there.
const PlistDictionary*
AnimationsPopoverViewController::animationGroupOfItem(const QTreeWidgetItem* item) const {
    if (!item || !item->parent()) return nullptr;
    const std::size_t c = std::size_t(item->data(0, categoryRole).toULongLong());
    const std::size_t a = std::size_t(item->data(0, animationRole).toULongLong());
    const std::vector<AnimationCatalogGroup>& categories = catalog_.groups();
    if (c >= categories.size() || a >= categories[c].animations.size()) return nullptr;
    return &categories[c].animations[a].animation;
}

const PlistDictionary* AnimationsPopoverViewController::selectedAnimationGroup() const {
    if (!outline_) return nullptr;
    const QList<QTreeWidgetItem*> chosen = outline_->selectedItems();
    return chosen.isEmpty() ? nullptr : animationGroupOfItem(chosen.front());
}

// Called whenever either condition may have changed: the outline's choice, the window's selected
// objects or the document. Before the view is loaded there is no button and nothing to do.
void AnimationsPopoverViewController::reenableApplyButton() {
    if (!applyButton_) return;
    applyButton_->setEnabled(selectedAnimationGroup() && selectionTakesAnimationGroup(window_));
}

void AnimationsPopoverViewController::outlineViewSelectionHasChanged() {
    reenableApplyButton();
    if (!sample_) return;
    // With no group chosen this passes null to the sample. The repaint is requested here rather
    // than left to the next tick.
    sample_->showAnimationGroup(selectedAnimationGroup());
    if (simpleViewer_) simpleViewer_->update();
}

void AnimationsPopoverViewController::timerTimed() {
    if (simpleViewer_) simpleViewer_->setTime(clock_->time());
}

void AnimationsPopoverViewController::outlineviewDoubleClicked(QTreeWidgetItem* item) {
    // A category only opens or closes (the outline does that itself).
    if (const PlistDictionary* group = animationGroupOfItem(item)) applyAndClose(*group);
}

// The beep covers a click that arrives when no group is chosen.
void AnimationsPopoverViewController::applySelectedAnimationGroup() {
    const PlistDictionary* group = selectedAnimationGroup();
    if (!group) {
        window_.beep();
        return;
    }
    applyAndClose(*group);
}

void AnimationsPopoverViewController::applyAndClose(const PlistDictionary& group) {
    // Works on a copy, because the reference leads into the catalogue and applying changes the
    // composition.
    const PlistDictionary chosen = group;
    Result<std::size_t> added = applyAnimationGroup(window_, chosen);
    // A failure is logged and the popover closes just the same.
    if (!added) logMessage("The animation was not added: " + added.error());
    // Closing lets go of this controller once this call has returned.
    window_.closeCurrentPopover();
}

// The ticks and the selection callback end before the base class lets go of its own resources, so
// neither can reach a controller that is half taken down.
void AnimationsPopoverViewController::freeResources() {
    timer_.stop();
    stopObserving();
    CompositionViewController::freeResources();
}

} // namespace vtl
