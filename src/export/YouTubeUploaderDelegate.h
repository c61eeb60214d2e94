#pragma once
// What the uploader asks of the document it uploads: its languages, the temporary movie made for
// the upload (with progress and an end on the main thread), stopping that export, and removing the
// movie once it is no longer needed. The document's side is CompositionUploadExport; tests give
// fakes. Owned by the uploader; main thread only.

#include "platform/foundation/Result.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vtl {

class VistrelLanguage;

class YouTubeUploaderDelegate {
public:
    virtual ~YouTubeUploaderDelegate() = default;
    virtual std::vector<std::shared_ptr<VistrelLanguage>> availableLanguages() const = 0;
    // The movie's length in seconds, known once the export has started.
    virtual double movieLengthSeconds() const = 0;
    virtual Status generateVideo(const std::shared_ptr<VistrelLanguage>& language,
                                 std::function<void(double seconds)> progress,
                                 std::function<void(Result<std::string> path)> done) = 0;
    virtual void cancelExport() = 0;
    virtual void removeVideo() = 0;
};

} // namespace vtl
