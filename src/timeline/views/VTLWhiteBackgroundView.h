#pragma once
// A plain white, opaque background. Owned by its parent widget.

#include <QWidget>

namespace vtl {

class VTLWhiteBackgroundView : public QWidget {
public:
    explicit VTLWhiteBackgroundView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vtl
