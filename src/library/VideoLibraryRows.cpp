/*
 * Prepares what the video library list shows: which recordings, in what order, and the text and
 * poster of a row. videoLibraryRows works on its own copy of the list, sorting first and then
 * filtering, so the rows that remain keep their sorted order.
 */
#include "library/VideoLibraryRows.h"

#include "library/FileNameOrder.h"
#include "library/LibrarySearch.h"

#include <algorithm>

namespace vtl {

VideoLibrarySort videoLibrarySort(std::optional<std::int64_t> storedIndex) {
    switch (storedIndex.value_or(0)) {
    case 1:
        return VideoLibrarySort::OldestFirst;
    case 2:
        return VideoLibrarySort::NewestFirst;
    default:
        return VideoLibrarySort::ByName;
    }
}

std::vector<std::shared_ptr<LibraryRecording>>
videoLibraryRows(std::vector<std::shared_ptr<LibraryRecording>> recordings,
                 const std::vector<std::string>& words, VideoLibrarySort sort,
                 const std::function<std::string(const std::string&)>& searchKey) {
    // Empty pointers go first because the comparison and the filter below dereference each
    // recording.
    std::erase(recordings, nullptr);
    // The stable sort leaves recordings with equal dates or names in the order they came in.
    std::stable_sort(recordings.begin(), recordings.end(), [sort](const auto& a, const auto& b) {
        switch (sort) {
        case VideoLibrarySort::OldestFirst:
            return a->creationDate() < b->creationDate();
        case VideoLibrarySort::NewestFirst:
            return a->creationDate() > b->creationDate();
        case VideoLibrarySort::ByName:
            break;
        }
        return fileNameLess(a->displayName(), b->displayName());
    });
    if (words.empty()) return recordings;
    std::vector<std::string> keys;
    // The words are converted once, before the filter; each name goes through the same searchKey
    // so both sides compare in one form. Without a searchKey both stay as they are.
    for (const std::string& word : words)
        keys.push_back(searchKey ? searchKey(word) : word);
    std::erase_if(recordings, [&](const auto& recording) {
        const std::string name = recording->displayName();
        return !libraryNameMatches(searchKey ? searchKey(name) : name, keys);
    });
    return recordings;
}

VideoLibraryCellText videoLibraryCellText(const LibraryRecording& recording) {
    VideoLibraryCellText text;
    text.title = recording.displayName();
    if (text.title.empty()) text.title = "?";
    text.date = recording.displayCreationDate();
    if (text.date.empty()) text.date = "---";
    text.info = recording.displaySize() + " / " + recording.displayDuration();
    return text;
}

std::optional<BitmapImage> videoLibraryPoster(const RecordingQueriedData& data) {
    if (data.previewImages.size() < 2 || data.previewImages[1].isEmpty()) return std::nullopt;
    return data.previewImages[1];
}

} // namespace vtl
