#pragma once
// What kind of file a path names, as a type identifier with the broader kinds it belongs to
// ("public.image", "public.movie", "public.audio", …). Read from the shared MIME database by
// content and name; the system's own packages are known by their extension. Plain functions,
// safe from any thread.

#include <optional>
#include <string>
#include <vector>

namespace vtl {

inline constexpr const char* imageFileType = "public.image";
inline constexpr const char* movieFileType = "public.movie";
inline constexpr const char* audioFileType = "public.audio";
inline constexpr const char* flashVideoFileType = "com.adobe.flash.video";
inline constexpr const char* folderFileType = "public.folder";
// A folder shown as one document.
inline constexpr const char* packageFileType = "public.package";
inline constexpr const char* recordingPackageFileType = "com.morlunesoftware.vistrelRecord";
inline constexpr const char* compositionPackageFileType = "com.morlunesoftware.vistrelcomposition";
inline constexpr const char* quartzCompositionFileType = "com.apple.quartz-composer-composition";

struct FileType {
    // The file's own identifier: a package identifier above, else its MIME type name
    // ("image/png"); copy-protected media carry "protected" in it.
    std::string identifier;
    // The identifier itself and every broader kind, narrowest first.
    std::vector<std::string> conformingTypes;

    bool conformsTo(const std::string& type) const;
};

// None when nothing is at the path, it cannot be read, or it is no plain file or folder (a fifo,
// a device).
std::optional<FileType> fileTypeAtPath(const std::string& path);

} // namespace vtl
