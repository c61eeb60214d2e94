/*
 * Packs the same paths into one QMimeData twice, as a binary property list under the kind's own
 * drag type and as file URLs, both in the order given.
 */
#include "library/views/LibraryDragData.h"

#include "platform/foundation/PropertyList.h"

#include <QList>
#include <QUrl>

namespace vtl {

QMimeData* makeLibraryDragData(LibraryDragKind kind, const std::vector<std::string>& paths) {
    if (paths.empty()) return nullptr;
    PlistArray items;
    QList<QUrl> urls;
    for (const std::string& path : paths) {
        items.emplace_back(path);
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
    }
    auto* data = new QMimeData;
    Result<PlistBytes> bytes = PropertyList(std::move(items)).toBytes(PropertyListFormat::Binary);
    // If the property list cannot be written, the data still goes out with the URLs alone.
    if (bytes.ok()) {
        const PlistBytes& written = bytes.value();
        data->setData(QString::fromLatin1(libraryDragType(kind)),
                      QByteArray(reinterpret_cast<const char*>(written.data()), qsizetype(written.size())));
    }
    data->setUrls(urls);
    return data;
}

} // namespace vtl
