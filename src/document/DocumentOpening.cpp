#include "document/DocumentOpening.h"

#include "document/DocumentPackage.h"
#include "model/SharedMediaManager.h"
#include "objects/CompositionRectangularObject.h"
#include "objects/MouseVisualization.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"
#include "tracks/CompositionMovieTrackObject.h"
#include "tracks/CompositionVistrelTrack.h"
#include "tracks/reader/VistrelRecording.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace vtl {

namespace fs = std::filesystem;

bool isRecordingPackagePath(const std::string& path) {
    fs::path p(path);
    if (!p.has_filename()) p = p.parent_path();
    return p.extension() == ".vistrelRecord";
}

Result<std::unique_ptr<CompositionDocument>> openRecordingAsComposition(const std::string& packagePath,
                                                                        SharedMediaManager& media) {
    std::error_code error;
    fs::path named(packagePath);
    // A trailing separator would have a link followed.
    if (!named.has_filename()) named = named.parent_path();
    const fs::file_status status = fs::symlink_status(named, error);
    // As for compositions: nothing is read through a package that is a link.
    if (fs::is_symlink(status)) return fail("The recording " + packagePath + " is a link, not a package.");
    if (!fs::is_directory(status))
        return fail("The recording " + packagePath + " is not there or is not a package.");
    package::registerDocumentClasses();
    auto document = std::make_unique<CompositionDocument>();
    document->setSharedMediaManager(&media);
    std::optional<ObjectList> added =
        document->addVistrelRecordFromPath(packagePath, 0, EnlargeQuestion::DontAsk, AutoEnlarge::Yes);
    const bool hasRecording =
        added &&
        std::any_of(added->begin(), added->end(), [](const std::shared_ptr<CompositionBaseObject>& object) {
            return dynamic_cast<const CompositionVistrelTrack*>(object.get()) != nullptr;
        });
    if (!hasRecording) {
        // The reader knows why (no screen data, a damaged header...); the user is told the same.
        VistrelRecording probe(packagePath);
        const std::string why = probe.open() ? std::string() : probe.openError();
        return fail("The recording " + packagePath + " cannot be read" +
                    (why.empty() ? "." : ": " + why + "."));
    }
    // A new composition starts with nothing to undo.
    document->undoManager()->removeAllActions();
    return document;
}

Result<std::unique_ptr<CompositionDocument>> openCompositionPackage(const std::string& packagePath) {
    return openCompositionPackage(packagePath, SharedMediaManager::sharedInstance());
}

Result<std::unique_ptr<CompositionDocument>>
openCompositionPackage(const std::string& packagePath, SharedMediaManager& media, PackageAccess access) {
    auto document = std::make_unique<CompositionDocument>();
    document->setSharedMediaManager(&media);
    document->setPackageAccess(access);
    if (Status read = document->readFromURL(packagePath); !read) return read.asFailure();
    return document;
}

Result<std::unique_ptr<CompositionDocument>> openDocument(const std::string& packagePath,
                                                          SharedMediaManager& media, PackageAccess access) {
    return isRecordingPackagePath(packagePath) ? openRecordingAsComposition(packagePath, media)
                                               : openCompositionPackage(packagePath, media, access);
}

void startDecodingMoviePicturesAt(const CompositionDocument& document, double seconds) {
    for (const auto& object : document.objectsContainer()->allObjects()) {
        // Asked first: a cast that fails costs far more, and a document may hold thousands of
        // objects that are no media.
        if (!object->asMediaTrack()) continue;
        auto movie = std::dynamic_pointer_cast<CompositionMovieTrackObject>(object);
        if (!movie || seconds < movie->startTime() || seconds >= movie->endTime()) continue;
        // The canvas asks for the movie's picture at this media time (its still image, while the
        // movie's player is still seeking); decoded here, it is found there at once.
        const double mediaSeconds = seconds - movie->startTime();
        DispatchQueue::globalQueue()->async([movie = std::move(movie), mediaSeconds]() mutable {
            // The picture stays with the movie's decoder, which the canvas asks next.
            movie->imageAtTime(mediaSeconds);
            // The movie is let go of where it lives.
            DispatchQueue::mainQueue()->async([movie = std::move(movie)] {});
        });
    }
}

Result<std::unique_ptr<CompositionDocument>> readCompositionArchive(std::span<const std::uint8_t> bytes,
                                                                    const std::string& name) {
    auto document = std::make_unique<CompositionDocument>();
    if (Status read = document->readFromData(bytes, name); !read) return read.asFailure();
    return document;
}

} // namespace vtl
