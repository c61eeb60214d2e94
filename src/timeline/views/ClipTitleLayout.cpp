#include "timeline/views/ClipTitleLayout.h"

#include <QColor>
#include <QFontMetricsF>
#include <QPainter>
#include <QRectF>
#include <QTextLayout>
#include <QTextOption>

namespace vtl {

namespace {

// A tab goes to the painter's own stops, and a right-to-left letter into the painter's own bidi
// layout: neither is laid out here as the painter lays it out.
bool painterLaysOutItsOwnWay(const QString& text) {
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control) return true;
        switch (c.direction()) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirLRI:
        case QChar::DirFSI:
        case QChar::DirPDF:
        case QChar::DirPDI:
            return true;
        default:
            break;
        }
    }
    return false;
}

} // namespace

ClipTitleLayout::ClipTitleLayout() = default;
ClipTitleLayout::~ClipTitleLayout() = default;

void ClipTitleLayout::clear() {
    name_.clear();
    width_ = -1;
    shown_.clear();
    layout_.reset();
}

bool ClipTitleLayout::prepare(const QString& name, const QFont& font, double width) {
    if (width == width_ && name == name_ && font == font_) return false;
    name_ = name;
    font_ = font;
    width_ = width;
    shown_ = QFontMetricsF(font).elidedText(name, Qt::ElideRight, width);
    layout_.reset();
    if (shown_.isEmpty() || painterLaysOutItsOwnWay(shown_)) return true;
    // As the painter lays out a line of text in a rectangle: left to right, on one line however
    // long, trailing spaces kept.
    auto layout = std::make_unique<QTextLayout>(shown_, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid()) {
        line.setLineWidth(0x01000000);
        line.setPosition(QPointF(0, 0));
    }
    layout->endLayout();
    if (line.isValid()) layout_ = std::move(layout);
    return true;
}

void ClipTitleLayout::draw(QPainter& painter, const QRectF& rect, const QColor& colour) const {
    painter.setFont(font_);
    painter.setPen(colour);
    if (!layout_) {
        painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, shown_);
        return;
    }
    const QTextLine line = layout_->lineAt(0);
    const double height = line.ascent() + line.descent();
    const QPointF origin(rect.x(), rect.y() + (rect.height() - height) / 2);
    // Clipped, as the painter clips, only where the line reaches beyond the rectangle.
    const bool clipped = !rect.contains(QRectF(origin, QSizeF(line.naturalTextWidth(), height)));
    if (clipped) {
        painter.save();
        painter.setClipRect(rect, Qt::IntersectClip);
    }
    line.draw(&painter, origin);
    if (clipped) painter.restore();
}

} // namespace vtl
