/*
 * Builds the preset editors' widgets, keeps them in step with a VisualizationPresetEditor and
 * shows them in a popover. Input goes from a widget's signal into the preset editor, or straight
 * into the chosen mouse preset; the changed handler leads back to refresh, which refills the
 * shared widgets and then calls showSettings for the kind's own. Filling a widget must not count
 * as an edit, so the code blocks signals or listens to ones that only the user sets off.
 * showVisualizationEditor sets the apply handler and the preset before the popover appears, and
 * the popover's delegate calls finish as it closes.
 */
#include "inspector/views/VisualizationEditorPopovers.h"

#include "inspector/MouseVisualizationController.h"
#include "inspector/TextVisualizationController.h"
#include "inspector/views/MouseClickPreviewHook.h"
#include "inspector/views/VisualizationPresetComboBox.h"
#include "objects/MouseClickImage.h"
#include "objects/MouseVisualization.h"
#include "platform/foundation/Localization.h"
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

namespace {

QString editorText(const char* key) {
    return QString::fromStdString(localizedString(key));
}

// Being a local static, the factory is constructed on first use, so it can be set or asked for at
// any point of the program's start. It is empty until setMouseClickPreviewFactory fills it.
MouseClickPreviewFactory& previewFactory() {
    static MouseClickPreviewFactory factory;
    return factory;
}

// Null when no preset is chosen or the chosen one is of another kind, so callers test it. The
// pointer is borrowed from the preset editor's shared pointer; fetch it anew for each use and do
// not keep it.
MouseVisualization* mouseStyle(VisualizationPresetEditor& editor) {
    return dynamic_cast<MouseVisualization*>(editor.currentlySelectedVisualization().get());
}

// Ends the editor as its popover closes and tells the opener afterwards.
class EditorPopoverDelegate final : public PopoverDelegate {
public:
    EditorPopoverDelegate(QPointer<VisualizationEditorView> view, std::function<void()> closed)
        : view_(std::move(view))
        , closed_(std::move(closed)) {}
    void popoverWillClose(Popover&) override {
        // The view may be gone by now; its destructor has then called finish itself.
        if (view_) view_->finish();
    }
    void popoverDidClose(Popover&) override {
        // Moving the callback out first makes it run at most once, and the local copy stays valid
        // even if the callback releases this delegate.
        if (std::function<void()> closed = std::exchange(closed_, {})) closed();
    }

private:
    QPointer<VisualizationEditorView> view_;
    std::function<void()> closed_;
};

// Moves a popover window that reaches past the screen's edges back onto it.
void keepOnScreen(QWidget* shown) {
    if (!shown || !shown->screen()) return;
    const QRect screen = shown->screen()->availableGeometry();
    QRect frame = shown->frameGeometry();
    // Right and bottom are corrected before top and left, so a window larger than the screen ends
    // with its top left corner visible. With rows 0 to 999 and a frame 1200 high at top 100, the
    // bottom is 1299; moveBottom puts the top at -200, and moveTop then puts it at 0.
    if (frame.right() > screen.right()) frame.moveRight(screen.right());
    if (frame.bottom() > screen.bottom()) frame.moveBottom(screen.bottom());
    if (frame.top() < screen.top()) frame.moveTop(screen.top());
    if (frame.left() < screen.left()) frame.moveLeft(screen.left());
    shown->move(frame.topLeft());
}

// The popover's window takes the editor's new size (a dialog shown inside it), on the screen.
void fitWindow(QWidget* content) {
    content->adjustSize();
    QWidget* shown = content->window();
    // An editor without a surrounding window is its own window, and adjustSize has already sized
    // it.
    if (shown == content) return;
    // The resize comes before the move, because the correction depends on the new frame.
    shown->resize(content->size());
    keepOnScreen(shown);
}

} // namespace

void setMouseClickPreviewFactory(MouseClickPreviewFactory factory) {
    previewFactory() = std::move(factory);
}

MouseClickPreview makeMouseClickPreview(QWidget* parent) {
    // With no factory set the result is an empty preview, so callers must test its widget and its
    // setValues before using them.
    return previewFactory() ? previewFactory()(parent) : MouseClickPreview{};
}

