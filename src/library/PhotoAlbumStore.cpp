/*
 * Keeps photo albums as one property list index plus a folder of copied pictures per album, named
 * by the album's uid. Each edit first calls refreshIfChanged, to take in an index changed on disk,
 * then alters the list in memory, writes the whole index and tells the observers. Creating,
 * renaming and adding undo their change when the write fails. Pictures removed from an album stay
 * on disk until trashRemovedPictures, and everything sent to the trash passes through trashInside,
 * which refuses paths outside the store.
 */
#include "library/PhotoAlbumStore.h"

#include "model/CompositionBaseObject.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

#include <algorithm>
#include <cstdlib>

namespace vtl {

namespace fs = std::filesystem;

namespace {

// A real folder, not a link to one.
bool isPlainFolder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(fs::symlink_status(path, error)) && !error;
}

fs::path sharedStoreFolder() {
    fs::path data;
    // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules ask, and the folder
    // under HOME is used.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        data = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        data = fs::path(home) / ".local/share";
    return data / "com.morlunesoftware.vistrel3" / "PhotoAlbums";
}

} // namespace

PhotoAlbumStore::PhotoAlbumStore(fs::path folder, TrashPlaces trash)
    : folder_(std::move(folder))
    , trash_(std::move(trash)) {
    read();
}

PhotoAlbumStore::~PhotoAlbumStore() = default;

namespace {
// Set when shared() has made the store, so that trashing at the end does not create one and read
// its index just to find nothing removed.
bool sharedStoreMade = false;
}

PhotoAlbumStore& PhotoAlbumStore::shared() {
    static PhotoAlbumStore store(sharedStoreFolder());
    sharedStoreMade = true;
    return store;
}

void PhotoAlbumStore::trashRemovedPicturesOfSharedStore() {
    if (sharedStoreMade) shared().trashRemovedPictures();
}

