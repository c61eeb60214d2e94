#pragma once
// A clip label's name laid out once for the width it shows in: cut short with an ellipsis to that
// width, and drawn as the painter's own text drawing draws it in a rectangle (left aligned, centred
// vertically, clipped to the rectangle where it reaches beyond), pixel for pixel, without shaping
// it again. A name that the painter lays out its own way (a tab, a right-to-left letter) is drawn
// by the painter each time. Owned by its label; main thread only.

#include <QFont>
#include <QString>
#include <memory>

class QColor;
class QPainter;
class QRectF;
class QTextLayout;

namespace vtl {

class ClipTitleLayout {
public:
    ClipTitleLayout();
    ~ClipTitleLayout();

    // Lays the name out for the width in the font, unless it is laid out so already; true when it
    // laid it out now.
    bool prepare(const QString& name, const QFont& font, double width);
    // Whether drawing needs no layout of its own (false before the first prepare).
    bool isKept() const { return layout_ != nullptr; }
    void draw(QPainter& painter, const QRectF& rect, const QColor& colour) const;
    void clear();

private:
    QString name_;
    QFont font_;
    double width_ = -1;
    // The name cut short to the width.
    QString shown_;
    std::unique_ptr<QTextLayout> layout_;
};

} // namespace vtl
