#include "platform/ui/QtPasteboard.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

namespace vtl {

std::string QtPasteboard::mimeTypeForType(const std::string& type) {
    return "application/x-" + type;
}

bool QtPasteboard::hasType(const std::string& type) const {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data && data->hasFormat(QString::fromStdString(mimeTypeForType(type)));
}

std::optional<std::vector<std::uint8_t>> QtPasteboard::dataForType(const std::string& type) const {
    // One look at the clipboard: its owner may quit or change between two, and an owner that went
    // leaves no data (an empty payload, which the readers refuse) rather than a clipboard to ask again.
    const QMimeData* data = QApplication::clipboard()->mimeData();
    const QString format = QString::fromStdString(mimeTypeForType(type));
    if (!data || !data->hasFormat(format)) return std::nullopt;
    const QByteArray bytes = data->data(format);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

void QtPasteboard::setData(const std::string& type, const std::vector<std::uint8_t>& bytes) {
    auto* data = new QMimeData;
    data->setData(
        QString::fromStdString(mimeTypeForType(type)),
        QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    QApplication::clipboard()->setMimeData(data);
}

} // namespace vtl
