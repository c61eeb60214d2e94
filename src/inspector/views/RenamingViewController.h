#pragma once
// The small popover that renames a named thing (a clip, a chapter mark): one name field; Return
// commits the name through the caller's rename and closes the popover, a refused name keeps it
// open. The program installs opener() as the renaming popover opener at start-up.

#include "inspector/RenamingPopoverHook.h"

#include <QWidget>
#include <memory>

class QLineEdit;

namespace vtl {

class Popover;

class RenamingViewController final : public QWidget {
public:
    explicit RenamingViewController(RenamingRequest request, QWidget* parent = nullptr);

    void setPopover(std::weak_ptr<Popover> popover) { popover_ = std::move(popover); }
    QLineEdit* nameField() const { return field_; }
    // Commits the typed name; closes the popover when it was taken.
    void renameAction();

    // Opens the popover beside the rectangle of the view.
    static RenamingPopoverOpener opener();

private:
    RenamingRequest request_;
    QLineEdit* field_;
    std::weak_ptr<Popover> popover_;
};

} // namespace vtl
