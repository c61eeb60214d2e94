#pragma once
// A plain background of the timeline pane: white 0.9. Owned by its parent widget.

#include <QWidget>

namespace vtl {

class SequencerBackgroundView : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vtl
