/*
 * Runs the editing of one snippet from opening to commit or cancel. The constructor builds the
 * viewer, inspector column and buttons from the controller, begin() shows them and starts a timer,
 * and each tick() copies the controller's time and objects into the viewer and slider. When an
 * on-canvas choice starts or ends, choiceChanged() swaps the column for a message and an overlay.
 * ok() ends a running choice first and commits only when there is none. Both ok() and
 * cancelSheet() close through finish(), which clears running_ so that later calls return at once.
 * The presets menu and its two panels read and write the shared defaults through short-lived
 * stores.
 */
#include "snippets/views/SnippetConfigurationSheet.h"

#include "document/CompositionDocument.h"
#include "mainwindow/views/CompositionSimpleViewer.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Sheet.h"
#include "snippets/SnippetAttributeInspectorFrame.h"
#include "snippets/SnippetAttributeInspectorPoint.h"
#include "snippets/SnippetPresets.h"
#include "snippets/VTLSnippetController.h"
#include "snippets/views/SnippetInspectorWidgets.h"
#include "snippets/views/SnippetPointDragView.h"
#include "snippets/views/SnippetRectOverlay.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSlider>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace vtl {

namespace {

// Twenty milliseconds make at most 50 preview steps a second.
constexpr int previewTickMs = 20;
// The scroll area and the choice message are both fixed at this plus 20, so 320, and swapping one
// for the other leaves the viewer's width alone.
constexpr int inspectorColumnWidth = 300;
// The column is this much taller than its inspectors.
constexpr int inspectorColumnExtra = 10;
// The nib's own items of the presets popup; presets go after the item tagged 2.
constexpr int saveItemTag = 1;
constexpr int presetsMarkerTag = 2;
constexpr int manageItemTag = 3;

QString sheetText(const char* key) {
    return QString::fromStdString(localizedString(key));
}

// QSlider holds whole numbers, so times go in as milliseconds: 2.5 s becomes 2500. Infinite or NaN
// times become 0, because lround() has no defined result for them.
int sliderMs(double seconds) {
    return std::isfinite(seconds) ? int(std::lround(seconds * 1000)) : 0;
}

// The pointers are borrowed from the controller's own list, so the result is for immediate use, as
// in savePreset(), and not for keeping.
std::vector<const SnippetPresetInspector*> presetInspectors(const VTLSnippetController& controller) {
    std::vector<const SnippetPresetInspector*> inspectors;
    for (const auto& inspector : controller.inspectors())
        inspectors.push_back(inspector.get());
    return inspectors;
}

} // namespace

