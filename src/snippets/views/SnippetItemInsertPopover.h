#pragma once
// The insert popover of a custom snippet: lay it over the composition or insert it into the
// timeline, and in the second case whether it overlaps its neighbours by a transition time (0.5 s
// when it opens). Its OK is the default button (Return). Owned by the popover that shows it.

#include "snippets/SnippetBrowserModel.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace vtl {

class SnippetItemInsertPopover : public QWidget {
public:
    explicit SnippetItemInsertPopover(std::function<void(const SnippetInsertChoice&)> insert,
                                      QWidget* parent = nullptr);

    SnippetInsertChoice choice() const;
    void setMode(SnippetInsertMode mode);
    // What OK does.
    void doActualInsertion();

    QRadioButton* overlayButton() const { return overlay_; }
    QRadioButton* insertButton() const { return insert_; }
    QCheckBox* leaveSpaceBox() const { return leaveSpace_; }
    QDoubleSpinBox* transitionField() const { return transition_; }
    QPushButton* okButton() const { return ok_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void modeChanged();

    std::function<void(const SnippetInsertChoice&)> insertAction_;
    QRadioButton* overlay_ = nullptr;
    QRadioButton* insert_ = nullptr;
    QCheckBox* leaveSpace_ = nullptr;
    QDoubleSpinBox* transition_ = nullptr;
    QLabel* seconds_ = nullptr;
    QPushButton* ok_ = nullptr;
};

} // namespace vtl
