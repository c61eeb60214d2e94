#pragma once
// The playhead line across the timeline: a 1-pixel red child widget of the scroll view's
// viewport, moved on its own so the clips beneath are never repainted for it. Dim except while the
// user scrubs. Owned by its parent widget; placed by the time ruler.

#include <QWidget>

namespace vtl {

class VTLTimeIndicationView : public QWidget {
    Q_OBJECT
public:
    explicit VTLTimeIndicationView(QWidget* parent);

    // 0.25 normally, 1 while scrubbing.
    void setStrength(double alpha);
    double strength() const { return alpha_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double alpha_ = 0.25;
};

} // namespace vtl
