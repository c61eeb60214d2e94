#pragma once
// A see-through view that darkens what lies beneath it by black at 10 %. Owned by its parent
// widget.

#include <QWidget>

namespace vtl {

class VTLSlightlyGrayView : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vtl
