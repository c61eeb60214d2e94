/*
 * Builds three small popovers of the recordings list: one renames a recording, one offers to
 * delete or reveal a broken one, one sets the list's sorting and preview size. Each
 * createContentView assembles the widgets, connects their signals and leaves the root in
 * contentView_. The rename and broken popovers' handlers hold a weak pointer and lock it for the
 * length of the call, so an action may close its own popover. The options popover writes each
 * choice straight to the user defaults and then calls changed_.
 */
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "recordui/RecordWindowController.h"
#include "recordui/RecordingsLibraryFormat.h"
#include "recordui/VTLRecordingsLibraryController.h"
#include "recordui/views/BrokenRecordingRecordWindowPopoverController.h"
#include "recordui/views/RecordingsViewOptionsRecordWindowPopoverController.h"
#include "recordui/views/RenameRecordingRecordWindowPopoverController.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vtl {

namespace {

QString popoverText(const char* key) {
    return QString::fromStdString(localizedString(key));
}

// Escape cancels; the popover's own handling of it may not reach a focused field.
class RenameField : public QLineEdit {
public:
    std::function<void()> onEscape;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && onEscape) {
            // The event stays accepted, as Qt delivers key events, so Escape does not travel on to
            // the parent widgets and get handled a second time.
            onEscape();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

} // namespace

// --- Rename ------------------------------------------------------------------------------------

RenameRecordingRecordWindowPopoverController::RenameRecordingRecordWindowPopoverController(
    VTLRecordingsLibraryController& library, RecordingActionsTarget::Recording recording)
    : library_(library)
    , recording_(std::move(recording))
    , beep_([] { QApplication::beep(); }) {}

// Return and the Rename button both lead to rename(), Escape and the Cancel button to cancel(). It
// needs a shared_ptr to own the controller already, as shared_from_this throws otherwise, so it
// cannot be called from the constructor.
void RenameRecordingRecordWindowPopoverController::createContentView() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    descriptionLabel_ = new QLabel(QString::fromStdString(
        fillLocalizedFormat(localizedString("_RenameRecordingRecordWindowPopoverController_DescriptionLabel"),
                            {recording_->displayName()})));
    column->addWidget(descriptionLabel_);
    auto* field = new RenameField;
    newNameTextField_ = field;
    // Only the last extension is left off: a file "Talk.v2.ext" is offered as "Talk.v2".
    field->setText(QString::fromStdString(recording_->path().stem().string()));
    field->setMinimumWidth(260);
    column->addWidget(field);
    problemLabel_ = new QLabel;
    problemLabel_->setWordWrap(true);
    problemLabel_->setStyleSheet("color: #b00000;");
    // Takes no room in the column until refuse() has a reason to show.
    problemLabel_->hide();
    column->addWidget(problemLabel_);
    auto* buttons = new QHBoxLayout;
    auto* cancelButton = new QPushButton(popoverText("_RenameRecordingRecordWindowPopoverController_Cancel"));
    auto* renameButton = new QPushButton(popoverText("_RenameRecordingRecordWindowPopoverController_Rename"));
    renameButton->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(cancelButton);
    buttons->addWidget(renameButton);
    column->addLayout(buttons);
    std::weak_ptr<BaseRecordWindowPopoverController> weak = shared_from_this();
    // Wraps an action so that it does nothing once the controller is gone; `hold` keeps the
    // controller alive until the action returns, even if closing drops the last other reference.
    const auto withSelf = [weak](auto action) {
        return [weak, action] {
            if (std::shared_ptr<BaseRecordWindowPopoverController> hold = weak.lock())
                action(static_cast<RenameRecordingRecordWindowPopoverController&>(*hold));
        };
    };
    // The content is the context of these connections, so they end when it is deleted.
    QObject::connect(field, &QLineEdit::returnPressed, content, withSelf([](auto& self) { self.rename(); }));
    QObject::connect(renameButton, &QPushButton::clicked, content,
                     withSelf([](auto& self) { self.rename(); }));
    QObject::connect(cancelButton, &QPushButton::clicked, content,
                     withSelf([](auto& self) { self.cancel(); }));
    field->onEscape = withSelf([](auto& self) { self.cancel(); });
    contentView_ = content;
}

void RenameRecordingRecordWindowPopoverController::popoverDidOpen() {
    newNameTextField_->setFocus(Qt::PopupFocusReason);
    // With the old name selected, typing replaces it at once.
    newNameTextField_->selectAll();
}

// Leaves the popover open with the typed name in place, so that it can be corrected. An empty
// reason still beeps but hides the problem line.
void RenameRecordingRecordWindowPopoverController::refuse(const std::string& why) {
    if (beep_) beep_();
    problemLabel_->setText(QString::fromStdString(why));
    problemLabel_->setVisible(!why.empty());
}