// --- Both editors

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

    // The handlers are attached after the widgets are made, because refresh uses the widget
    // pointers without testing them.
    presetPopup_->setChosenHandler([this](std::size_t index) { editor_.chooseMenuItem(index); });
    // textEdited reports the user's typing but not setText, so refresh can fill the field without
    // renaming the preset.
    connect(nameField_, &QLineEdit::textEdited, this, [this](const QString& typed) {
        // A refused name (empty, or a built-in's) leaves the preset's name as it was.
        (void)editor_.rename(typed.toStdString());
    });
    // When the field loses the focus, this brings back the preset's own name after a refused one.
    connect(nameField_, &QLineEdit::editingFinished, this, [this] { refresh(); });
    connect(add_, &QPushButton::clicked, this, [this] {
        // The preset is added before the field takes the focus, since a refresh replaces an
        // editable preset's name only while the field is without it. With the text selected, the
        // first key typed replaces the name.
        editor_.addNewVisualization();
        nameField_->setFocus();
        nameField_->selectAll();
    });
    connect(duplicate_, &QPushButton::clicked, this, [this] { editor_.duplicateCurrentVisualization(); });
    connect(remove_, &QPushButton::clicked, this, [this] { editor_.removeVisualization(); });
    connect(fontButton_, &QPushButton::clicked, this, [this] { editFont(); });
    // A refresh during this constructor would reach only the base's empty showSettings, so the
    // preset is to be set once the derived editor is complete, as showVisualizationEditor does.
    editor_.setChangedHandler([this] { refresh(); });
}

VisualizationEditorView::~VisualizationEditorView() {
    // Covers an editor destroyed without its popover closing. After an ordinary close this is the
    // second call, so finish, and editor_.close within it, must bear being repeated.
    finish();
}

void VisualizationEditorView::addSettingsRow(const QString& label, QWidget* field) {
    // The cast holds because the constructor gives settings_ a QFormLayout; replacing that layout
    // means changing this line too.
    static_cast<QFormLayout*>(settings_->layout())->addRow(label, field);
}

void VisualizationEditorView::refresh() {
    if (refreshing_) return;
    // While this is set, a nested refresh is dropped, not queued. No return may come between here
    // and the reset at the end, or every later refresh would be dropped as well.
    refreshing_ = true;
    presetPopup_->setMenu(editor_.menu(), editor_.selectedIndex());
    const std::shared_ptr<BaseVisualization>& current = editor_.currentlySelectedVisualization();
    // Without editing there is no typing to protect, so the name is then replaced even in a field
    // that has the focus.
    const bool editable = editor_.isEditable();
    // Typing goes on undisturbed; the field shows the name once the typing ends.
    if (!nameField_->hasFocus() || !editable)
        nameField_->setText(current ? QString::fromStdString(current->name()) : QString());
    // Read-only leaves the name of a preset that cannot be edited readable and selectable;
    // disabling is kept for when no preset is chosen.
    nameField_->setReadOnly(!editable);
    nameField_->setEnabled(current != nullptr);
    duplicate_->setEnabled(current != nullptr);
    remove_->setEnabled(current != nullptr);
    const std::optional<ArchivedFont> font = editor_.font();
    fontButton_->setText(font ? QString::fromStdString(fontNameDescription(*font)) : QString());
    fontButton_->setEnabled(editable);
    settings_->setEnabled(current != nullptr);
    // Still under the flag, so a change reported while the kind fills its controls does not start
    // the refresh over.
    showSettings();
    refreshing_ = false;
}

void VisualizationEditorView::editFont() {
    const std::optional<ArchivedFont> font = editor_.font();
    if (!font || !editor_.isEditable()) return;
    // Ends any typing in the name field, so a refresh can fill it again.
    nameField_->clearFocus();
    if (!fontDialog_) {
        // Shown inside the editor: a separate window would take the focus and end the popover.
        fontDialog_ = new QFontDialog(this);
        fontDialog_->setObjectName("visualizationFontDialog");
        // Replaces the window flag a dialog starts with, which makes it a plain child that the
        // layout can place.
        fontDialog_->setWindowFlags(Qt::Widget);
        // There is no OK or Cancel: each change of the current font goes to the preset at once.
        fontDialog_->setOption(QFontDialog::NoButtons);
        layout()->addWidget(fontDialog_);
        // The dialog edits the chosen user preset; a built-in keeps its font.
        connect(fontDialog_, &QFontDialog::currentFontChanged, this, [this](const QFont& chosen) {
            (void)editor_.setFont(ArchivedFont{chosen.family().toStdString(), chosen.pointSizeF()});
        });
    }
    QFont current(QString::fromStdString(font->name));
    current.setPointSizeF(font->pointSize);
    {
        // Loading the preset's font is not a choice by the user; unblocked, it would be written
        // back through the handler above.
        const QSignalBlocker block(fontDialog_);
        fontDialog_->setCurrentFont(current);
    }
    fontDialog_->show();
    // Follows show, because a layout leaves hidden widgets out of the size that adjustSize takes.
    fitWindow(this);
}

