/*
 * Supplies the two library popovers with what they need: registration puts a maker for each into
 * the popover registry, and the maker passes its captured services to the controller it builds.
 * Gaps in those services are filled by resolvedLibraryServices, while the quick look's player
 * comes from one factory kept for the whole program.
 */
#include "library/views/LibraryPopovers.h"

#include "library/PhotoAlbumStore.h"
#include "library/PicturesFolder.h"
#include "library/views/LibraryPicturesPopoverViewController.h"
#include "library/views/LibraryVideoPopoverViewController.h"
#include "mainwindow/PopoverManager.h"
#include "platform/foundation/UserDefaults.h"
#include "recordui/VTLRecordingsLibraryController.h"

#include <QApplication>
#include <QMessageBox>

namespace vtl {

namespace {

LibraryPreviewFactory& previewFactory() {
    static LibraryPreviewFactory factory;
    return factory;
}

} // namespace

// Works on its own copy and fills just the gaps, so a service handed in by a test is kept. An
// empty thumbnailDecoder stays empty.
LibraryPopoverServices resolvedLibraryServices(LibraryPopoverServices services) {
    if (services.picturesFolder.empty())
        services.picturesFolder = picturesFolder(UserFolderEnvironment::current());
    if (!services.albums) services.albums = &PhotoAlbumStore::shared();
    if (!services.recordings)
        services.recordings = VTLRecordingsLibraryController::sharedRecordingsLibraryController();
    if (!services.defaults) services.defaults = &UserDefaults::standard();
    if (!services.alert)
        services.alert = [](QWidget* parent, const QString& title, const QString& text) {
            auto* box = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::Ok, parent);
            box->setInformativeText(text);
            box->setAttribute(Qt::WA_DeleteOnClose);
            // open() returns at once, so the box has to free itself on closing.
            box->open();
        };
    if (!services.beep) services.beep = [] { QApplication::beep(); };
    return services;
}

void setLibraryPreviewFactory(LibraryPreviewFactory factory) {
    previewFactory() = std::move(factory);
}

const LibraryPreviewFactory& libraryPreviewFactory() {
    return previewFactory();
}

// The services are captured as given, gaps included; the video controller resolves them when it is
// built, not here.
void registerLibraryPopovers(LibraryPopoverServices services) {
    registerCompositionViewController(
        popovers::picturesLibrary, [services](CompositionMainWindowController& window) {
            return std::make_unique<LibraryPicturesPopoverViewController>(window, services);
        });
    registerCompositionViewController(
        popovers::videoLibrary, [services](CompositionMainWindowController& window) {
            return std::make_unique<LibraryVideoPopoverViewController>(window, services);
        });
}

} // namespace vtl
