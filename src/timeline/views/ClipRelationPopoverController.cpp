/*
 * Builds its widgets when the view is first asked for and fills the table from a list of weak clip
 * pointers, row i standing for entry i of that list. The clips may be set before the view exists,
 * because building it ends with a reload. Selection changes switch the button on and off. The
 * button and a double click both end in act, which locks the weak pointers again, hands them to
 * the subclass's relate and closes the popover.
 */
#include "timeline/views/ClipRelationPopoverController.h"

#include "document/CompositionDocument.h"
#include "drawing/StringAdditions.h"
#include "mainwindow/CompositionMainWindowController.h"
#include "mainwindow/PopoverManager.h"
#include "model/CompositionBaseObject.h"
#include "model/ShownName.h"
#include "platform/foundation/Localization.h"
#include "timeline/ClipRelations.h"
#include "timeline/views/VTLSequencerDepentTrackGenerationPopoverController.h"
#include "timeline/views/VTLSequencerMaskRelationEstablishPopoverController.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <any>

namespace vtl {

namespace {

constexpr int relationTableWidth = 320;
constexpr int relationTableHeight = 180;
constexpr QSize relationHintSize{220, 48};

QString relationText(const std::string& key) {
    return QString::fromStdString(localizedString(key));
}

} // namespace

ClipRelationPopoverController::ClipRelationPopoverController(CompositionMainWindowController& window,
                                                             std::string titleKey, std::string buttonKey)
    : window_(window)
    , titleKey_(std::move(titleKey))
    , buttonKey_(std::move(buttonKey)) {}

ClipRelationPopoverController::~ClipRelationPopoverController() = default;

QTableView* ClipRelationPopoverController::tableView() const {
    return tableView_;
}

QPushButton* ClipRelationPopoverController::generateDependencyButton() const {
    return button_;
}

QLabel* ClipRelationPopoverController::noAppropriateTracksHintView() const {
    return hint_;
}

// Null without a document, which act takes as nothing to relate.
CompositionObjectsContainer* ClipRelationPopoverController::container() const {
    return document() ? document()->objectsContainer().get() : nullptr;
}

// The pointer clears itself when the widget is deleted elsewhere, so a later call builds a new
// view instead of returning a dead one.
QWidget* ClipRelationPopoverController::popoverView() {
    if (!view_) loadView();
    return view_;
}

// The view is made without a parent, so whoever shows it has to take it over. All other widgets
// and the model hang below it and go with it.
void ClipRelationPopoverController::loadView() {
    view_ = new QWidget;
    auto* layout = new QVBoxLayout(view_);
    layout->setContentsMargins(12, 10, 12, 10);
    auto* title = new QLabel(relationText(titleKey_), view_);
    title->setWordWrap(true);
    layout->addWidget(title);

    tableView_ = new QTableView(view_);
    tableView_->setObjectName("ClipRelationTable");
    tableView_->setFixedSize(relationTableWidth, relationTableHeight);
    tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
    tableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableView_->verticalHeader()->hide();
    tableView_->horizontalHeader()->setStretchLastSection(true);
    model_ = new QStandardItemModel(0, 2, tableView_);
    const char* const columns[] = {nameColumn, "start"};
    const char* const headings[] = {"_ClipRelation_NameColumn", "_ClipRelation_StartColumn"};
    for (int column = 0; column < 2; ++column) {
        auto* heading = new QStandardItem(relationText(headings[column]));
        // The untranslated column key travels with the translated heading, so a column can be told
        // apart in any language.
        heading->setData(QString::fromLatin1(columns[column]), Qt::UserRole);
        model_->setHorizontalHeaderItem(column, heading);
    }
    // Setting the model gives the table a new selection model, so the selection signal further
    // down can be connected only after this.
    tableView_->setModel(model_);
    // Three fifths of 320 is 192 pixels for the name; the stretched last section takes what is
    // left.
    tableView_->setColumnWidth(0, relationTableWidth * 3 / 5);
    layout->addWidget(tableView_);

    button_ = new QPushButton(relationText(buttonKey_), view_);
    button_->setDefault(true);
    button_->setMinimumWidth(button_->fontMetrics().horizontalAdvance(button_->text()) + 32);
    layout->addWidget(button_, 0, Qt::AlignRight);

    // A child of the table and in no layout, so it floats over the rows and placeHint has to
    // position it.
    hint_ = new QLabel(relationText("_ClipRelation_NoClips"), tableView_);
    hint_->setObjectName("noAppropriateTracksHintView");
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setWordWrap(true);
    hint_->setStyleSheet("background-color: rgba(128, 128, 128, 128); border-radius: 10px;");
    hint_->resize(relationHintSize);
    hint_->hide();

    // The lambdas outlive neither the view nor this controller: the view may stay a moment longer.
    const std::weak_ptr<bool> alive = alive_;
    QObject::connect(button_, &QPushButton::clicked, view_, [this, alive] {
        if (!alive.expired()) act();
    });
    QObject::connect(tableView_, &QAbstractItemView::doubleClicked, view_,
                     [this, alive](const QModelIndex& index) {
                         if (alive.expired() || !index.isValid()) return;
                         tableView_->selectRow(index.row());
                         act();
                     });
    QObject::connect(tableView_->selectionModel(), &QItemSelectionModel::selectionChanged, view_,
                     [this, alive] {
                         if (!alive.expired()) enableDisableGenerateButton();
                     });
    view_->resize(view_->sizeHint());
    // Shows clips that were set before the view existed and gives the button its first state.
    reloadTable();
}

// The pointer form of any_cast yields null for a wrong type, so a mistyped entry is passed over
// instead of throwing. A missing object leaves the earlier one in place, while missing clips empty
// the list.
void ClipRelationPopoverController::setupWithInfo(const PopoverInfo& info) {
    if (const auto found = info.find("object"); found != info.end())
        if (const auto* object = std::any_cast<std::shared_ptr<CompositionBaseObject>>(&found->second))
            object_ = *object;
    ObjectList clips;
    if (const auto found = info.find("clips"); found != info.end())
        if (const auto* list = std::any_cast<ObjectList>(&found->second)) clips = *list;
    setClips(clips);
}

void ClipRelationPopoverController::freeResources() {
    *alive_ = false;
}

// Kept as weak pointers, so an open popover does not keep a removed clip alive.
void ClipRelationPopoverController::setClips(const ObjectList& clips) {
    clips_.assign(clips.begin(), clips.end());
    reloadTable();
}

// Does nothing before the view is built. A clip that is gone still gets a row, with empty cells:
// leaving it out would shift the rows below it, and act would pick the wrong clip by row number.
void ClipRelationPopoverController::reloadTable() {
    if (!model_) return;
    // Removing just the rows keeps the headings, which clearing the model would drop. The
    // selection goes with the rows, so the button ends up disabled after a reload.
    model_->removeRows(0, model_->rowCount());
    for (const auto& weak : clips_) {
        const auto clip = weak.lock();
        QList<QStandardItem*> row;
        row.append(new QStandardItem(QString::fromStdString(clip ? shownName(clip->name()) : std::string())));
        row.append(new QStandardItem(QString::fromStdString(
            clip ? hoursMinutesSecondsFromTime(false, clip->snapStartTime()) : std::string())));
        model_->appendRow(row);
    }
    placeHint();
    enableDisableGenerateButton();
}

void ClipRelationPopoverController::placeHint() {
    if (!hint_ || !tableView_) return;
    hint_->setVisible(clips_.empty());
    // Centred by hand: a 220 by 48 hint in the 320 by 180 table lands at 50, 66.
    hint_->move((tableView_->width() - hint_->width()) / 2, (tableView_->height() - hint_->height()) / 2);
    hint_->raise();
}

void ClipRelationPopoverController::enableDisableGenerateButton() {
    if (!button_ || !tableView_) return;
    button_->setEnabled(tableView_->selectionModel() && tableView_->selectionModel()->hasSelection());
}

// Without a selected row nothing happens and the popover stays open.
void ClipRelationPopoverController::act() {
    if (!tableView_ || !tableView_->selectionModel()) return;
    const QModelIndexList rows = tableView_->selectionModel()->selectedRows();
    if (rows.isEmpty()) return;
    const std::size_t row = std::size_t(rows.front().row());
    const auto clip = row < clips_.size() ? clips_[row].lock() : nullptr;
    const auto object = object_.lock();
    // Both are checked again: an undo may have taken one away. Whatever came of it, the popover goes.
    if (CompositionObjectsContainer* owner = container(); owner && object && clip)
        relate(*owner, object, clip);
    // The change made by relate may already have closed this popover, and another may be current
    // by now. The comparison keeps this from closing that one.
    if (window_.popovers().currentController() == this) window_.popovers().closeCurrentPopover();
}

// --- The two popovers

VTLSequencerDepentTrackGenerationPopoverController::VTLSequencerDepentTrackGenerationPopoverController(
    CompositionMainWindowController& window)
    : ClipRelationPopoverController(window, "_ClipRelation_DependentTitle", "_ClipRelation_DependentButton") {
}

bool VTLSequencerDepentTrackGenerationPopoverController::relate(
    CompositionObjectsContainer& container, const std::shared_ptr<CompositionBaseObject>& object,
    const std::shared_ptr<CompositionBaseObject>& clip) {
    // Unlike the mask variant, this one also needs the window's editing state.
    return makeDependentTrack(container, window().editingState(), object, clip);
}

VTLSequencerMaskRelationEstablishPopoverController::VTLSequencerMaskRelationEstablishPopoverController(
    CompositionMainWindowController& window)
    : ClipRelationPopoverController(window, "_ClipRelation_MaskTitle", "_ClipRelation_MaskButton") {}

bool VTLSequencerMaskRelationEstablishPopoverController::relate(
    CompositionObjectsContainer& container, const std::shared_ptr<CompositionBaseObject>& object,
    const std::shared_ptr<CompositionBaseObject>& clip) {
    return vtl::setAsMask(container, object, clip);
}

void registerSequencerPopovers() {
    // The initialiser of a local static runs once, on the first call, so later calls do not
    // register the names again.
    static const bool registered = [] {
        registerCompositionViewController(
            popovers::dependentTrack, [](CompositionMainWindowController& window) {
                return std::make_unique<VTLSequencerDepentTrackGenerationPopoverController>(window);
            });
        registerCompositionViewController(
            popovers::maskRelation, [](CompositionMainWindowController& window) {
                return std::make_unique<VTLSequencerMaskRelationEstablishPopoverController>(window);
            });
        return true;
    }();
    (void)registered;
}

} // namespace vtl