// The controller must not be null, while its document and the window may be. The defaults are held
// by reference and have to outlive the sheet. Nothing plays until begin().
SnippetConfigurationSheet::SnippetConfigurationSheet(std::shared_ptr<VTLSnippetController> controller,
                                                     UserDefaults& defaults, QWidget* window)
    : QDialog(window)
    , controller_(std::move(controller))
    , defaults_(defaults)
    , window_(window) {
    setObjectName("SnippetConfigurationSheet");
    setWindowTitle(sheetText("_Snippet_Sheet_Title"));
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout();
    outer->addLayout(top, 1);

    viewer_ = new CompositionSimpleViewer(this);
    viewer_->setMinimumSize(480, 270);
    CompositionDocument* document = controller_->document();
    // Without a document the viewer gets no container but still receives the preview objects
    // below.
    if (document) {
        viewer_->setContainer(document->objectsContainer());
        document->countStatistic("SnippetConfiguration_init");
    }
    viewer_->setObjects(controller_->previewObjects());
    viewer_->setTime(controller_->startTime());
    top->addWidget(viewer_, 1);

    // The scroll area and the message share this column with equal stretch; choiceChanged() shows
    // one and hides the other.
    auto* side = new QVBoxLayout();
    top->addLayout(side);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFixedWidth(inspectorColumnWidth + 20);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column_ = new QWidget();
    column_->setObjectName("snippetInspectorColumn");
    auto* columnLayout = new QVBoxLayout(column_);
    columnLayout->setContentsMargins(0, 0, 0, inspectorColumnExtra);
    columnLayout->setSpacing(0);
    SnippetInspectorWidgetContext context;
    // The inspector widgets get a callback that captures the sheet, one reason why the destructor
    // deletes them itself instead of leaving them to the base class.
    context.currentTime = [this] { return controller_->currentTime(); };
    for (const auto& inspector : controller_->inspectors()) {
        QPlainTextEdit* field = nullptr;
        columnLayout->addWidget(makeSnippetInspectorWidget(*inspector, context, column_, &field));
        // The first inspector that hands back a text field wins; showEvent() gives it the focus.
        if (field && !firstTextField_) firstTextField_ = field;
    }
    // Takes up the spare height, so that a few short inspectors stay at the top instead of
    // spreading out.
    columnLayout->addStretch(1);
    scroll_->setWidget(column_);
    side->addWidget(scroll_, 1);
    message_ = new QLabel(this);
    message_->setObjectName("snippetChoiceMessage");
    message_->setWordWrap(true);
    message_->setFixedWidth(inspectorColumnWidth + 20);
    message_->setAlignment(Qt::AlignCenter);
    message_->hide();
    side->addWidget(message_, 1);

    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName("snippetTimeSlider");
    // It only shows where the loop is.
    slider_->setAttribute(Qt::WA_TransparentForMouseEvents);
    slider_->setFocusPolicy(Qt::NoFocus);
    // Only the starting range: tick() sets it again at each step, since the snippet's times can
    // change while it is edited.
    slider_->setRange(sliderMs(controller_->startTime()), sliderMs(controller_->maxTime()));
    outer->addWidget(slider_);

    auto* buttons = new QHBoxLayout();
    presetsButton_ = new QToolButton(this);
    presetsButton_->setObjectName("snippetPresetsButton");
    presetsButton_->setText(sheetText("_Snippet_Presets"));
    presetsButton_->setPopupMode(QToolButton::InstantPopup);
    presetsButton_->setMenu(new QMenu(presetsButton_));
    buttons->addWidget(presetsButton_);
    error_ = new QLabel(this);
    error_->setObjectName("snippetSheetError");
    error_->setStyleSheet("color: #a00;");
    buttons->addWidget(error_, 1);
    cancelButton_ = new QPushButton(sheetText("_Snippet_Cancel"), this);
    doneButton_ = new QPushButton(sheetText("_Snippet_Done"), this);
    okButton_ = new QPushButton(sheetText("_Snippet_OK"), this);
    // Push buttons in a dialog are auto-default unless told otherwise, and a focused one would
    // then take Return. With that off, only the button chosen by setDefault() answers it.
    for (QPushButton* button : {cancelButton_, doneButton_, okButton_}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    doneButton_->hide();
    okButton_->setDefault(true);
    outer->addLayout(buttons);
    connect(okButton_, &QPushButton::clicked, this, [this] { ok(); });
    connect(doneButton_, &QPushButton::clicked, this, [this] { ok(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancelSheet(); });
    // The text fields take Return for new lines; this confirms from anywhere.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        // Qt tells the main Return key from the keypad's Enter, hence two shortcuts. The window
        // context lets them fire whichever child of the sheet has the focus.
        auto* confirm = new QShortcut(keys, this);
        confirm->setContext(Qt::WindowShortcut);
        connect(confirm, &QShortcut::activated, this, [this] { ok(); });
    }

    timer_ = new QTimer(this);
    timer_->setInterval(previewTickMs);
    connect(timer_, &QTimer::timeout, this, [this] { tick(); });
    // The controller is shared and may outlive the sheet, so this handler, which captures the
    // sheet, is taken back in the destructor.
    controller_->setChoiceChangedHandler([this] { choiceChanged(); });
    rebuildPresetsMenu();
    if (window_) window_->installEventFilter(this);
}

// The order matters: the timer and the choice handler are cut off before cancel(), so nothing the
// controller does there can reach choiceChanged() on a sheet that is being torn down.
SnippetConfigurationSheet::~SnippetConfigurationSheet() {
    stopTimer();
    if (window_) window_->removeEventFilter(this);
    controller_->setChoiceChangedHandler(nullptr);
    // A sheet that goes without OK leaves the document as it was.
    if (!controller_->isFinished()) controller_->cancel();
    // The widgets call into the inspectors; they go while the inspectors are still there.
    delete overlay_;
    overlay_ = nullptr;
    delete scroll_;
    scroll_ = nullptr;
}

// running_ has to be set before the timer starts, as tick(), ok() and cancelSheet() do nothing
// without it. The size limit comes after showing, because it is worked out from the laid-out sizes
// of the sheet and its viewer.
void SnippetConfigurationSheet::begin(std::function<void(bool ok)> finished) {
    finished_ = std::move(finished);
    running_ = true;
    if (window_)
        beginSheet(this, window_);
    else
        show();
    setMaximumSize(maximumSheetSize());
    timer_->start();
}

// Adds to the sheet's present size what the viewer lacks to show the canvas at full size. With a
// sheet 900 wide, a viewer 560 wide and a canvas of 1920, the limit is 1920 - 560 + 900 = 2260. A
// canvas of 400 would give 740, so the maximum with the present width keeps it at 900.
QSize SnippetConfigurationSheet::maximumSheetSize() const {
    const Size canvas = viewer_->compositionSize();
    // Without a usable canvas size there is nothing to measure against; QWIDGETSIZE_MAX is Qt's
    // value for no limit.
    if (canvas.width <= 0 || canvas.height <= 0) return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    return QSize(std::max(width(), int(canvas.width) - viewer_->width() + width()),
                 std::max(height(), int(canvas.height) - viewer_->height() + height()));
}

void SnippetConfigurationSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first showing sets the scroll position and the focus; a later one leaves them where
    // the user had them.
    if (focusedOnce_) return;
    focusedOnce_ = true;
    scroll_->ensureVisible(0, 0);
    if (firstTextField_) {
        firstTextField_->setFocus(Qt::OtherFocusReason);
        // With everything selected, the first typing replaces the placeholder text.
        firstTextField_->selectAll();
    }
}

