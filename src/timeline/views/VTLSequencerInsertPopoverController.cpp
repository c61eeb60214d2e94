/*
 * Stacks a title and three buttons and turns each click into a call of the matching callback. It
 * neither inserts anything nor closes itself, so whoever supplies the callbacks must do both.
 */
#include "timeline/views/VTLSequencerInsertPopoverController.h"

#include "platform/foundation/Localization.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vtl {

namespace {

QString insertText(const char* key) {
    return QString::fromStdString(localizedString(key));
}

} // namespace

VTLSequencerInsertPopoverController::VTLSequencerInsertPopoverController(Answers answers, QWidget* parent)
    : QWidget(parent)
    , answers_(std::move(answers)) {
    setObjectName("SequencerInsertPopover");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    auto* title = new QLabel(insertText("_SequencerInsert_Title"), this);
    title->setWordWrap(true);
    layout->addWidget(title);
    withTransition_ = new QPushButton(insertText("_SequencerInsert_WithTransitions"), this);
    withoutTransition_ = new QPushButton(insertText("_SequencerInsert_WithoutTransitions"), this);
    cancel_ = new QPushButton(insertText("_SequencerInsert_Cancel"), this);
    // The order in this list is the order from top to bottom.
    for (QPushButton* button : {withTransition_, withoutTransition_, cancel_})
        layout->addWidget(button);
    withTransition_->setDefault(true);
    // The clicks go through the public methods, so calling one directly has the same effect as its
    // button.
    connect(withTransition_, &QPushButton::clicked, this, [this] { insertWithTransition(); });
    connect(withoutTransition_, &QPushButton::clicked, this, [this] { insertWithoutTransition(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { cancel(); });
    // Comes last so that the size hint covers the title and all three buttons.
    resize(sizeHint());
}

void VTLSequencerInsertPopoverController::insertWithTransition() {
    // Calling an empty std::function throws, so an answer that was not supplied is skipped and the
    // click does nothing.
    if (answers_.insertWithTransition) answers_.insertWithTransition();
}

void VTLSequencerInsertPopoverController::insertWithoutTransition() {
    if (answers_.insertWithoutTransition) answers_.insertWithoutTransition();
}

void VTLSequencerInsertPopoverController::cancel() {
    // Cancelling is reported like the other answers; the widget stays open until its owner closes
    // it.
    if (answers_.cancel) answers_.cancel();
}

} // namespace vtl
