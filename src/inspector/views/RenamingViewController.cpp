/*
 * Builds a one-field rename form and the popover around it. The callable from opener() creates the
 * form, gives it a weak reference to its popover, then shows and focuses it. Return runs
 * renameAction(), which calls the request's rename and closes the popover through that reference.
 */
#include "inspector/views/RenamingViewController.h"

#include "platform/foundation/Localization.h"
#include "platform/ui/Popover.h"

#include <QFormLayout>
#include <QLineEdit>

namespace vtl {

RenamingViewController::RenamingViewController(RenamingRequest request, QWidget* parent)
    : QWidget(parent)
    , request_(std::move(request)) {
    setObjectName("ObjectRenamingInspectorView");
    auto* form = new QFormLayout(this);
    field_ = new QLineEdit(QString::fromStdString(request_.currentName), this);
    field_->setObjectName("renamingField");
    field_->setMinimumWidth(200);
    field_->selectAll();
    form->addRow(QString::fromStdString(localizedString("Renaming_Name")), field_);
    connect(field_, &QLineEdit::returnPressed, this, [this] { renameAction(); });
}

void RenamingViewController::renameAction() {
    const std::string typed = field_->text().trimmed().toStdString();
    // A blank name or a request without a rename callback leaves the popover open and the name
    // untouched.
    if (typed.empty() || !request_.rename) return;
    if (typed != request_.currentName) {
        if (Status renamed = request_.rename(typed); !renamed) return;
        // Remembering the accepted name lets another Return with the same text skip rename and go
        // straight to closing.
        request_.currentName = typed;
    }
    if (std::shared_ptr<Popover> popover = popover_.lock()) popover->close();
}

RenamingPopoverOpener RenamingViewController::opener() {
    return [](RenamingRequest request, View* view, const Rect& rect) {
        if (!view) return;
        auto* content = new RenamingViewController(std::move(request));
        content->adjustSize();
        std::shared_ptr<Popover> popover = Popover::create();
        // The form keeps this weakly, so it does not prolong the popover's life.
        content->setPopover(popover);
        popover->setContentView(content);
        popover->setBehavior(PopoverBehavior::Transient);
        popover->showRelativeToRect(rect, view, RectEdge::MinY);
        content->nameField()->setFocus();
    };
}

} // namespace vtl
