/*
 * Lets the user choose between overlaying and inserting, and passes the choice to a callback. The
 * controls are the only state: choice() reads them when asked, and modeChanged() shows the spacing
 * controls only while inserting. The OK button and the Return key both end in doActualInsertion(),
 * which runs the callback but closes nothing itself.
 */
#include "snippets/views/SnippetItemInsertPopover.h"

#include "platform/foundation/Localization.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vtl {

namespace {

QString insertText(const char* key) {
    return QString::fromStdString(localizedString(key));
}

} // namespace

SnippetItemInsertPopover::SnippetItemInsertPopover(std::function<void(const SnippetInsertChoice&)> insert,
                                                   QWidget* parent)
    : QWidget(parent)
    , insertAction_(std::move(insert)) {
    setObjectName("SnippetInsertion");
    auto* layout = new QVBoxLayout(this);
    overlay_ = new QRadioButton(insertText("_Snippet_Insert_Overlay"), this);
    insert_ = new QRadioButton(insertText("_Snippet_Insert_Into"), this);
    auto* modes = new QButtonGroup(this);
    modes->addButton(overlay_);
    modes->addButton(insert_);
    layout->addWidget(overlay_);
    layout->addWidget(insert_);
    auto* space = new QHBoxLayout();
    space->setContentsMargins(20, 0, 0, 0);
    leaveSpace_ = new QCheckBox(insertText("_Snippet_Insert_LeaveSpace"), this);
    transition_ = new QDoubleSpinBox(this);
    transition_->setRange(0, 10);
    transition_->setSingleStep(0.1);
    transition_->setDecimals(1);
    seconds_ = new QLabel(insertText("_Snippet_Insert_Seconds"), this);
    space->addWidget(leaveSpace_);
    space->addWidget(transition_);
    space->addWidget(seconds_);
    layout->addLayout(space);
    ok_ = new QPushButton(insertText("_Snippet_Insert_OK"), this);
    ok_->setDefault(true);
    layout->addWidget(ok_, 0, Qt::AlignRight);
    connect(ok_, &QPushButton::clicked, this, [this] { doActualInsertion(); });
    // The group makes the two buttons exclusive, so insert_ toggles on a switch in either
    // direction and needs the only connection.
    connect(insert_, &QRadioButton::toggled, this, [this] { modeChanged(); });
    // Opened laid over, with half a second ready for inserting.
    overlay_->setChecked(true);
    transition_->setValue(0.5);
    // Checking overlay_ does not toggle insert_, which was unchecked already, so the spacing
    // controls have to be hidden by this direct call.
    modeChanged();
}

SnippetInsertChoice SnippetItemInsertPopover::choice() const {
    SnippetInsertChoice choice;
    choice.mode = insert_->isChecked() ? SnippetInsertMode::Insert : SnippetInsertMode::Overlay;
    // The spacing values are filled in for both modes, even while their controls are hidden; the
    // mode tells whether they matter.
    choice.leaveSpace = leaveSpace_->isChecked();
    choice.transitionTimeSeconds = transition_->value();
    return choice;
}

void SnippetItemInsertPopover::setMode(SnippetInsertMode mode) {
    (mode == SnippetInsertMode::Insert ? insert_ : overlay_)->setChecked(true);
}

void SnippetItemInsertPopover::modeChanged() {
    const bool inserting = insert_->isChecked();
    for (QWidget* widget : {static_cast<QWidget*>(leaveSpace_), static_cast<QWidget*>(transition_),
                            static_cast<QWidget*>(seconds_)})
        widget->setVisible(inserting);
    adjustSize();
    // The window is fitted after this widget, whose new size it depends on. Without a parent,
    // window() is this widget itself and is already done.
    if (QWidget* window = this->window(); window && window != this) window->adjustSize();
}

void SnippetItemInsertPopover::doActualInsertion() {
    // The spin box takes what is typed into it before the value is read.
    transition_->interpretText();
    if (insertAction_) insertAction_(choice());
}

void SnippetItemInsertPopover::keyPressEvent(QKeyEvent* event) {
    // A default button reacts to Return only inside a QDialog, so the keys are handled here for
    // other windows. They are not passed to the base class, which would let them travel on to the
    // parent.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        doActualInsertion();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace vtl
