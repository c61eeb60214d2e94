#pragma once
// A white separator line. Owned by its parent widget.

#include <QWidget>

namespace vtl {

class WhiteLine : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vtl
