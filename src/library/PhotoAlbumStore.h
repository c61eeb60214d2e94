#pragma once
// The user's own photo albums: a folder PhotoAlbums holding one subfolder per album (named by the
// album's uid) and the index Albums.plist, an XML property list written atomically as the array of
// albums in display order:
//   album: "name" (shown, editable), "uid" (also the folder's name), "images" (array of entries)
//   entry: "path" (file name inside the album folder), "name" (the original file's name)
// The index is outside data: an album or entry whose uid or path could lead out of its folder is
// dropped with a log line, and nothing is ever removed outside PhotoAlbums or through a link.
// Deleting an album and removing pictures go to the trash (removed pictures only when the
// program quits: the composition may still use them until then).
//
// One store per process, shared by every pictures popover; it re-reads the index when the file
// changed on disk and tells its observers after every change. Main thread only.

#include "library/ImageBrowserSelection.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Trash.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vtl {

struct PhotoAlbumImage {
    std::string path;
    std::string name;
    friend bool operator==(const PhotoAlbumImage&, const PhotoAlbumImage&) = default;
};

struct PhotoAlbum {
    std::string name;
    std::string uid;
    std::vector<PhotoAlbumImage> images;
    friend bool operator==(const PhotoAlbum&, const PhotoAlbum&) = default;
};

// What a drop of files into an album did.
struct [[nodiscard]] PhotoAlbumAddition {
    std::size_t added = 0;
    // The files that could not be copied, each with why.
    std::vector<std::pair<std::string, std::string>> failures;
};

class PhotoAlbumStore {
public:
    static constexpr const char* indexFileName = "Albums.plist";

    // `folder` is the PhotoAlbums folder.
    explicit PhotoAlbumStore(std::filesystem::path folder, TrashPlaces trash = {});
    ~PhotoAlbumStore();
    PhotoAlbumStore(const PhotoAlbumStore&) = delete;
    PhotoAlbumStore& operator=(const PhotoAlbumStore&) = delete;

    // The program's store: "$XDG_DATA_HOME/com.morlunesoftware.vistrel3/PhotoAlbums".
    static PhotoAlbumStore& shared();
    // At quit: the program's store trashes the pictures removed this run (nothing when it was never used).
    static void trashRemovedPicturesOfSharedStore();

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path indexPath() const { return folder_ / indexFileName; }
    // Reads the index again when the file changed since it was last read or written.
    void refreshIfChanged();
    const std::vector<PhotoAlbum>& albums() const { return albums_; }
    const PhotoAlbum* album(const std::string& uid) const;
    std::filesystem::path albumFolder(const std::string& uid) const { return folder_ / uid; }
    std::filesystem::path imagePath(const std::string& uid, const PhotoAlbumImage& image) const {
        return folder_ / uid / image.path;
    }

    // Makes a new album named `name` with an empty folder; answers its uid.
    Result<std::string> createAlbum(const std::string& name);
    Status renameAlbum(const std::string& uid, const std::string& name);
    // Moves the album's folder to the trash and forgets the album.
    Status deleteAlbum(const std::string& uid);
    // Removes the entries (their files go to the trash when the program quits).
    Status removeImages(const std::string& uid, const IndexSet& indexes);
    // Copies each file into the album folder under a new unique name and inserts its entry at
    // `index` (each at the same index, so they end up in reverse order). A file that cannot be
    // copied gets no entry; the others stay. When the index cannot be written, no file is added
    // (each is a failure with the reason) and the copies are removed.
    PhotoAlbumAddition addFiles(const std::string& uid, const std::vector<std::string>& files,
                                std::size_t index);

    // Called after every change of the albums, by whoever made it.
    using Observer = std::function<void()>;
    std::uint64_t addObserver(Observer observer);
    void removeObserver(std::uint64_t token);

    // Pictures removed so far, waiting for the quit.
    const std::vector<std::filesystem::path>& removedPictures() const { return removedPictures_; }
    // At quit: moves the removed pictures to the trash.
    void trashRemovedPictures();

    // Whether a uid or an entry's path names one item right inside its folder.
    static bool isSafeComponent(const std::string& name);

private:
    void read();
    Status write();
    void changed();
    PhotoAlbum* mutableAlbum(const std::string& uid);
    // Moves an item right inside PhotoAlbums (or one of its albums) to the trash, never through a link.
    Status trashInside(const std::filesystem::path& item);
    // The index file's modification time and size; none when there is no file.
    std::optional<std::pair<std::int64_t, std::int64_t>> indexStamp() const;

    std::filesystem::path folder_;
    TrashPlaces trash_;
    std::vector<PhotoAlbum> albums_;
    std::optional<std::pair<std::int64_t, std::int64_t>> stamp_;
    std::map<std::uint64_t, Observer> observers_;
    std::uint64_t nextToken_ = 1;
    std::vector<std::filesystem::path> removedPictures_;
};

} // namespace vtl