void RenameRecordingRecordWindowPopoverController::rename() {
    const std::string name = newNameTextField_->text().toStdString();
    // Only the empty name is caught here; any other refusal comes back from the library as the
    // text to show.
    if (name.empty()) {
        refuse(recordingNameProblemText(RecordingNameProblem::Empty));
        return;
    }
    const Status renamed = library_.renameRecording(*recording_, name);
    if (!renamed) {
        refuse(renamed.error());
        return;
    }
    // Reached only after a successful rename.
    close();
}

// --- Broken ------------------------------------------------------------------------------------

void BrokenRecordingRecordWindowPopoverController::createContentView() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    messageLabel_ = new QLabel(QString::fromStdString(
        fillLocalizedFormat(localizedString("_BrokenRecordingRecordWindowPopoverController_Message"),
                            {recording_->displayName()})));
    messageLabel_->setWordWrap(true);
    messageLabel_->setMinimumWidth(280);
    column->addWidget(messageLabel_);
    auto* buttons = new QHBoxLayout;
    deleteButton_ = new QPushButton(popoverText("_RecordingPreview_Delete"));
    auto* reveal = new QPushButton(popoverText("_RecordingPreview_Reveal"));
    buttons->addWidget(deleteButton_);
    buttons->addWidget(reveal);
    column->addLayout(buttons);
    // A recording that an unsaved composition uses cannot be deleted from here. Without a target
    // the button stays enabled, but a click then only closes the popover.
    if (target_ && target_->recordingIsUsedByUnsavedDocument(recording_)) deleteButton_->setEnabled(false);
    std::weak_ptr<BaseRecordWindowPopoverController> weak = shared_from_this();
    QObject::connect(deleteButton_, &QPushButton::clicked, content, [weak] {
        std::shared_ptr<BaseRecordWindowPopoverController> hold = weak.lock();
        if (!hold) return;
        auto& self = static_cast<BrokenRecordingRecordWindowPopoverController&>(*hold);
        // Fetched before close(), while the popover is still attached to it; deleteRecording needs
        // a view to place its own popover at.
        View* at = self.currentAttachedView();
        self.close();
        if (self.target_) self.target_->deleteRecording(self.recording_, at);
    });
    QObject::connect(reveal, &QPushButton::clicked, content, [weak] {
        std::shared_ptr<BaseRecordWindowPopoverController> hold = weak.lock();
        if (!hold) return;
        auto& self = static_cast<BrokenRecordingRecordWindowPopoverController&>(*hold);
        // Unlike Delete, this leaves the popover open.
        if (self.target_) self.target_->revealRecordingInFinder(self.recording_);
    });
    contentView_ = content;
}

// --- List options ------------------------------------------------------------------------------

void RecordingsViewOptionsRecordWindowPopoverController::createContentView() {
    auto* content = new QWidget;
    auto* form = new QFormLayout(content);
    // An item's position is the value stored in the defaults: name 0, date 1, duration 2, file
    // size 3. Reordering the items would change what saved choices mean, and a new one needs the
    // count passed to `current` raised as well. The same holds for the preview sizes.
    sorting_ = new QComboBox;
    for (const char* key : {"_RecordingsViewOptions_SortName", "_RecordingsViewOptions_SortDate",
                            "_RecordingsViewOptions_SortDuration", "_RecordingsViewOptions_SortFileSize"})
        sorting_->addItem(popoverText(key));
    previewSize_ = new QComboBox;
    for (const char* key : {"_RecordingsViewOptions_SizeSmall", "_RecordingsViewOptions_SizeMedium",
                            "_RecordingsViewOptions_SizeLarge"})
        previewSize_->addItem(popoverText(key));
    // The stored index, or 0 when it does not fit the list: with a count of 4, a stored 3 stays 3,
    // while 4 and -1 both become 0.
    const auto current = [this](const char* key, int count) {
        const std::int64_t value = defaults_.integerForKey(key);
        return value >= 0 && value < count ? static_cast<int>(value) : 0;
    };
    // Both indexes are set before the signals are connected, so showing the saved choices neither
    // writes them back nor calls changed_.
    sorting_->setCurrentIndex(current(record_window_keys::recordingsViewSorting, 4));
    previewSize_->setCurrentIndex(current(record_window_keys::recordingsViewPreviewSize, 3));
    form->addRow(popoverText("_RecordingsViewOptions_Sorting"), sorting_);
    form->addRow(popoverText("_RecordingsViewOptions_PreviewSize"), previewSize_);
    QObject::connect(sorting_, &QComboBox::currentIndexChanged, content, [this](int index) {
        // Written before changed_ is called, so that its receiver can read the new index from the
        // defaults. A failed write does not hold the call back.
        logIfFailed(
            defaults_.set(record_window_keys::recordingsViewSorting, PropertyList(std::int64_t{index})),
            "The recordings' sorting was not kept");
        if (changed_) changed_();
    });
    QObject::connect(previewSize_, &QComboBox::currentIndexChanged, content, [this](int index) {
        logIfFailed(
            defaults_.set(record_window_keys::recordingsViewPreviewSize, PropertyList(std::int64_t{index})),
            "The recordings' preview size was not kept");
        if (changed_) changed_();
    });
    contentView_ = content;
}

} // namespace vtl
