/*
 * Checks the upload form and turns its fields into the values the service takes. The warnings are
 * the single source of the rules: canUpload() merely asks whether none is set, so the images shown
 * and the forward button cannot disagree. The remaining functions are independent conversions that
 * keep no state and fall back to a default on unknown input.
 */
#include "export/YouTubeUploadForm.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace vtl {

namespace {

// UTF-8 characters, so that a title of two accented letters is still two characters.
std::size_t formCharacterCount(const std::string& text) {
    // Continuation bytes have the form 10xxxxxx and are skipped. "é" is 0xC3 0xA9: the first masks
    // to 0xC0 and counts, the second masks to 0x80 and does not.
    return std::size_t(std::count_if(text.begin(), text.end(),
                                     [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

} // namespace

YouTubeFormWarnings youTubeFormWarnings(const YouTubeUploadForm& form) {
    // Values follow the member order of YouTubeFormWarnings: title, tags, rights. Blanks count as
    // characters.
    return {formCharacterCount(form.title) < YouTubeUploadForm::minimumTextLength,
            formCharacterCount(form.tags) < YouTubeUploadForm::minimumTextLength, !form.rightsConfirmed};
}

bool canUpload(const YouTubeUploadForm& form) {
    // The defaulted comparison covers every member, so a warning added to the struct blocks the
    // upload as well.
    return youTubeFormWarnings(form) == YouTubeFormWarnings{};
}

std::vector<std::string> splitYouTubeTags(const std::string& tagsText) {
    std::vector<std::string> tags;
    if (tagsText.empty()) return tags;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = tagsText.find(',', start);
        tags.push_back(
            tagsText.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        // The piece is stored before this test, so the text after the last comma is kept even when
        // empty: "a,,b" gives "a", "", "b", and "a," gives "a", "".
        if (comma == std::string::npos) return tags;
        start = comma + 1;
    }
}

std::string youTubePrivacyStatus(YouTubePrivacy privacy) {
    switch (privacy) {
    case YouTubePrivacy::Unlisted:
        return "unlisted";
    case YouTubePrivacy::Private:
        return "private";
    case YouTubePrivacy::Public:
        break;
    }
    return "public";
}

YouTubePrivacy youTubePrivacyFromIndex(int index) {
    return index == 1   ? YouTubePrivacy::Unlisted
           : index == 2 ? YouTubePrivacy::Private
                        : YouTubePrivacy::Public;
}

std::string mimeTypeForFilename(const std::string& fileName, const std::string& defaultType) {
    static const std::pair<const char*, const char*> types[] = {
        {"m4v", "video/x-m4v"},     {"mp4", "video/mp4"},        {"mov", "video/quicktime"},
        {"avi", "video/x-msvideo"}, {"mkv", "video/x-matroska"}, {"webm", "video/webm"},
    };
    const std::size_t dot = fileName.rfind('.');
    const std::size_t slash = fileName.rfind('/');
    // A dot before the last slash belongs to a folder: in "/clips.v2/movie" the dot is at 6 and
    // the slash at 9, so the default is returned.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return defaultType;
    std::string extension = fileName.substr(dot + 1);
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes above 0x7F can be as plain char.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    for (const auto& [suffix, type] : types)
        if (extension == suffix) return type;
    return defaultType;
}

} // namespace vtl
