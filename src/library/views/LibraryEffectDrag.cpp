/*
 * Packs an effect's dictionary as drag data and starts the drag, either at once through an
 * installed starter or as a real QDrag from the event loop. Data that could not be packed is null,
 * and starting with null does nothing, so a caller can chain the two calls. Both ways post the
 * start notification just before the drag itself.
 */
#include "library/views/LibraryEffectDrag.h"

#include "library/LibraryEffectApplying.h"
#include "mainwindow/PopoverManager.h"
#include "platform/foundation/NotificationCenter.h"

#include <QCoreApplication>
#include <QDrag>
#include <QTimer>

namespace vtl {

namespace {

LibraryEffectDragStarter& installedStarter() {
    static LibraryEffectDragStarter starter;
    return starter;
}

} // namespace

std::unique_ptr<QMimeData> makeLibraryEffectDragData(const char* type, const PlistDictionary& dictionary) {
    const std::vector<std::uint8_t> bytes = libraryDragPayload(dictionary);
    if (bytes.empty()) return nullptr;
    auto data = std::make_unique<QMimeData>();
    data->setData(QString::fromLatin1(type),
                  QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    return data;
}

void setLibraryEffectDragStarter(LibraryEffectDragStarter starter) {
    installedStarter() = std::move(starter);
}

void startLibraryEffectDrag(std::unique_ptr<QMimeData> data, const QPixmap& pixmap, QPoint hotSpot) {
    if (!data) return;
    if (installedStarter()) {
        NotificationCenter::defaultCenter().post(popovers::effectDragStartedNotification);
        installedStarter()(std::move(data), pixmap, hotSpot);
        return;
    }
    QMimeData* carried = data.release();
    // Ownership travels as a raw pointer until setMimeData gives the data to the drag. The pixmap
    // and hot spot are copied, as the caller has returned by then.
    QTimer::singleShot(0, qApp, [carried, pixmap, hotSpot] {
        auto* drag = new QDrag(qApp);
        drag->setMimeData(carried);
        if (!pixmap.isNull()) {
            drag->setPixmap(pixmap);
            drag->setHotSpot(hotSpot);
        }
        NotificationCenter::defaultCenter().post(popovers::effectDragStartedNotification);
        drag->exec(Qt::CopyAction, Qt::CopyAction);
        drag->deleteLater();
    });
}

} // namespace vtl