void SnippetConfigurationSheet::tick() {
    if (!running_) return;
    // Advances the loop, so it comes first: the wrap flag, objects and hidden objects read below
    // belong to this step.
    const double time = controller_->tickPreview();
    // At a wrap the time jumps from the end back to the start; the viewer has to hear of it before
    // it gets the new time.
    if (controller_->previewLoop().lastTickWrapped()) viewer_->setTimeHasBeenDrasticallyChanged();
    const ObjectList objects = controller_->previewObjects();
    // The list is handed over only when it differs, which spares the viewer a new set of objects
    // at every step.
    if (objects != viewer_->objects()) viewer_->setObjects(objects);
    viewer_->setObjectsCurrentlyNotToDraw(controller_->objectsNotToDrawCurrently());
    viewer_->setTime(time);
    // The range goes before the value because QSlider clamps: with an old range ending at 2000, a
    // value of 2500 would stay at 2000.
    slider_->setRange(sliderMs(controller_->startTime()), sliderMs(controller_->maxTime()));
    slider_->setValue(sliderMs(time));
}

void SnippetConfigurationSheet::stopTimer() {
    if (timer_) timer_->stop();
}

// The copy kept here is what onTopImage() returns, so image changes go through this method to keep
// it equal to the viewer's.
void SnippetConfigurationSheet::setOnTopImage(const QImage& image) {
    onTopImage_ = image;
    viewer_->setOnTopImage(image);
}

// Runs at both ends of a choice, told apart by whether the controller has a current choice
// inspector. The old overlay goes first in either case, so a choice that directly follows another
// does not leave two of them on the viewer.
void SnippetConfigurationSheet::choiceChanged() {
    SnippetAttributeInspector* choosing = controller_->currentChoiceInspector();
    delete overlay_;
    overlay_ = nullptr;
    if (!choosing) {
        setOnTopImage(QImage());
        message_->hide();
        scroll_->show();
        doneButton_->hide();
        okButton_->show();
        okButton_->setDefault(true);
        return;
    }
    auto onTop = [this](const QImage& image) { setOnTopImage(image); };
    // A frame inspector gets the rectangle overlay and a point inspector the drag view. Any other
    // kind gets no overlay, only the message and Done.
    if (auto* frame = dynamic_cast<SnippetAttributeInspectorFrame*>(choosing))
        overlay_ = new SnippetRectOverlay(viewer_, frame, onTop);
    else if (auto* point = dynamic_cast<SnippetAttributeInspectorPoint*>(choosing))
        overlay_ = new SnippetPointDragView(viewer_, point, onTop);
    if (overlay_) overlay_->show();
    message_->setText(QString::fromStdString(controller_->choiceMessage()));
    scroll_->hide();
    message_->show();
    // Return ends the choice, not the sheet.
    okButton_->hide();
    doneButton_->show();
    // A dialog has one default button at a time, so this takes the role from OK; the branch above
    // gives it back.
    doneButton_->setDefault(true);
}

