#pragma once
// The upload details a user fills in before a composition goes to the video service, and the rules
// of that form: when the forward button may be pressed, which warnings show, how the tags text and
// the privacy choice become the service's values, and the movie's MIME type. Qt-free; a plain value
// owned by the uploader.

#include <array>
#include <string>
#include <vector>

namespace vtl {

enum class YouTubePrivacy { Public = 0, Unlisted = 1, Private = 2 };

struct YouTubeUploadForm {
    // Both need this many characters before the upload may start.
    static constexpr std::size_t minimumTextLength = 3;

    std::string title;
    std::string tags;
    std::string description;
    std::string categoryId;
    YouTubePrivacy privacy = YouTubePrivacy::Public;
    bool rightsConfirmed = false;
};

// Which of the form's warning images show.
struct YouTubeFormWarnings {
    bool title = false;
    bool tags = false;
    bool rights = false;
    friend bool operator==(const YouTubeFormWarnings&, const YouTubeFormWarnings&) = default;
};

YouTubeFormWarnings youTubeFormWarnings(const YouTubeUploadForm& form);
// The rights are confirmed and title and tags are long enough (counted in characters, not bytes).
bool canUpload(const YouTubeUploadForm& form);

// The tags text split at every ","; blanks stay where the user typed them. Empty text gives none.
std::vector<std::string> splitYouTubeTags(const std::string& tagsText);
// "public", "unlisted" or "private".
std::string youTubePrivacyStatus(YouTubePrivacy privacy);
// The privacy of a pop-up index; out-of-range indexes mean public.
YouTubePrivacy youTubePrivacyFromIndex(int index);
// The MIME type of a movie file by its extension (case ignored), else `defaultType`.
std::string mimeTypeForFilename(const std::string& fileName, const std::string& defaultType = "video/mp4");

} // namespace vtl