// Uids and picture names from the index are joined to folder paths, so each must be a single
// component. A name such as "../x" would lead out of the album, and "." would mean the folder
// itself; "a..b" is allowed.
bool PhotoAlbumStore::isSafeComponent(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// The modification time and size together tell one state of the index from another without reading
// it. None means the file is missing or cannot be examined.
std::optional<std::pair<std::int64_t, std::int64_t>> PhotoAlbumStore::indexStamp() const {
    std::error_code error;
    const auto modified = fs::last_write_time(indexPath(), error);
    if (error) return std::nullopt;
    const auto size = fs::file_size(indexPath(), error);
    if (error) return std::nullopt;
    return std::pair{std::int64_t(modified.time_since_epoch().count()), std::int64_t(size)};
}

void PhotoAlbumStore::refreshIfChanged() {
    // Two missing stamps are equal, so a store without an index is not read again at each edit.
    if (indexStamp() == stamp_) return;
    // Reading replaces the whole list, so pointers from album() or mutableAlbum() do not outlive
    // this call; the edits look up their album after it.
    read();
    changed();
}

void PhotoAlbumStore::read() {
    albums_.clear();
    // The stamp is taken before the file is read: if the index is replaced in between, the stamps
    // differ at the next refresh and it is read again.
    stamp_ = indexStamp();
    // No index simply means no albums, so nothing is logged.
    if (!stamp_) return;
    Result<PropertyList> index = PropertyList::fromFile(indexPath());
    if (!index) {
        logMessage("The photo albums index cannot be read: " + index.error());
        return;
    }
    const PlistArray* items = index.value().arrayValue();
    if (!items) {
        logMessage("The photo albums index holds no list of albums.");
        return;
    }
    for (const PropertyList& item : *items) {
        const std::string* uid = item.stringForKey("uid");
        if (!uid || !isSafeComponent(*uid)) {
            logMessage("A photo album with the uid \"" + (uid ? *uid : std::string()) + "\" was left out.");
            continue;
        }
        // The search covers the albums read so far, so the first of two with the same uid is kept.
        if (album(*uid)) {
            logMessage("A second photo album with the uid \"" + *uid + "\" was left out.");
            continue;
        }
        PhotoAlbum album;
        album.uid = *uid;
        const std::string* name = item.stringForKey("name");
        album.name = name ? *name : std::string();
        if (const PlistArray* images = item.arrayForKey("images")) {
            for (const PropertyList& entry : *images) {
                const std::string* path = entry.stringForKey("path");
                if (!path || !isSafeComponent(*path)) {
                    logMessage("A picture \"" + (path ? *path : std::string()) + "\" of the album \"" +
                               album.name + "\" was left out.");
                    continue;
                }
                const std::string* title = entry.stringForKey("name");
                // A picture without a title shows its file name in the album's folder.
                album.images.push_back({*path, title ? *title : *path});
            }
        }
        albums_.push_back(std::move(album));
    }
}

Status PhotoAlbumStore::write() {
    PlistArray items;
    for (const PhotoAlbum& album : albums_) {
        PlistArray images;
        for (const PhotoAlbumImage& image : album.images)
            images.push_back(PropertyList::dictionary({{"path", image.path}, {"name", image.name}}));
        items.push_back(PropertyList::dictionary(
            {{"name", album.name}, {"uid", album.uid}, {"images", PropertyList(std::move(images))}}));
    }
    std::error_code error;
    fs::create_directories(folder_, error);
    Status written = PropertyList(std::move(items)).writeToFile(indexPath(), PropertyListFormat::Xml);
    // Takes the stamp of our own write, which refreshIfChanged would otherwise see as a foreign
    // change and answer by reading the index again.
    stamp_ = indexStamp();
    if (!written) logMessage("The photo albums index was not written: " + written.error());
    return written;
}

void PhotoAlbumStore::changed() {
    // Observers may remove themselves (or others) while being told.
    std::vector<std::uint64_t> tokens;
    // Only the tokens are copied, and each is looked up again before its call, so an observer
    // removed during the round is not called. One added during the round waits for the next
    // change.
    for (const auto& [token, observer] : observers_)
        tokens.push_back(token);
    for (std::uint64_t token : tokens)
        if (auto found = observers_.find(token); found != observers_.end()) {
            // The copy keeps the function alive while it runs, even if it removes its own entry
            // from the map.
            Observer observer = found->second;
            observer();
        }
}

const PhotoAlbum* PhotoAlbumStore::album(const std::string& uid) const {
    auto found =
        std::find_if(albums_.begin(), albums_.end(), [&](const PhotoAlbum& a) { return a.uid == uid; });
    return found == albums_.end() ? nullptr : &*found;
}

PhotoAlbum* PhotoAlbumStore::mutableAlbum(const std::string& uid) {
    // Casting const away is allowed because the list itself is not const in this non-const method;
    // it saves a second search.
    return const_cast<PhotoAlbum*>(album(uid));
}

Result<std::string> PhotoAlbumStore::createAlbum(const std::string& name) {
    refreshIfChanged();
    std::error_code error;
    fs::create_directories(folder_, error);
    const std::string uid = makeGloballyUniqueString();
    // create_directory answers false without an error when the folder already exists, hence both
    // tests and the two messages.
    if (!fs::create_directory(folder_ / uid, error) || error)
        return fail("The album's folder cannot be made: " +
                    (error ? error.message() : std::string("it exists")));
    albums_.push_back({name, uid, {}});
    if (Status written = write(); !written) {
        // The new album is still the last one, and its folder is still empty, so both can be taken
        // back with plain removals.
        albums_.pop_back();
        fs::remove(folder_ / uid, error);
        return fail(written.error());
    }
    changed();
    return uid;
}

Status PhotoAlbumStore::renameAlbum(const std::string& uid, const std::string& name) {
    refreshIfChanged();
    PhotoAlbum* album = mutableAlbum(uid);
    if (!album) return fail("The album is no longer there.");
    // The old name is kept so that memory goes on matching the index on disk if the write fails;
    // observers are then not told.
    const std::string previous = std::exchange(album->name, name);
    if (Status written = write(); !written) {
        album->name = previous;
        return written;
    }
    changed();
    return {};
}

Status PhotoAlbumStore::trashInside(const fs::path& item) {
    // Only items right inside PhotoAlbums or right inside one of its plain album folders.
    const fs::path parent = item.parent_path();
    // So an album folder or a picture in it passes, and anything deeper does not. An album folder
    // that is really a link is refused, since its contents lie elsewhere.
    const bool inStore = parent == folder_ || (parent.parent_path() == folder_ && isPlainFolder(parent));
    if (!inStore || !isSafeComponent(item.filename().string()))
        return fail("\"" + item.string() + "\" is not inside the photo albums.");
    std::error_code error;
    // The link itself is examined, not its target, so a dangling link still counts as there and is
    // moved.
    if (!fs::exists(fs::symlink_status(item, error))) return {}; // already gone
    Result<fs::path> moved = moveItemToTrash(item, trash_);
    if (!moved) return fail(moved.error());
    return {};
}

Status PhotoAlbumStore::deleteAlbum(const std::string& uid) {
    refreshIfChanged();
    auto found =
        std::find_if(albums_.begin(), albums_.end(), [&](const PhotoAlbum& a) { return a.uid == uid; });
    if (found == albums_.end()) return fail("The album is no longer there.");
    // The folder goes first: if it cannot be moved, the album stays listed and can be deleted
    // again later. A folder already gone counts as moved, so such an album can still be taken off
    // the list.
    if (Status trashed = trashInside(folder_ / uid); !trashed) return trashed;
    albums_.erase(found);
    Status written = write();
    changed();
    return written;
}

Status PhotoAlbumStore::removeImages(const std::string& uid, const IndexSet& indexes) {
    refreshIfChanged();
    PhotoAlbum* album = mutableAlbum(uid);
    if (!album) return fail("The album is no longer there.");
    // Going from the highest index down keeps the remaining ones right: removing 1 and 3 takes 3
    // first, which does not move 1.
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
        // The refresh above may have brought in a shorter album than the one the indexes were
        // chosen from.
        if (*it >= album->images.size()) continue;
        // The path is noted before the entry is erased, as the entry holds the file's name.
        removedPictures_.push_back(imagePath(uid, album->images[*it]));
        album->images.erase(album->images.begin() + std::ptrdiff_t(*it));
    }
    Status written = write();
    changed();
    return written;
}

