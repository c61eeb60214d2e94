#pragma once
// Paints one row of the video library: the recording's poster (its second preview picture, when it
// has two), its name, its date and "picture size / duration"; white text on the selection, dark
// grey otherwise. The model hands the recording under recordingRole. Owned by the table.

#include <QStyledItemDelegate>

namespace vtl {

class VTLMovieLibraryViewCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    // A const VTLRecordingsLibraryControllerRecording* stored as a pointer value.
    static constexpr int recordingRole = Qt::UserRole + 10;
    static constexpr int rowHeight = 64;
    static constexpr int posterWidth = 96;
    static constexpr int posterHeight = 54;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace vtl