// OK, Done and Ctrl+Return all end up here. During a choice only the choice ends, so confirming
// the whole sheet from there takes a second press. Bringing the column back is left to
// choiceChanged().
void SnippetConfigurationSheet::ok() {
    if (!running_) return;
    setOnTopImage(QImage());
    if (controller_->currentChoiceInspector()) {
        controller_->finishChoice();
        return;
    }
    // A tick must not reach a sheet that is closing.
    stopTimer();
    // On failure running_ is still true and the timer starts again, so the user can correct the
    // values and press OK once more, or cancel.
    if (Status committed = controller_->commit(); !committed) {
        error_->setText(QString::fromStdString(committed.error()));
        timer_->start();
        return;
    }
    finish(true);
}

// Reached from the Cancel button, from Escape through reject(), from cancel() and from the closing
// window. The guard makes a second call harmless after the sheet has finished.
void SnippetConfigurationSheet::cancelSheet() {
    if (!running_) return;
    stopTimer();
    setOnTopImage(QImage());
    controller_->cancel();
    finish(false);
}

// running_ is cleared first, so that anything set off by hiding the sheet finds it already
// finished and does not cancel it again.
void SnippetConfigurationSheet::finish(bool ok) {
    running_ = false;
    delete overlay_;
    overlay_ = nullptr;
    endSheet(this);
    hide();
    // The callback is moved to a local, so it stays intact while it runs even if it calls begin()
    // and replaces finished_. It is the last step here, after the sheet is hidden.
    if (auto finished = std::move(finished_)) finished(ok);
}

// Event filters run before the watched object handles the event, so the snippet is cancelled while
// the window is still open. The event is then passed on and not swallowed.
bool SnippetConfigurationSheet::eventFilter(QObject* watched, QEvent* event) {
    // Closing the window first cancels its open sheet.
    if (watched == window_ && event->type() == QEvent::Close && running_) cancelSheet();
    return QDialog::eventFilter(watched, event);
}

// Called at construction, after a save and from Done in the management panel. The fixed entries go
// to the store, which returns them together with the presets for this item's identifier.
void SnippetConfigurationSheet::rebuildPresetsMenu() {
    const SnippetPresetStore store(defaults_);
    std::vector<SnippetPresetMenuItem> items = {
        {sheetText("_Snippet_Save_Preset").toStdString(), saveItemTag, 0, std::nullopt},
        {std::string(), presetsMarkerTag, 0, std::nullopt},
        {sheetText("_Snippet_Manage_Presets").toStdString(), manageItemTag, 0, std::nullopt}};
    items = store.rebuildPresetsMenu(std::move(items), controller_->identifierForItem());
    QMenu* menu = presetsButton_->menu();
    // Clearing also deletes the old actions, which the menu owns, and their connections with them.
    menu->clear();
    for (const SnippetPresetMenuItem& item : items) {
        // The marker turns into the separator line, so its empty title is never shown.
        if (item.tag == presetsMarkerTag) {
            menu->addSeparator();
            continue;
        }
        // Each indentation level is four spaces in front of the title.
        QAction* action =
            menu->addAction(QString(item.indentation * 4, ' ') + QString::fromStdString(item.title));
        if (item.tag == saveItemTag) {
            connect(action, &QAction::triggered, this, [this] { savePreset(); });
        } else if (item.tag == manageItemTag) {
            connect(action, &QAction::triggered, this, [this] { managePresets(); });
        } else if (item.preset) {
            // The handler needs its own copy, because the items list is gone when this method
            // returns.
            const PlistDictionary preset = *item.preset;
            connect(action, &QAction::triggered, this, [this, preset] {
                if (Status applied = controller_->applyPreset(preset); !applied)
                    error_->setText(QString::fromStdString(applied.error()));
                else
                    error_->clear();
            });
        }
    }
}

