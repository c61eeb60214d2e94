#pragma once
// A one-point vertical line on the timeline marking a snap or drop time; yellow until told
// otherwise. Its owner stores the model x it stands for. Owned by the scene it is added to.

#include <QColor>
#include <QGraphicsObject>

namespace vtl {

class VTLSnapIndicatorView : public QGraphicsObject {
    Q_OBJECT
public:
    explicit VTLSnapIndicatorView(double height, QGraphicsItem* parent = nullptr);

    void setColor(const QColor& color);
    QColor color() const { return color_; }
    void setModelX(int modelX) { modelX_ = modelX; }
    int modelX() const { return modelX_; }
    void setHeight(double height);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QColor color_ = Qt::yellow;
    double height_ = 0;
    int modelX_ = 0;
};

} // namespace vtl