void VisualizationEditorView::finish() {
    if (fontDialog_) {
        fontDialog_->hide();
        // Deletion waits for the event loop, so finish may be reached from one of the dialog's own
        // signals.
        fontDialog_->deleteLater();
        // Cleared at once, since the QPointer would turn null only with the later deletion. A
        // further editFont then builds a new dialog.
        fontDialog_ = nullptr;
    }
    editor_.close();
}

// --- Text looks

TextPropertiesPopoverViewController::TextPropertiesPopoverViewController(TextVisualizationController& store,
                                                                         QWidget* parent)
    : VisualizationEditorView(store, VisualizationPresetEditor::Kind::Text, parent) {
    setObjectName("TextVisualizationPopover");
}

// --- Mouse clicks

MouseVisualizationConfigurationPopoverViewController::MouseVisualizationConfigurationPopoverViewController(
    MouseVisualizationController& store, QWidget* parent)
    : VisualizationEditorView(store, VisualizationPresetEditor::Kind::Mouse, parent) {
    setObjectName("MouseClickVisualizationPopover");
    preview_ = std::make_unique<MouseClickPreview>(makeMouseClickPreview(this));
    if (preview_->widget) {
        preview_->widget->setMinimumSize(200, 110);
        // Index 1 lies between the preset pop-up at 0 and the name field, which moves to 2.
        static_cast<QVBoxLayout*>(layout())->insertWidget(1, preview_->widget);
    }
    strength_ = new QSpinBox(this);
    strength_->setRange(0, kMaximumMouseClickStrength);
    duration_ = new QDoubleSpinBox(this);
    // A spin box clamps what it is given: a stored duration of 20 is shown as 10. As showSettings
    // blocks the signals, the preset itself keeps its 20 until the user changes the field.
    duration_->setRange(0.1, 10);
    duration_->setSingleStep(0.25);
    duration_->setSuffix(" s");
    size_ = new QDoubleSpinBox(this);
    size_->setRange(1, 256);
    filled_ = new QCheckBox(this);
    color_ = new QPushButton(this);
    color_->setFixedSize(44, 22);
    buttonNames_ = new QCheckBox(this);
    clickCount_ = new QCheckBox(this);
    addSettingsRow(editorText("VisualizationEditor_Rings"), strength_);
    addSettingsRow(editorText("VisualizationEditor_Duration"), duration_);
    addSettingsRow(editorText("VisualizationEditor_Size"), size_);
    addSettingsRow(editorText("VisualizationEditor_Filled"), filled_);
    addSettingsRow(editorText("VisualizationEditor_Color"), color_);
    addSettingsRow(editorText("VisualizationEditor_ButtonNames"), buttonNames_);
    addSettingsRow(editorText("VisualizationEditor_ClickCount"), clickCount_);

    // Each control writes the chosen preset; objects showing it redraw as they observe it.
    auto write = [this](auto change) {
        // The preset is looked up at each change, not captured, so the controls follow the choice
        // in the pop-up; without a mouse preset nothing is written.
        if (MouseVisualization* style = mouseStyle(editor())) change(*style);
        updatePreview();
    };
    // Each connection copies write, which holds only this, and has the editor as its context, so
    // it ends with the editor.
    connect(strength_, &QSpinBox::valueChanged, this,
            [write](int v) { write([v](auto& s) { s.setStrength(v); }); });
    connect(duration_, &QDoubleSpinBox::valueChanged, this,
            [write](double v) { write([v](auto& s) { s.setDuration(v); }); });
    connect(size_, &QDoubleSpinBox::valueChanged, this,
            [write](double v) { write([v](auto& s) { s.setSize(float(v)); }); });
    connect(filled_, &QCheckBox::toggled, this, [write](bool v) { write([v](auto& s) { s.setFilled(v); }); });
    connect(buttonNames_, &QCheckBox::toggled, this,
            [write](bool v) { write([v](auto& s) { s.setShowButtonName(v); }); });
    connect(clickCount_, &QCheckBox::toggled, this,
            [write](bool v) { write([v](auto& s) { s.setShowClickCount(v); }); });
    connect(color_, &QPushButton::clicked, this, [this, write] {
        MouseVisualization* style = mouseStyle(editor());
        if (!style) return;
        const ArchivedColor& c = style->leftClickColor;
        // Inside the editor, as the font dialog, so the popover keeps the focus.
        auto* dialog = findChild<QColorDialog*>("visualizationColorDialog");
        // Made on the first press and found again by its object name, so later presses reuse one
        // dialog with one connection.
        if (!dialog) {
            dialog = new QColorDialog(this);
            dialog->setObjectName("visualizationColorDialog");
            dialog->setWindowFlags(Qt::Widget);
            dialog->setOptions(QColorDialog::ShowAlphaChannel | QColorDialog::NoButtons);
            layout()->addWidget(dialog);
            connect(dialog, &QColorDialog::currentColorChanged, this, [write](const QColor& q) {
                // Capturing q by reference holds because write calls the lambda before it returns.
                write([&q](auto& s) {
                    s.setLeftClickColor(
                        ArchivedColor{q.redF(), q.greenF(), q.blueF(), q.alphaF(), ArchivedColor::deviceRgb});
                });
            });
        }
        {
            // Keeps the preset's colour, rounded to QColor's channel precision, from being written
            // back as though it had been picked.
            const QSignalBlocker block(dialog);
            dialog->setCurrentColor(
                QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha)));
        }
        dialog->show();
        fitWindow(this);
    });
}

