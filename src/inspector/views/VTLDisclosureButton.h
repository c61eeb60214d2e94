#pragma once
// The triangle that collapses and expands an inspector group: pointing right when collapsed,
// down when expanded. A plain painted widget; a click flips the state and tells the target.
// Owned by its group view.

#include <QWidget>
#include <functional>

namespace vtl {

class VTLDisclosureButton final : public QWidget {
public:
    explicit VTLDisclosureButton(QWidget* parent = nullptr);

    bool state() const { return state_; }
    // Redraws only on a change; tells nobody.
    void setState(bool expanded);
    void setAction(std::function<void(VTLDisclosureButton&)> action) { action_ = std::move(action); }

    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool state_ = true;
    std::function<void(VTLDisclosureButton&)> action_;
};

} // namespace vtl
