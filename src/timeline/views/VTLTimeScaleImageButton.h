#pragma once
// The image button a clip shows for its action menu. Faded out, it passes its clicks on to the
// clip body as a mouse-up instead of opening the menu. An item of the clip's item tree, owned by
// its parent item.

#include <QGraphicsObject>
#include <QPixmap>
#include <functional>

namespace vtl {

class VTLTimeScaleImageButton : public QGraphicsObject {
    Q_OBJECT
public:
    using Action = std::function<void(VTLTimeScaleImageButton& sender)>;

    explicit VTLTimeScaleImageButton(QGraphicsItem* parent = nullptr);

    void setImage(const QPixmap& image);
    void setSize(QSizeF size);
    // Sent with the button when a visible button is clicked.
    void setTargetAction(Action action) { action_ = std::move(action); }
    // The clip body's mouse-up, for clicks on the faded-out button.
    void setMouseUpTarget(std::function<void()> contextMenuButtonMouseUp) {
        mouseUpTarget_ = std::move(contextMenuButtonMouseUp);
    }
    void fadeIn() { setContentOpacity(1); }
    void fadeOut() { setContentOpacity(0); }
    double contentOpacity() const { return contentOpacity_; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;

private:
    void setContentOpacity(double opacity);

    QPixmap image_;
    QSizeF size_{16, 16};
    double contentOpacity_ = 1;
    Action action_;
    std::function<void()> mouseUpTarget_;
};

} // namespace vtl
