#pragma once
// The video library's rows: the recordings of the library sorted by the "documentSortIndex"
// preference (0 by name, 1 oldest first, 2 newest first; any other value sorts by name) and
// filtered by the search words, and the three lines of a row's cell. Free functions.

#include "recordui/VTLRecordingsLibraryController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vtl {

inline constexpr const char* documentSortIndexKey = "documentSortIndex";

enum class VideoLibrarySort { ByName = 0, OldestFirst = 1, NewestFirst = 2 };

VideoLibrarySort videoLibrarySort(std::optional<std::int64_t> storedIndex);

using LibraryRecording = VTLRecordingsLibraryControllerRecording;

// `searchKey` turns a name or a word into the matcher's form.
std::vector<std::shared_ptr<LibraryRecording>>
videoLibraryRows(std::vector<std::shared_ptr<LibraryRecording>> recordings,
                 const std::vector<std::string>& words, VideoLibrarySort sort,
                 const std::function<std::string(const std::string&)>& searchKey);

struct VideoLibraryCellText {
    std::string title;
    std::string date;
    std::string info;
};
VideoLibraryCellText videoLibraryCellText(const LibraryRecording& recording);
// The poster: the second preview image when there are at least two.
std::optional<BitmapImage> videoLibraryPoster(const RecordingQueriedData& data);

} // namespace vtl
