#pragma once
// The library popovers of the composition window: registration with the window's popover registry
// under their class names, the services they use (replaceable by tests), and the quick-look
// player the program hands in (packages and movies play through other subsystems' views).
// Registration is idempotent; main thread.

#include "library/ImageLoadQueue.h"

#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace vtl {

class PhotoAlbumStore;
class UserDefaults;
class VTLRecordingsLibraryController;

struct LibraryPopoverServices {
    // Empty: the one the user's folders name.
    std::filesystem::path picturesFolder;
    // Null: the program's.
    PhotoAlbumStore* albums = nullptr;
    VTLRecordingsLibraryController* recordings = nullptr;
    UserDefaults* defaults = nullptr;
    // Empty: the library's thumbnails.
    ImageLoadQueue::Decoder thumbnailDecoder;
    // Tells the user something went wrong, beside the popover.
    std::function<void(QWidget* parent, const QString& title, const QString& text)> alert;
    std::function<void()> beep;
};

// Each empty or null service filled with the program's.
LibraryPopoverServices resolvedLibraryServices(LibraryPopoverServices services);

// Plays one recording package or movie in the quick look.
class LibraryPreviewPlayer {
public:
    virtual ~LibraryPreviewPlayer() = default;
    // The picture; owned by this object until the quick look takes it.
    virtual QWidget* widget() = 0;
    virtual void setPlaying(bool playing) = 0;
};
using LibraryPreviewFactory = std::function<std::unique_ptr<LibraryPreviewPlayer>(const std::string& path)>;
// Without one, the quick look shows the recording's name and poster only.
void setLibraryPreviewFactory(LibraryPreviewFactory factory);
const LibraryPreviewFactory& libraryPreviewFactory();

// The pictures and the video library, with the services given (the program's where empty).
void registerLibraryPopovers(LibraryPopoverServices services = {});

} // namespace vtl
