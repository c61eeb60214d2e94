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
    if (!hasType(type)) return std::nullopt;
    const QByteArray bytes =
        QApplication::clipboard()->mimeData()->data(QString::fromStdString(mimeTypeForType(type)));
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