// Defined here, where MouseClickPreview is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
MouseVisualizationConfigurationPopoverViewController::
    ~MouseVisualizationConfigurationPopoverViewController() = default;

QWidget* MouseVisualizationConfigurationPopoverViewController::previewWidget() const {
    return preview_ ? preview_->widget : nullptr;
}

void MouseVisualizationConfigurationPopoverViewController::showSettings() {
    MouseVisualization* style = mouseStyle(editor());
    // The controls then keep their last values; refresh disables them when nothing is chosen.
    if (!style) return;
    // The blockers last to the end of the method. Without them each setter would run its write
    // handler and store the control's rounded value: a size of 12.3456 would come back as 12.35,
    // the box having two decimals.
    const QSignalBlocker b1(strength_), b2(duration_), b3(size_), b4(filled_), b5(buttonNames_),
        b6(clickCount_);
    strength_->setValue(style->strength);
    duration_->setValue(style->duration);
    size_->setValue(style->size);
    filled_->setChecked(style->filled);
    buttonNames_->setChecked(style->showButtonName);
    clickCount_->setChecked(style->showClickCount);
    const ArchivedColor& c = style->leftClickColor;
    // Colour channels are scaled to 255 and cut off, not rounded, so 0.5 gives 127; the alpha is
    // passed on unscaled.
    color_->setStyleSheet(QString("background-color: rgba(%1, %2, %3, %4);")
                              .arg(int(c.red * 255))
                              .arg(int(c.green * 255))
                              .arg(int(c.blue * 255))
                              .arg(c.alpha));
    // The blocked signals also skip the preview update in the write handlers, so it is asked for
    // here.
    updatePreview();
}

void MouseVisualizationConfigurationPopoverViewController::updatePreview() {
    MouseVisualization* style = mouseStyle(editor());
    if (!style || !preview_ || !preview_->setValues) return;
    // The values are matched by position, so a change to the member order of
    // MouseClickPreviewValues has to be followed here.
    preview_->setValues(MouseClickPreviewValues{style->strength, style->leftClickColor, style->filled,
                                                style->size, style->duration, style->showButtonName,
                                                style->clickFont, style->showClickCount});
}

// --- Showing an editor

std::shared_ptr<Popover> showVisualizationEditor(VisualizationEditorView* editorView,
                                                 const std::shared_ptr<BaseVisualization>& current,
                                                 const std::shared_ptr<CompositionBaseObject>& object,
                                                 CompositionObjectsContainer* document,
                                                 VisualizationPresetEditor::ApplyHandler apply, View* anchor,
                                                 const Rect& rect, std::function<void()> closed) {
    editorView->editor().setApplyHandler(std::move(apply));
    editorView->editor().setVisualization(current, object, document);
    // Measured after the preset is set, so that whatever a refresh has filled in counts.
    editorView->adjustSize();
    std::shared_ptr<Popover> popover = Popover::create();
    auto delegate = std::make_shared<EditorPopoverDelegate>(QPointer<VisualizationEditorView>(editorView),
                                                            std::move(closed));
    popover->setContentView(editorView);
    // setDelegate gets a bare pointer, so the shared one is handed over as the content's owner;
    // the local variable alone would let the delegate go on return.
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
