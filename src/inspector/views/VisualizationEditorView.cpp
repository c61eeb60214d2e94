/*
 * Holds the part of a preset editor that does not depend on the kind of preset, and opens such an
 * editor in a popover. Edits go from the widgets' signals into editor_, whose changed handler
 * leads back to refresh; that refills the widgets and ends with showSettings, where a derived
 * editor fills the rows it added through addSettingsRow. As the popover closes, its delegate first
 * calls finish and later tells the opener. The program's one factory for mouse click previews is
 * kept here as well.
 */
#include "inspector/views/VisualizationEditorView.h"

#include "inspector/MouseVisualizationController.h"
#include "inspector/TextVisualizationController.h"
#include "inspector/views/MouseClickPreviewHook.h"
#include "inspector/views/VisualizationEditorSupport.h"
#include "inspector/views/VisualizationPresetComboBox.h"
#include "objects/MouseClickImage.h"
#include "objects/MouseVisualization.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Popover.h"
#include "platform/ui/PopoverDelegate.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

namespace vtl {

using detail::editorText;
using detail::fitWindow;
using detail::keepOnScreen;

namespace {

// One factory for the whole program, constructed on first use and empty until it is set.
MouseClickPreviewFactory& previewFactory() {
    static MouseClickPreviewFactory factory;
    return factory;
}

// Ends the editor as its popover closes and tells the opener afterwards.
class EditorPopoverDelegate final : public PopoverDelegate {
public:
    EditorPopoverDelegate(QPointer<VisualizationEditorView> view, std::function<void()> closed)
        : view_(std::move(view))
        , closed_(std::move(closed)) {}
    void popoverWillClose(Popover&) override {
        // Skipped when the view has been destroyed, as its destructor has ended the editing
        // already.
        if (view_) view_->finish();
    }
    void popoverDidClose(Popover&) override {
        // The exchange empties closed_ before the call, so a second close report finds nothing to
        // run.
        if (std::function<void()> closed = std::exchange(closed_, {})) closed();
    }

private:
    QPointer<VisualizationEditorView> view_;
    std::function<void()> closed_;
};

} // namespace

void setMouseClickPreviewFactory(MouseClickPreviewFactory factory) {
    previewFactory() = std::move(factory);
}

MouseClickPreview makeMouseClickPreview(QWidget* parent) {
    // An unset factory is not an error: the caller gets an empty preview and has to test for it.
    return previewFactory() ? previewFactory()(parent) : MouseClickPreview{};
}

VisualizationEditorView::VisualizationEditorView(BaseVisualizationController& store,
                                                 VisualizationPresetEditor::Kind kind, QWidget* parent)
    : QWidget(parent)
    , editor_(store, kind) {
    auto* layout = new QVBoxLayout(this);
    presetPopup_ = new VisualizationPresetComboBox(this);
    presetPopup_->setObjectName("presetPopup");
    layout->addWidget(presetPopup_);
    nameField_ = new QLineEdit(this);
    nameField_->setObjectName("visualizationName");
    layout->addWidget(nameField_);
    auto* buttons = new QHBoxLayout();
    add_ = new QPushButton(editorText("VisualizationEditor_Add"), this);
    duplicate_ = new QPushButton(editorText("VisualizationEditor_Duplicate"), this);
    remove_ = new QPushButton(editorText("VisualizationEditor_Remove"), this);
    buttons->addWidget(add_);
    buttons->addWidget(duplicate_);
    buttons->addWidget(remove_);
    layout->addLayout(buttons);
    fontButton_ = new QPushButton(this);
    fontButton_->setObjectName("fontButton");
    settings_ = new QWidget(this);
    auto* form = new QFormLayout(settings_);
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow(editorText("VisualizationEditor_Font"), fontButton_);
    layout->addWidget(settings_);

    // Capturing this is enough, as the pop-up is a child of this view and is destroyed with it.
    presetPopup_->setChosenHandler([this](std::size_t index) { editor_.chooseMenuItem(index); });
    connect(nameField_, &QLineEdit::textEdited, this, [this](const QString& typed) {
        // A refused name (empty, or a built-in's) leaves the preset's name as it was.
        logIfFailed(editor_.rename(typed.toStdString()), "The preset was not renamed");
    });
    // Matters after a refused name: once the focus has left, refresh replaces the typed text with
    // the name the preset really has.
    connect(nameField_, &QLineEdit::editingFinished, this, [this] { refresh(); });
    connect(add_, &QPushButton::clicked, this, [this] {
        // Adding comes first, because refresh leaves the name of an editable preset alone once the
        // field has the focus.
        editor_.addNewVisualization();
        nameField_->setFocus();
        nameField_->selectAll();
    });
    connect(duplicate_, &QPushButton::clicked, this, [this] { editor_.duplicateCurrentVisualization(); });
    connect(remove_, &QPushButton::clicked, this, [this] { editor_.removeVisualization(); });
    connect(fontButton_, &QPushButton::clicked, this, [this] { editFont(); });
    // Set last, when the widgets that refresh fills exist.
    editor_.setChangedHandler([this] { refresh(); });
}

VisualizationEditorView::~VisualizationEditorView() {
    // Repeats the call the delegate makes on closing; the second time there is no dialog left, and
    // only editor_.close runs again.
    finish();
}

void VisualizationEditorView::addSettingsRow(const QString& label, QWidget* field) {
    // Relies on the QFormLayout installed by the constructor; rows appear below the font in the
    // order they are added.
    static_cast<QFormLayout*>(settings_->layout())->addRow(label, field);
}

void VisualizationEditorView::refresh() {
    if (refreshing_) return;
    // A refresh set off from within this one returns at once. The flag must be cleared on every
    // way out, or the editor would stop following its preset.
    refreshing_ = true;
    presetPopup_->setMenu(editor_.menu(), editor_.selectedIndex());
    const std::shared_ptr<BaseVisualization>& current = editor_.currentlySelectedVisualization();
    // Decides whether typing is protected: the name of a preset that cannot be edited is set
    // regardless of the focus.
    const bool editable = editor_.isEditable();
    // Typing goes on undisturbed; the field shows the name once the typing ends.
    if (!nameField_->hasFocus() || !editable)
        nameField_->setText(current ? QString::fromStdString(current->name()) : QString());
    nameField_->setReadOnly(!editable);
    // A missing preset disables the field, while one that cannot be edited only makes it
    // read-only.
    nameField_->setEnabled(current != nullptr);
    duplicate_->setEnabled(current != nullptr);
    remove_->setEnabled(current != nullptr);
    const std::optional<ArchivedFont> font = editor_.font();
    fontButton_->setText(font ? QString::fromStdString(fontNameDescription(*font)) : QString());
    fontButton_->setEnabled(editable);
    settings_->setEnabled(current != nullptr);
    showSettings();
    refreshing_ = false;
}

void VisualizationEditorView::editFont() {
    const std::optional<ArchivedFont> font = editor_.font();
    // Without a font, or with a preset that cannot be edited, no dialog is made or shown.
    if (!font || !editor_.isEditable()) return;
    nameField_->clearFocus();
    if (!fontDialog_) {
        // Shown inside the editor: a separate window would take the focus and end the popover.
        fontDialog_ = new QFontDialog(this);
        fontDialog_->setObjectName("visualizationFontDialog");
        fontDialog_->setWindowFlags(Qt::Widget);
        // With no buttons there is nothing to confirm; currentFontChanged applies each choice as
        // it is made.
        fontDialog_->setOption(QFontDialog::NoButtons);
        layout()->addWidget(fontDialog_);
        // The dialog edits the chosen user preset; a built-in keeps its font.
        connect(fontDialog_, &QFontDialog::currentFontChanged, this, [this](const QFont& chosen) {
            // A refusal is logged and the dialog stays open, so the user can go on choosing.
            logIfFailed(editor_.setFont(ArchivedFont{chosen.family().toStdString(), chosen.pointSizeF()}),
                        "The preset's font was not changed");
        });
    }
    QFont current(QString::fromStdString(font->name));
    current.setPointSizeF(font->pointSize);
    {
        // Blocked only while the preset's font is loaded, so that it is not stored again as a
        // choice; the signals are back before the dialog is shown.
        const QSignalBlocker block(fontDialog_);
        fontDialog_->setCurrentFont(current);
    }
    fontDialog_->show();
    // Needs the dialog visible, as hidden widgets do not count in the layout's size.
    fitWindow(this);
}

void VisualizationEditorView::finish() {
    if (fontDialog_) {
        fontDialog_->hide();
        fontDialog_->deleteLater();
        // Set by hand because the deletion is deferred; until then the pointer would still lead
        // editFont to the dialog being discarded.
        fontDialog_ = nullptr;
    }
    editor_.close();
}

// --- Showing an editor

std::shared_ptr<Popover> showVisualizationEditor(VisualizationEditorView* editorView,
                                                 const std::shared_ptr<BaseVisualization>& current,
                                                 const std::shared_ptr<CompositionBaseObject>& object,
                                                 CompositionObjectsContainer* document,
                                                 VisualizationPresetEditor::ApplyHandler apply, View* anchor,
                                                 const Rect& rect, std::function<void()> closed) {
    // In place before the preset is set and the editor shown, so a choice made there finds its
    // handler.
    editorView->editor().setApplyHandler(std::move(apply));
    editorView->editor().setVisualization(current, object, document);
    editorView->adjustSize();
    std::shared_ptr<Popover> popover = Popover::create();
    auto delegate = std::make_shared<EditorPopoverDelegate>(QPointer<VisualizationEditorView>(editorView),
                                                            std::move(closed));
    popover->setContentView(editorView);
    // Keeps the delegate alive after this function returns, since setDelegate is given only a bare
    // pointer.
    popover->setContentOwner(delegate);
    popover->setDelegate(delegate.get());
    popover->setBehavior(PopoverBehavior::Transient);
    // Beside the pop-up, towards the canvas: the inspector keeps to the window's right.
    popover->showRelativeToRect(rect, anchor, RectEdge::MinX);
    // A tall editor beside a pop-up low in the column is moved up onto the screen.
    keepOnScreen(popover->window());
    return popover;
}

} // namespace vtl