// Files are handled one by one: one that fails is listed with its reason and the rest still go in.
// Only a failed index write takes back the whole addition.
PhotoAlbumAddition PhotoAlbumStore::addFiles(const std::string& uid, const std::vector<std::string>& files,
                                             std::size_t index) {
    refreshIfChanged();
    PhotoAlbumAddition addition;
    PhotoAlbum* album = mutableAlbum(uid);
    const fs::path albumFolder = folder_ / uid;
    if (!album || !isPlainFolder(albumFolder)) {
        for (const std::string& file : files)
            addition.failures.emplace_back(file, "The album's folder is not there.");
        return addition;
    }
    // Each copied file with its name in the album.
    std::vector<std::pair<std::string, std::string>> copied;
    for (const std::string& file : files) {
        std::error_code error;
        // A fifo or device would block the copy; only plain files (or links to them) are taken.
        if (!fs::is_regular_file(fs::status(file, error)) || error) {
            addition.failures.emplace_back(file, "It is not a plain file.");
            continue;
        }
        const fs::path source(file);
        // A fresh name lets two files called the same live in one album; the extension is kept,
        // and the original file name becomes the title.
        const std::string name = makeGloballyUniqueString() + source.extension().string();
        if (!fs::copy_file(source, albumFolder / name, fs::copy_options::none, error) || error) {
            addition.failures.emplace_back(file, error ? error.message() : std::string("The copy failed."));
            // Clears away what a broken copy may have left. The message is taken first, because
            // this call overwrites the error.
            fs::remove(albumFolder / name, error);
            continue;
        }
        // An index past the end appends.
        const std::size_t at = std::min(index, album->images.size());
        album->images.insert(album->images.begin() + std::ptrdiff_t(at), {name, source.filename().string()});
        copied.emplace_back(file, name);
        ++addition.added;
    }
    // With nothing copied, the index is left unwritten and no change is reported.
    if (addition.added == 0) return addition;
    if (Status written = write(); !written) {
        // Pictures the index does not list would be gone at the next start: none is added.
        for (const auto& copy : copied) {
            const std::string& name = copy.second;
            std::erase_if(album->images, [&](const PhotoAlbumImage& image) { return image.path == name; });
            std::error_code error;
            fs::remove(albumFolder / name, error);
            addition.failures.emplace_back(copy.first, written.error());
        }
        addition.added = 0;
        return addition;
    }
    changed();
    return addition;
}

std::uint64_t PhotoAlbumStore::addObserver(Observer observer) {
    // Tokens count up and are not handed out again, so an old token cannot remove a newer
    // observer.
    const std::uint64_t token = nextToken_++;
    observers_.emplace(token, std::move(observer));
    return token;
}

void PhotoAlbumStore::removeObserver(std::uint64_t token) {
    observers_.erase(token);
}

void PhotoAlbumStore::trashRemovedPictures() {
    for (const fs::path& picture : removedPictures_)
        if (Status trashed = trashInside(picture); !trashed) logMessage(trashed.error());
    // The list is emptied even when some pictures could not be moved; those are logged and not
    // tried again.
    removedPictures_.clear();
}

} // namespace vtl
