/*
 * Draws one table row in layers: background first, then the poster, then three lines of text at
 * its right. The recording comes from the model as a bare pointer, so it has to stay alive while
 * the row is painted. Painter state is saved on entry and restored on both ways out, because the
 * view goes on using the same painter.
 */
#include "library/views/VTLMovieLibraryViewCell.h"

#include "library/VideoLibraryRows.h"

#include <QApplication>
#include <QPainter>

namespace vtl {

void VTLMovieLibraryViewCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    const auto* recording = static_cast<const LibraryRecording*>(index.data(recordingRole).value<void*>());
    painter->save();
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    painter->fillRect(option.rect, selected ? option.palette.color(QPalette::Active, QPalette::Highlight)
                                            : option.palette.color(QPalette::Base));
    // The background is already filled here, so a row without a recording still shows its
    // selection.
    if (!recording) {
        painter->restore();
        return;
    }
    const QRect area = option.rect.adjusted(6, 5, -6, -5);
    // Centred vertically: a 64 pixel row leaves 54 after the margins, exactly the poster's height,
    // so the offset is 0.
    const QRect posterBox(area.x(), area.y() + (area.height() - posterHeight) / 2, posterWidth, posterHeight);
    if (const std::optional<BitmapImage> poster = videoLibraryPoster(recording->data())) {
        // The QImage wraps the poster's pixels without copying them; the poster lives to the end
        // of this block, past the draw.
        const QImage image(poster->data(), int(poster->width()), int(poster->height()),
                           qsizetype(poster->bytesPerRow()), QImage::Format_ARGB32_Premultiplied);
        // Fits the whole picture and centres the rest: a square one becomes 54 x 54, 21 pixels in
        // from the left.
        const QSize fitted = image.size().scaled(posterBox.size(), Qt::KeepAspectRatio);
        const QRect target(posterBox.x() + (posterBox.width() - fitted.width()) / 2,
                           posterBox.y() + (posterBox.height() - fitted.height()) / 2, fitted.width(),
                           fitted.height());
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(target, image);
    }
    const VideoLibraryCellText text = videoLibraryCellText(*recording);
    const QColor textColor = selected ? QColor(Qt::white) : QColor::fromRgbF(0.25f, 0.25f, 0.25f, 1.0f);
    painter->setPen(textColor);
    const int textX = posterBox.right() + 10;
    const QRect textArea(textX, area.y(), area.right() - textX, area.height());
    QFont title = option.font;
    title.setBold(true);
    // Whole pixels only: 54 gives three lines of 18.
    const int line = textArea.height() / 3;
    painter->setFont(title);
    painter->drawText(QRect(textArea.x(), textArea.y(), textArea.width(), line),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(title).elidedText(QString::fromStdString(text.title), Qt::ElideMiddle,
                                                     textArea.width()));
    painter->setFont(option.font);
    painter->drawText(QRect(textArea.x(), textArea.y() + line, textArea.width(), line),
                      Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(text.date));
    painter->drawText(QRect(textArea.x(), textArea.y() + 2 * line, textArea.width(), line),
                      Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(text.info));
    painter->restore();
}

QSize VTLMovieLibraryViewCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(option.rect.width(), rowHeight);
}

} // namespace vtl