// The panel's open() returns at once, so the saving happens later in the accepted handler. The
// panel deletes itself on closing.
void SnippetConfigurationSheet::savePreset() {
    if (CompositionDocument* document = controller_->document())
        document->countStatistic("SnippetConfiguration_saveConfiguration");
    auto* panel = new QDialog(this);
    panel->setObjectName("snippetPresetSavePanel");
    panel->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(panel);
    auto* name = new QLineEdit(sheetText("_New_Snippet_Preset"), panel);
    name->setObjectName("presetNameField");
    name->selectAll();
    layout->addWidget(name);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, panel);
    layout->addWidget(box);
    QPushButton* save = box->button(QDialogButtonBox::Ok);
    // The length is counted in UTF-8 bytes, so an "é" counts as two. It is checked once now for
    // the suggested name and again at each edit.
    const auto enable = [save, name] {
        save->setEnabled(std::size_t(name->text().toStdString().size()) >=
                         SnippetPresetStore::minimumNameLength);
    };
    enable();
    connect(name, &QLineEdit::textChanged, panel, enable);
    connect(box, &QDialogButtonBox::rejected, panel, &QDialog::reject);
    // With the panel as context the connection ends with it, and the captured name field cannot be
    // used after it is gone. An error appears on the sheet behind, and the panel closes either
    // way.
    connect(box, &QDialogButtonBox::accepted, panel, [this, panel, name] {
        SnippetPresetStore store(defaults_);
        if (Status saved = store.savePreset(controller_->identifierForItem(), name->text().toStdString(),
                                            presetInspectors(*controller_));
            !saved) {
            error_->setText(QString::fromStdString(saved.error()));
        }
        rebuildPresetsMenu();
        panel->accept();
    });
    panel->setWindowModality(Qt::WindowModal);
    panel->open();
}

// Renames and removals are written to the store as they are made; Done only rebuilds the popup and
// closes the panel.
void SnippetConfigurationSheet::managePresets() {
    auto* panel = new QDialog(this);
    panel->setObjectName("snippetPresetManagementPanel");
    panel->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(panel);
    auto* table = new QTableWidget(panel);
    table->setObjectName("managementTable");
    table->setColumnCount(1);
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(table);
    auto* row = new QHBoxLayout();
    auto* remove = new QPushButton(sheetText("_Snippet_Remove_Preset"), panel);
    remove->setObjectName("removeSelectedPresetButton");
    auto* done = new QPushButton(sheetText("_Snippet_Done"), panel);
    row->addWidget(remove);
    row->addStretch(1);
    row->addWidget(done);
    layout->addLayout(row);
    const std::string identifier = controller_->identifierForItem();
    // Row i shows preset i of the store, and renaming and removing rely on that by using the row
    // as the index. So the table is filled anew after each change.
    auto reload = [this, table, identifier] {
        // Filling cells would emit itemChanged, and its handler renames and reloads again, without
        // end. Blocking also holds back the selection signal, so the remove handler calls
        // updateRemove() itself.
        const QSignalBlocker quiet(table);
        const SnippetPresetStore store(defaults_);
        const std::vector<PlistDictionary> presets = store.presetsForIdentifier(identifier);
        table->setRowCount(int(presets.size()));
        for (std::size_t i = 0; i < presets.size(); ++i) {
            // A preset whose name is absent or not a string still gets a row, with an empty cell,
            // so that rows and indexes stay in step.
            const PropertyList* name = presets[i].find("name");
            table->setItem(int(i), 0,
                           new QTableWidgetItem(name && name->stringValue()
                                                    ? QString::fromStdString(*name->stringValue())
                                                    : QString()));
        }
    };
    reload();
    const auto updateRemove = [table, remove] { remove->setEnabled(!table->selectedItems().isEmpty()); };
    updateRemove();
    connect(table, &QTableWidget::itemSelectionChanged, panel, updateRemove);
    connect(table, &QTableWidget::itemChanged, panel, [this, identifier, reload](QTableWidgetItem* item) {
        SnippetPresetStore store(defaults_);
        // The item is read before reload(), which replaces and so deletes the table's items. After
        // a failed rename the reload puts the stored name back in the cell.
        if (Status renamed =
                store.renamePreset(identifier, std::size_t(item->row()), item->text().toStdString());
            !renamed)
            error_->setText(QString::fromStdString(renamed.error()));
        reload();
    });
    connect(remove, &QPushButton::clicked, panel, [this, table, identifier, reload, updateRemove] {
        // currentRow() is -1 when the table has no current cell, and would turn into a huge index
        // in the cast below.
        const int selected = table->currentRow();
        if (selected < 0) return;
        SnippetPresetStore store(defaults_);
        if (Status removed = store.removePreset(identifier, std::size_t(selected)); !removed)
            error_->setText(QString::fromStdString(removed.error()));
        reload();
        updateRemove();
    });
    connect(done, &QPushButton::clicked, panel, [this, panel] {
        rebuildPresetsMenu();
        panel->accept();
    });
    panel->setWindowModality(Qt::WindowModal);
    panel->open();
}

} // namespace vtl
