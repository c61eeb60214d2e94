#pragma once
// One group of the inspector pane: a painted 28-point title bar with the disclosure triangle, the
// title and the buttons the group's options ask for, above the group's content. Collapsing hides
// the content and leaves the title bar; the pane is told and moves the groups below. Owned by the
// pane's stack widget.

#include <QWidget>
#include <cstdint>
#include <functional>

class QToolButton;

namespace vtl {

class InspectorGroupViewController;
class SpinningProgressIndicator;
class VTLDisclosureButton;
class View;

class InspectorGroupView final : public QWidget {
public:
    InspectorGroupView(const QString& title, std::uint32_t options, bool expanded,
                       InspectorGroupViewController& controller, QWidget* content, QWidget* parent);

    bool isExpanded() const { return expanded_; }
    int titleBarHeight() const { return titleBarHeight_; }
    QWidget* content() const { return content_; }
    const QString& title() const { return title_; }
    // The title as drawn: cut with an ellipsis before the buttons.
    QString elidedTitle() const;
    // The triangle was clicked (expanded: the new state).
    void setToggleHandler(std::function<void(bool expanded)> handler) { toggled_ = std::move(handler); }
    // Sets the state without telling anyone (the pane restoring its record).
    void setExpanded(bool expanded);
    VTLDisclosureButton* disclosureButton() const { return triangle_; }
    // Shows the group's presets and whether it works (the spinner) again.
    void refreshTitleBar();
    // The title bar's presets pull-down and spinner (null without them).
    QToolButton* presetsButton() const { return presetsButton_; }
    SpinningProgressIndicator* spinner() const { return spinner_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeChildren();
    void showEditMaskInstruction();

    QString title_;
    std::uint32_t options_;
    int titleBarHeight_;
    bool expanded_;
    InspectorGroupViewController& controller_;
    QWidget* content_;
    VTLDisclosureButton* triangle_ = nullptr;
    std::vector<std::pair<int, QWidget*>> buttons_; // control kind, button
    QToolButton* presetsButton_ = nullptr;
    SpinningProgressIndicator* spinner_ = nullptr;
    View* maskAnchor_ = nullptr;
    std::function<void(bool)> toggled_;
};

} // namespace vtl
