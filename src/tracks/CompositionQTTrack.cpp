/*
 * Ties a timeline object to one track of a media file. The movie supplies the opened asset, and
 * selecting an index copies that track's description into the object, from which the type, name
 * and time scale are then answered. Attaching a movie or selecting a track resets the end times,
 * so code that must keep a clip's trimming has to put its times back afterwards. A decoded object
 * holds its movie unopened until loadResources runs.
 */
#include "tracks/CompositionQTTrack.h"

#include "model/CompositionExtractionQueues.h"
#include "model/CompositionObjectsContainer.h"
#include "model/SharedMediaManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"

namespace vtl {

using QtTrack = CompositionQTTrack;

void QtTrack::registerClasses(ArchiveClassRegistry& registry) {
    CompositionTrackObject::registerClasses(registry);
    CompositionQTMovie::registerClasses(registry);
    // Never archived on its own: only its kinds are made from archives.
    registry.registerClass("CompositionQTTrack", "CompositionTrackObject", nullptr);
}

QtTrack::~CompositionQTTrack() = default;

// --- The movie

std::shared_ptr<const MediaAsset> QtTrack::assetMovie() const {
    // Null both without a movie and with one whose file is not open, so callers need a single
    // check.
    return movie_ ? movie_->assetMovie() : nullptr;
}

std::shared_ptr<CompositionMediaEntry> QtTrack::mediaEntry() const {
    return movie_ ? movie_->mediaEntry() : nullptr;
}

std::string QtTrack::mediaPathForSerialization() const {
    const auto entry = mediaEntry();
    return entry ? entry->dataPath() : std::string();
}

// The order matters: selecting the track needs the new movie's asset. The clip's earlier end times
// are lost, as both calls overwrite them.
void QtTrack::setMediaEntry(const std::shared_ptr<CompositionMediaEntry>& entry) {
    setMovie(std::make_shared<CompositionQTMovie>(entry));
    setTrackIndex(trackIndex_);
}

// Reads movie_, so setMovie has to call it before the new movie takes the old one's place.
void QtTrack::giveUpMediaEntry() {
    if (movie_ && movie_->mediaEntry())
        movie_->mediaEntry()->sharedManager().removedMediaEntry(movie_->mediaEntry());
}

void QtTrack::setMovie(std::shared_ptr<CompositionQTMovie> movie) {
    // Passing the movie already attached leaves the usage count alone but still resets the end
    // times below; loadResources relies on this.
    if (movie != movie_) {
        giveUpMediaEntry();
        movie_ = std::move(movie);
        if (movie_ && movie_->mediaEntry()) movie_->mediaEntry()->addToUsageCounter(1);
    }
    // A file with sound only gives 0 here; the real length arrives when setTrackIndex selects a
    // track.
    const double longest = movie_ ? movie_->longestTrackDuration() : 0.0;
    movieEndTime_ = longest;
    endTime_ = longest;
}

// --- The track

void QtTrack::setTrackIndex(std::uint32_t index) {
    const std::shared_ptr<const MediaAsset> asset = assetMovie();
    if (!asset || asset->trackCount() == 0) {
        logMessage("The movie has no tracks to show.");
        return;
    }
    if (index >= asset->trackCount()) {
        logMessage("The movie " + asset->path() + " has no track " + std::to_string(index) + ".");
        return;
    }
    CompositionTrackObject::setTrackIndex(index);
    // Has to come before duration(), which returns 0 while no track is selected.
    assetTrack_ = *asset->track(index);
    const double length = duration();
    movieEndTime_ = length;
    endTime_ = length;
}

// Unlike setTrackIndex, this leaves the end times alone, skips the base class and ignores an
// unusable index without logging.
void QtTrack::prepareWithTrackIndex(std::uint32_t index) {
    const std::shared_ptr<const MediaAsset> asset = assetMovie();
    if (!asset || index >= asset->trackCount()) return;
    trackIndex_ = index;
    assetTrack_ = *asset->track(index);
}

double QtTrack::duration() const {
    const std::shared_ptr<const MediaAsset> asset = assetMovie();
    // The length is the whole file's, not the selected track's: a 4 second track in a 10 second
    // file reports 10.
    return asset && assetTrack_ ? asset->duration().seconds() : 0.0;
}

std::uint32_t QtTrack::timeScale() const {
    // 600 stands in when no track is selected or the track has no positive scale, so the result is
    // never 0 and can be divided by.
    return assetTrack_ && assetTrack_->timeScale > 0 ? static_cast<std::uint32_t>(assetTrack_->timeScale)
                                                     : 600;
}

std::optional<std::string> QtTrack::underlyingTrackName() const {
    if (!assetTrack_ || assetTrack_->title.empty()) return std::nullopt;
    return assetTrack_->title;
}

bool QtTrack::isVideoTrack() const {
    return assetTrack_ && assetTrack_->type == MediaType::Video;
}

bool QtTrack::loadResources() {
    if (!movie_) return false;
    // Saved because setMovie and setTrackIndex below overwrite the end times. For a clip ending at
    // 9 on the timeline and at 6 in a 30 second movie, both ends would become 30 without the
    // restoring at the end.
    const double start = startTime_, end = endTime_;
    const double movieStart = movieStartTime_, movieEnd = movieEndTime_;
    // A failure here or at the index check returns before any time has been changed.
    if (!movie_->loadResources()) return false;
    // A stored index the file does not have (a replaced or damaged file) leaves the object
    // without a track instead of showing another one.
    if (trackIndex_ >= movie_->numberOfTracks()) {
        logMessage("The movie " + mediaPathForSerialization() + " has no track " +
                   std::to_string(trackIndex_) + ".");
        return false;
    }
    setMovie(movie_);
    // A virtual call, so a derived track's own selection work runs as well.
    setTrackIndex(trackIndex_);
    startTime_ = start;
    endTime_ = end;
    setMovieStartTimeMovieEndTime(movieStart, movieEnd);
    return true;
}

void QtTrack::prepareForDeletion() {
    // By kind, not by the selected track: a movie track whose file is gone has no track but may
    // still wait in the thumbnail queue. A track is only ever in its own kind's queue.
    CompositionExtractionQueues::shared().removeVideoTrack(this);
    CompositionExtractionQueues::shared().removeAudioTrack(this);
    // Only a run that belongs to this track is cancelled; another track's extraction goes on
    // undisturbed.
    if (currentlyExtractingTrack().get() == this) {
        if (CompositionObjectsContainer* container = compositionObjectsContainer())
            container->resumeExtraction();
        cancelTrackExtraction();
    }
    CompositionTrackObject::prepareForDeletion();
}

void QtTrack::copyValuesInto(CompositionBaseObject& base) const {
    CompositionTrackObject::copyValuesInto(base);
    auto* target = dynamic_cast<CompositionQTTrack*>(&base);
    if (!target) return;
    // The copy gets its own movie on the same entry, and so counts as a separate use of it.
    if (movie_) target->setMovie(movie_->copy());
    target->setTrackIndex(trackIndex_);
    // Comes last because selecting the track has just set the movie end time to the full length.
    target->setMovieStartTimeMovieEndTime(movieStartTime_, movieEndTime_);
}

// --- Archive

void QtTrack::encodeWithCoder(KeyedArchiver& coder) const {
    CompositionTrackObject::encodeWithCoder(coder);
    // The selected track's description is not written; loadResources takes it from the file again.
    if (movie_) coder.encodeObject("movie", ArchivedValue(movie_));
}

void QtTrack::initWithCoder(KeyedUnarchiver& coder) {
    CompositionTrackObject::initWithCoder(coder);
    // Assigned directly rather than through setMovie, which would find no open asset and set the
    // decoded end times to 0.
    movie_ = coder.decodeObjectOfClass<CompositionQTMovie>("movie");
}

} // namespace vtl
