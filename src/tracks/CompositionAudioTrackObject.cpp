/*
 * Keeps one audio track's model state in step with the AudioTrackPlayer that sounds it.
 * setTrackIndex builds the player and hands it trim, effects, settings, mute phases, volume and
 * channels; later changes reach it through the setters or invalidate(). A play notification, a
 * timer or a moved playhead starts the sound by way of startPlayerAt. Once there is a player, its
 * units hold the current settings, so effectSettings_ is read back from it after changes. Changes
 * to muting, settings or single effects stop the document's playback first and restart it
 * afterwards.
 */
#include "tracks/CompositionAudioTrackObject.h"

#include "audio/AudioEffectDictionary.h"
#include "audio/AudioTrackPlayer.h"
#include "audio/AudioUnitParameterInfo.h"
#include "audio/MediaPcmSource.h"
#include "model/CompositionDocumentServices.h"
#include "model/CompositionObjectsContainer.h"
#include "model/CompositionUndoManager.h"
#include "model/SharedMediaManager.h"
#include "platform/foundation/DispatchTimer.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"
#include "tracks/AudioWaveform.h"
#include "tracks/CompositionAudioTrackMutePhase.h"
#include "tracks/PlaybackStartInstant.h"

#include <algorithm>
#include <cmath>

namespace vtl {

using AudioTrack = CompositionAudioTrackObject;

namespace {

// A missing key, or a value that gives no bool, counts as not audio, so both forms of
// canAddEffectAtTime refuse the entry.
bool isAudioEffect(const EffectEntry& entry) {
    const PropertyList* audio = entry.find(std::string(audioeffect::audioKey));
    return audio && audio->boolValue().value_or(false);
}

} // namespace

const std::vector<std::string>& AudioTrack::defaultPropertyNames() {
    static const std::vector<std::string> names = {"LanguageProperty.nib", "AudioTrackMuteProperty.nib",
                                                   "DependentObjectPropertiesView.nib",
                                                   "AudioTrackVolumeDeltaProperty.nib"};
    return names;
}

const ModelKeyTable<CompositionAudioTrackObject>& AudioTrack::keyValueTable() {
    static const auto table =
        ModelKeyTable<AudioTrack>()
            .undoable("effectSettings", &AudioTrack::effectSettings, &AudioTrack::setEffectSettings)
            .undoable("muted", &AudioTrack::muted, &AudioTrack::setMuted)
            .undoable("volumeDelta", &AudioTrack::volumeDelta, &AudioTrack::setVolumeDelta);
    return table;
}

void AudioTrack::registerClasses(ArchiveClassRegistry& registry) {
    CompositionQTTrack::registerClasses(registry);
    CompositionAudioTrackMutePhase::registerClasses(registry);
    registry.registerClass("CompositionAudioTrackObject", "CompositionQTTrack", [] {
        return std::static_pointer_cast<Archivable>(makeModelObject<CompositionAudioTrackObject>(nullptr));
    });
}

AudioTrack::CompositionAudioTrackObject(CompositionObjectsContainer* container)
    : ModelKeyCoding(container) {}

AudioTrack::CompositionAudioTrackObject(CompositionObjectsContainer* container,
                                        std::shared_ptr<CompositionBaseState> baseState)
    : ModelKeyCoding(container, std::move(baseState)) {}

// The notification closure holds a bare this, so it is removed before the object goes. The player
// has the track as its delegate and asks it for the playhead, so it is destroyed here, while the
// members it may read still exist.
AudioTrack::~CompositionAudioTrackObject() {
    stopObservingContainer();
    cancelScheduleTimer();
    player_.reset();
}

void AudioTrack::didConstruct() {
    CompositionQTTrack::didConstruct();
    propertyNames_ = defaultPropertyNames();
    observeContainer();
}

std::shared_ptr<CompositionBaseTriggeredState> AudioTrack::newTriggeredState(double start, double end) const {
    return makeModelObject<CompositionAudioTrackMutePhase>(start, end);
}

std::shared_ptr<CompositionBaseObject>
AudioTrack::makeEmptyCopy(std::shared_ptr<CompositionBaseState> baseState) const {
    return makeModelObject<CompositionAudioTrackObject>(compositionObjectsContainer(), std::move(baseState));
}

void AudioTrack::copyValuesInto(CompositionBaseObject& base) const {
    CompositionQTTrack::copyValuesInto(base);
    auto* target = dynamic_cast<CompositionAudioTrackObject*>(&base);
    if (!target) return;
    // The copy takes the settings the units have now, not the last ones stored.
    std::optional<UnitConfigurations> settings = effectSettings_;
    if (player_) settings = player_->unitConfigurations();
    // The fields are assigned directly, because setters such as setMuted would stop and restart
    // the document's playback. They must be in place before setTrackIndex below, which builds the
    // copy's player from them.
    target->effectSettings_ = settings;
    target->setNumberSamples(waveformExtents_, originalWaveformExtents_, maxWaveExtent_, minWaveExtent_,
                             waveformExtractionDone_);
    target->muted_ = muted_;
    target->channelMapping_ = channelMapping_;
    target->volumeDelta_ = volumeDelta_;
    // A new player of its own, set up with everything above.
    target->setTrackIndex(trackIndex_);
    target->propertyNames_ = defaultPropertyNames();
    target->setMovieStartTimeMovieEndTimeForPlayer(movieStartTime_, movieEndTime_);
}

// --- Archive

void AudioTrack::encodeWithCoder(KeyedArchiver& coder) const {
    CompositionQTTrack::encodeWithCoder(coder);
    std::optional<UnitConfigurations> settings = effectSettings_;
    // As in copyValuesInto, the player's current settings win over the stored ones, and the stored
    // ones serve when there is no player.
    if (player_) settings = player_->unitConfigurations();
    if (settings)
        coder.encodeObject("key_trackAudioUnitConfigurations",
                           ArchivedValue::fromPropertyList(unitconfig::toPropertyList(*settings)));
    coder.encodeBool("key_audioTrackMuted", muted_);
    if (!originalWaveformExtents_.empty()) {
        const PlistBytes extents = waveform::encodeFloats(waveformExtents_);
        const PlistBytes original = waveform::encodeFloats(originalWaveformExtents_);
        coder.encodeBytes("key_trackAudioWaveFormData", extents);
        coder.encodeBytes("key_trackAudioOriginalWaveFormData", original);
    }
    coder.encodeFloat("key_volumeDelta", volumeDelta_);
}

void AudioTrack::initWithCoder(KeyedUnarchiver& coder) {
    CompositionQTTrack::initWithCoder(coder);
    // Brings an older list of names up to what the track needs without doubling an entry. The
    // volume property is appended if absent, and the language property is taken out before it is
    // put in front: {A, Language} becomes {Language, A, VolumeDelta}, in short names.
    if (std::find(propertyNames_.begin(), propertyNames_.end(), "AudioTrackVolumeDeltaProperty.nib") ==
        propertyNames_.end())
        propertyNames_.push_back("AudioTrackVolumeDeltaProperty.nib");
    if (propertyNames_.empty() || propertyNames_.front() != "LanguageProperty.nib") {
        std::erase(propertyNames_, std::string("LanguageProperty.nib"));
        propertyNames_.insert(propertyNames_.begin(), "LanguageProperty.nib");
    }
    effectSettings_.reset();
    if (coder.containsValueForKey("key_trackAudioUnitConfigurations")) {
        const ArchivedValue value = coder.decodeObjectForKey("key_trackAudioUnitConfigurations");
        if (!value.isNil()) effectSettings_ = unitconfig::fromPropertyList(value.toPropertyList());
    }
    muted_ = coder.decodeBoolForKey("key_audioTrackMuted");
    const float delta = coder.decodeFloatForKey("key_volumeDelta");
    // A NaN or infinite volume change falls back to 0, in line with setVolumeDelta, which refuses
    // such values.
    volumeDelta_ = std::isfinite(delta) ? delta : 0.0f;
    // A missing key must stay distinct from an empty block: only when the heights are missing
    // altogether does decodeArrays make them from the peaks.
    auto bytes = [&](std::string_view key) -> std::optional<PlistBytes> {
        if (!coder.containsValueForKey(key)) return std::nullopt;
        return coder.decodeBytesForKey(key);
    };
    waveform::Arrays arrays = waveform::decodeArrays(bytes("key_trackAudioWaveFormData"),
                                                     bytes("key_trackAudioOriginalWaveFormData"));
    waveformExtents_ = std::move(arrays.extents);
    originalWaveformExtents_ = std::move(arrays.originalExtents);
    // The archive does not hold the two bounds, so they start at 0 even when heights were decoded.
    maxWaveExtent_ = minWaveExtent_ = 0;
    waveformExtractionDone_ = true;
    recacheNamesOfAllUsedEffects();
}

// --- Observation

void AudioTrack::observeContainer() {
    stopObservingContainer();
    registerForPlayNotifications();
    CompositionObjectsContainer* container = compositionObjectsContainer();
    if (!container) return;
    containerTokens_.push_back(NotificationCenter::defaultCenter().addObserver(
        waveformGeneratedNotification, container,
        [this](const Notification& notification) { otherTrackGeneratedWaveform(notification); }));
}

void AudioTrack::stopObservingContainer() {
    for (NotificationCenter::Token token : containerTokens_)
        NotificationCenter::defaultCenter().removeObserver(token);
    containerTokens_.clear();
}

// Observation ends before the base class swaps the container and starts again after it, because
// observeContainer() reads the container that is current at that moment.
void AudioTrack::setObjectsContainer(CompositionObjectsContainer* container) {
    stopObservingContainer();
    CompositionQTTrack::setObjectsContainer(container);
    observeContainer();
}

// Spares a copied track its own extraction: when the track whose uniqueID is this one's original
// ID has its waveform, it is taken from there. The empty ID is ruled out, since two tracks without
// IDs would otherwise match. A track whose extraction is done ignores the notice.
void AudioTrack::otherTrackGeneratedWaveform(const Notification& notification) {
    if (waveformExtractionDone_) return;
    const auto* sender = notification.value<std::shared_ptr<CompositionBaseObject>>(extractedTrackKey);
    if (!sender || !*sender || sender->get() == this) return;
    auto* other = dynamic_cast<CompositionAudioTrackObject*>(sender->get());
    if (!other || other->uniqueID().empty() || other->uniqueID() != originalObjectUniqueID()) return;
    other->setWaveFormInOtherTrack(*this);
    invalidate();
}

// --- Deletion

void AudioTrack::prepareForDeletion() {
    giveUpMediaEntry();
    stopObservingContainer();
    // A deleted track falls silent at once.
    cancelScheduleTimer();
    playerShouldPlay_ = false;
    if (player_) player_->doStopMoviePreview();
    CompositionQTTrack::prepareForDeletion();
}

void AudioTrack::awakeAfterUndelete() {
    if (const auto entry = mediaEntry()) entry->addToUsageCounter(1);
    allowExtraction();
    CompositionQTTrack::awakeAfterUndelete();
    observeContainer();
}

// --- Player

void AudioTrack::setTrackIndex(std::uint32_t index) {
    CompositionQTTrack::setTrackIndex(index);
    const std::shared_ptr<const MediaAsset> asset = assetMovie();
    if (!asset) {
        logMessage("- [CompositionAudioTrackObject setTrackIndex:] - Underlying movie was nil. Fix me. OK if "
                   "movie was shown in snippets popover.");
        return;
    }
    if (!assetTrack() || trackIndex_ != index) return;
    auto source = MediaPcmSource::open(asset, index);
    if (!source) {
        logMessage("The sound of the track cannot be played: " + source.error());
        return;
    }
    const bool precise = qtMovieWrapper() && qtMovieWrapper()->supportsPreciseTiming();
    player_.reset();
    player_ = std::make_unique<AudioTrackPlayer>(std::move(*source), precise);
    player_->setDuration(asset->duration().seconds());
    player_->setDelegate(this);
    pushTrimToPlayer();
    // The order matters: the effect dictionaries build the chain, and only then are there units
    // for the stored settings to configure. Reading the configuration back makes effectSettings_
    // match what the units really hold, also for effects that had no stored settings.
    player_->setEffectDictionaries(effectDictionaries());
    if (effectSettings_) player_->configureUnitsFromDictionary(*effectSettings_);
    effectSettings_ = player_->unitConfigurations();
    player_->setMutePhases(mutePhases());
    player_->setVolumeDelta(volumeDelta_);
    player_->setChannelMapping(channelMapping_);
    numberOfChannels_ = static_cast<std::uint32_t>(std::max(0, assetTrack()->channelCount));
}

bool AudioTrack::loadResources() {
    if (!CompositionQTTrack::loadResources()) return false;
    pushTrimToPlayer();
    return true;
}

std::vector<MutePhase> AudioTrack::mutePhases() const {
    std::vector<MutePhase> phases;
    for (const auto& state : triggeredStates())
        phases.push_back({state->startTime(), state->endTime()});
    return phases;
}

// Only the effects of the state without animation reach the player; when that state is missing,
// the list is empty and so is the chain.
std::vector<PropertyList> AudioTrack::effectDictionaries() const {
    std::vector<PropertyList> dictionaries;
    if (const auto none = noneAnimationState()) {
        for (const EffectEntry& entry : none->effects())
            dictionaries.emplace_back(entry);
    }
    return dictionaries;
}

void AudioTrack::pushTrimToPlayer() {
    if (!player_) return;
    player_->setTrackInternalStartTime(movieStartTime_);
    player_->setTrackInternalEndTime(movieEndTime_);
}

void AudioTrack::pushStateToPlayer() {
    if (!player_) return;
    pushEffectsToPlayer();
    player_->setMutePhases(mutePhases());
}

// A new chain carries the units' settings over by subtype; what it has then is what the track keeps.
void AudioTrack::pushEffectsToPlayer() {
    if (!player_) return;
    player_->setEffectDictionaries(effectDictionaries());
    effectSettings_ = player_->unitConfigurations();
}

// The flag lets a trim change pass without handing the player its effect chain and mute phases
// again, as neither depends on the trim. The names are still compared and the base class is still
// told.
void AudioTrack::invalidate() {
    if (ignoreInvalidateOnce_)
        ignoreInvalidateOnce_ = false;
    else
        pushStateToPlayer();
    recacheNamesOfAllUsedEffects();
    CompositionQTTrack::invalidate();
}

// --- Playback

bool AudioTrack::isPlaying() const {
    const CompositionObjectsContainer* container = compositionObjectsContainer();
    return container && container->document() && container->document()->isPlaying();
}

bool AudioTrack::hasScheduledPlay() const {
    return scheduleTimer_ != nullptr;
}

void AudioTrack::cancelScheduleTimer() {
    if (scheduleTimer_) scheduleTimer_->cancel();
    scheduleTimer_.reset();
}

// At most one start is pending, as a new one replaces the old. The timer's closure holds the track
// weakly, so a track that is gone by then is neither kept alive nor called.
void AudioTrack::schedulePlayAfter(double seconds) {
    cancelScheduleTimer();
    std::weak_ptr<CompositionUndoObject> weakSelf = weak_from_this();
    scheduleTimer_ = DispatchTimer::scheduleOnce(seconds, [weakSelf] {
        if (auto self = std::dynamic_pointer_cast<CompositionAudioTrackObject>(weakSelf.lock()))
            self->scheduledPlay();
    });
}

void AudioTrack::startPlayerAt(double mediaOffset, double atGlobalTime) {
    if (!player_) return;
    // The offset belongs to the playhead at `atGlobalTime`; the sound keeps to the playhead as it
    // runs on while the player gets ready.
    player_->doStartMoviePreviewFollowing([this, mediaOffset, atGlobalTime] {
        return mediaOffset + std::max(0.0, playheadTime() - atGlobalTime);
    });
}

// Chooses between sounding now, sounding later and not at all. The start of play is noted before
// the muting test, so it is recorded for silent tracks as well. With the playhead at 2 s and a
// snapStartTime() of 5 s, the timer is set for 3 s; a playhead within endMargin of the end, or
// past it, starts nothing.
void AudioTrack::didStartPlay(const Notification& notification) {
    const double* current = notification.value<double>("currentTime");
    if (!current || !std::isfinite(*current)) return;
    notePlayStart(notification, *current);
    const CompositionObjectsContainer* container = compositionObjectsContainer();
    if (muted_ || containerTrackDisabled() || (container && !container->shouldPlay(*this))) return;
    // The base class version is called by name, because this class's own setCurrentMovieTime would
    // start the player or set a timer itself.
    CompositionBaseObject::setCurrentMovieTime(*current);
    cancelScheduleTimer();
    if (*current + endMargin >= snapEndTime()) return;
    if (snapStartTime() > *current) {
        schedulePlayAfter(snapStartTime() - *current);
        return;
    }
    verifyPlayerInternalEndTime();
    startPlayerAt(*current - startTime(), *current);
    playerShouldPlay_ = true;
}

void AudioTrack::scheduledPlay() {
    // A cleared timer means that the start was cancelled before this call came, so no sound may
    // follow.
    if (!scheduleTimer_) return;
    cancelScheduleTimer();
    playerShouldPlay_ = true;
    const double now = playheadTime();
    CompositionBaseObject::setCurrentMovieTime(now);
    verifyPlayerInternalEndTime();
    // A timer firing a little early must not sound the part trimmed away.
    startPlayerAt(std::max(movieStartTime_, now - startTime()), now);
}

// The timer and playerShouldPlay_ are cleared before the muting test, so no pending start survives
// a stop. A muted track's player is left alone, which is why setMuted must stop playback before it
// changes the flag.
void AudioTrack::didStopPlay(const Notification&) {
    forgetPlaybackStart(compositionObjectsContainer());
    cancelScheduleTimer();
    playerShouldPlay_ = false;
    if (muted_ || containerTrackDisabled()) return;
    if (player_) player_->doStopMoviePreview();
}

void AudioTrack::stopMoviePreview() {
    didStopPlay(Notification{});
}

// Moves the sound to a new playhead position. A running player is stopped before its time is set;
// then a position inside the clip starts it again at once, one before the clip sets the timer for
// the remaining distance, and one at or after snapEndTime() leaves it silent. A muted track only
// records the time.
void AudioTrack::setCurrentMovieTime(double time) {
    CompositionBaseObject::setCurrentMovieTime(time);
    if (muted_ || !std::isfinite(time)) return;
    notePlayheadMoved(time);
    cancelScheduleTimer();
    if (!player_) return;
    if (player_->playerRunning()) player_->doStopMoviePreview();
    // The player counts media time, which starts at startTime(), whatever the trim.
    const double mediaTime = time - startTime();
    player_->setTime(std::max(0.0, mediaTime));
    if (snapStartTime() <= time && time < snapEndTime()) {
        verifyPlayerInternalEndTime();
        startPlayerAt(mediaTime, playheadTime());
        playerShouldPlay_ = true;
    } else if (snapStartTime() - time > 0) {
        schedulePlayAfter(snapStartTime() - time);
    }
}

// Passes the trimmed end only if it differs enough from the clip's length, and 0 otherwise. For a
// clip of 10 s, a movieEndTime_ of 9.5 s is passed on, while one of 10 s becomes 0. It runs before
// each start, since the start, the end or the trim may have changed since the last.
void AudioTrack::verifyPlayerInternalEndTime() {
    if (!player_) return;
    const double difference = std::fabs((endTime() - startTime()) - movieEndTime_);
    // A hair's tolerance, so a trim of exactly 0.1 s counts as one in binary arithmetic too.
    player_->setTrackInternalEndTime(difference >= internalEndTolerance - 1e-9 ? movieEndTime_ : 0.0);
}

// --- Settings

void AudioTrack::stopPlayIfPlaying(bool& wasPlaying) {
    wasPlaying = isPlaying();
    // isPlaying() has just found both the container and its document, so neither is tested again.
    // restartPlayIf does test them, because the change made in between may have altered either.
    if (wasPlaying) compositionObjectsContainer()->document()->stopPlay();
}

void AudioTrack::restartPlayIf(bool wasPlaying) {
    if (!wasPlaying) return;
    if (CompositionObjectsContainer* container = compositionObjectsContainer()) {
        if (container->document()) container->document()->startPlay();
    }
}

// Playback must stop while the old flag still holds: once muted_ is true, didStopPlay no longer
// stops the player. On the restart, didStartPlay reads the new flag and decides whether the track
// sounds.
void AudioTrack::setMuted(bool muted) {
    bool wasPlaying = false;
    stopPlayIfPlaying(wasPlaying);
    setObservedValue("muted", muted_, muted);
    invalidate();
    restartPlayIf(wasPlaying);
}

void AudioTrack::setVolumeDelta(float delta) {
    // NaN is unequal to everything, so the comparison alone would let it through. An unchanged
    // value is dropped before observers hear of it.
    if (delta == volumeDelta_ || !std::isfinite(delta)) return;
    setObservedValue("volumeDelta", volumeDelta_, delta);
    if (player_) player_->setVolumeDelta(volumeDelta_);
}

void AudioTrack::setChannelMapping(std::uint32_t mapping) {
    channelMapping_ = mapping;
    if (player_) player_->setChannelMapping(mapping);
}

// The flag keeps an invalidate() made by the base class from pushing effects and mute phases. It
// is cleared again afterwards, since a flag left set would swallow the push of a later, unrelated
// change. Only the start is then sent to the player; setMovieEndTime does the same for the end.
void AudioTrack::setMovieStartTime(double time) {
    ignoreInvalidateOnce_ = true;
    CompositionQTTrack::setMovieStartTime(time);
    ignoreInvalidateOnce_ = false;
    if (player_) player_->setTrackInternalStartTime(movieStartTime_);
}

void AudioTrack::setMovieEndTime(double time) {
    ignoreInvalidateOnce_ = true;
    CompositionQTTrack::setMovieEndTime(time);
    ignoreInvalidateOnce_ = false;
    if (player_) player_->setTrackInternalEndTime(movieEndTime_);
}

void AudioTrack::setMovieStartTimeMovieEndTimeForPlayer(double start, double end) {
    setMovieStartTimeMovieEndTime(start, end);
    pushTrimToPlayer();
}

// --- Effects

bool AudioTrack::canAddEffectAtTime(const EffectEntry& entry, double compositionTime) const {
    if (!isAudioEffect(entry)) return false;
    // Effect states count time from the start of the object, so a composition time of 12 s on a
    // track starting at 10 s looks up 2 s.
    const auto state = stateForEffectsAtTime(compositionTime - startTime());
    return state && state->canAddEffect(entry);
}

AudioTrack::EffectPlacement AudioTrack::canAddEffectAtTime(const EffectEntry& entry, double compositionTime,
                                                           double tolerance) const {
    EffectPlacement placement;
    if (!isAudioEffect(entry)) return placement;
    const double time = compositionTime - startTime();
    std::shared_ptr<CompositionBaseState> state;
    bool isNew = false;
    std::size_t stateIndex = 0;
    if (isAnimationEnabled()) {
        const auto& list = states();
        for (std::size_t i = 0; i < list.size(); ++i) {
            // There is no break, so the last state in the list that fits wins. With states at 2 s
            // and 5 s, a tolerance of 0.5 s and a track starting at 10 s, composition time 15.3 s
            // becomes 5.3 s and picks the state at 5 s, so fromTime is 15 s.
            if (list[i]->time() >= time - tolerance && list[i]->time() <= time) {
                state = list[i];
                stateIndex = i;
            }
        }
        // No state lies close enough before the time, so the effect would need a new one there.
        // The state in force at that time stands in for the question whether the effect fits, and
        // fromTime is the asked time itself.
        if (!state) {
            state = stateForEffectsAtTime(time);
            isNew = true;
        }
    } else {
        state = noneAnimationState();
    }
    placement.state = state;
    if (!state || !state->canAddEffect(entry)) return placement;
    placement.accepted = true;
    placement.fromTime = isNew ? compositionTime : state->time() + startTime();
    if (!isAnimationEnabled() || isNew) {
        placement.toTime = endTime() + startTime();
    } else {
        const auto& list = states();
        placement.toTime = stateIndex + 1 < list.size() ? list[stateIndex + 1]->time() + startTime()
                                                        : endTime() + startTime();
    }
    return placement;
}

// The time only serves to test whether the effect is accepted; the effect itself goes into the
// state without animation and so applies to the whole track. The chain is pushed to the player
// while playback is stopped.
void AudioTrack::addEffectAtTime(const EffectEntry& entry, double compositionTime) {
    if (!canAddEffectAtTime(entry, compositionTime)) return;
    const auto none = noneAnimationState();
    if (!none) return;
    bool wasPlaying = false;
    stopPlayIfPlaying(wasPlaying);
    none->addEffect(entry);
    pushEffectsToPlayer();
    NotificationCenter::defaultCenter().post(didAddOrRemoveAudioEffectNotification,
                                             compositionObjectsContainer());
    recacheNamesOfAllUsedEffects();
    restartPlayIf(wasPlaying);
}

// Turns object time into composition time, which canAddEffectAtTime turns back. The last argument
// is not used.
void AudioTrack::addEffectAtPreciseTime(const EffectEntry& entry, double objectTime, double) {
    addEffectAtTime(entry, startTime() + objectTime);
}

void AudioTrack::removeEffect(const std::string& group) {
    const auto& names = namesOfAllUsedEffects();
    const auto found = std::find(names.begin(), names.end(), group);
    if (found == names.end()) {
        logMessage("effect not found: " + group);
        return;
    }
    // The position in the name list is used as the position in the state's effect list, so both
    // must keep the same order. recacheNamesOfAllUsedEffects and moveEffect maintain that.
    removeEffectAtIndex(static_cast<std::size_t>(found - names.begin()));
}

void AudioTrack::removeEffectAtIndex(std::size_t index) {
    const auto none = noneAnimationState();
    if (!none || index >= none->countOfEffects()) return;
    bool wasPlaying = false;
    stopPlayIfPlaying(wasPlaying);
    none->removeEffectAtIndex(index);
    pushEffectsToPlayer();
    recacheNamesOfAllUsedEffects();
    restartPlayIf(wasPlaying);
    NotificationCenter::defaultCenter().post(didAddOrRemoveAudioEffectNotification,
                                             compositionObjectsContainer());
}

// Moves the effect in the state and its name in the cached list, so that removeEffect still finds
// the right index. A target past the end is cut to the last place for the name: 9 becomes 2 with
// three effects.
void AudioTrack::moveEffect(const std::string& group, std::size_t index) {
    const auto none = noneAnimationState();
    if (!none) return;
    bool wasPlaying = false;
    stopPlayIfPlaying(wasPlaying);
    none->moveEffect(group, index);
    moveEffectToIndex(group, static_cast<int>(std::min(index, none->countOfEffects() - 1)));
    pushEffectsToPlayer();
    restartPlayIf(wasPlaying);
}

// Replaces the whole list in one step and, unlike adding or removing a single effect, does not
// stop playback around it.
void AudioTrack::setEffects(const std::vector<EffectEntry>& effects) {
    const auto none = noneAnimationState();
    if (!none) return;
    none->setEffects(effects);
    pushEffectsToPlayer();
    recacheNamesOfAllUsedEffects();
    NotificationCenter::defaultCenter().post(didAddOrRemoveAudioEffectNotification,
                                             compositionObjectsContainer());
}

std::vector<std::string> AudioTrack::uncachedNamesOfAllUsedEffects() const {
    const auto none = noneAnimationState();
    return none ? none->allEffectNamesAsArray() : std::vector<std::string>();
}

void AudioTrack::recacheNamesOfAllUsedEffects() {
    // Each step below invalidates the object, which recaches: once is enough.
    if (recachingNames_) return;
    const std::vector<std::string> names = uncachedNamesOfAllUsedEffects();
    if (names == namesOfAllUsedEffects()) return;
    recachingNames_ = true;
    // Names are removed from the back and inserted from the front, so each index is valid at the
    // moment it is used. This happens only if the names differ, which spares observers needless
    // changes.
    while (countOfNamesOfAllUsedEffects() > 0)
        removeObjectFromNamesOfAllUsedEffectsAtIndex(countOfNamesOfAllUsedEffects() - 1);
    for (std::size_t i = 0; i < names.size(); ++i)
        insertObjectInNamesOfAllUsedEffectsAtIndex(names[i], i);
    recachingNames_ = false;
}

void AudioTrack::setEffectSettings(const std::optional<UnitConfigurations>& settings) {
    bool wasPlaying = false;
    stopPlayIfPlaying(wasPlaying);
    setObservedValue("effectSettings", effectSettings_, settings);
    // The settings are applied and then read back, so the track keeps what the units made of them
    // rather than what was asked for.
    if (player_ && effectSettings_) {
        player_->configureUnitsFromDictionary(*effectSettings_);
        effectSettings_ = player_->unitConfigurations();
    }
    invalidate();
    restartPlayIf(wasPlaying);
}

void AudioTrack::registerForUndoWithPreviousConfiguration(const UnitConfigurations& previous) {
    CompositionUndoManager* manager = undoManager();
    if (!manager) {
        assertionFailure(__FILE__, __LINE__, "undoManager was nil!");
    } else {
        // The undo entry holds the track weakly and its own copy of the previous settings, so it
        // neither keeps the track alive nor depends on the caller's object.
        std::weak_ptr<CompositionUndoObject> weakSelf = weak_from_this();
        manager->customUndoGroupRegisterUndo(this, "setEffectSettings:", [weakSelf, previous] {
            if (auto self = std::dynamic_pointer_cast<CompositionAudioTrackObject>(weakSelf.lock()))
                self->setEffectSettings(previous);
        });
    }
    // Taken as it stands: the change is the player's own, so it registers nothing more.
    if (player_) effectSettings_ = player_->unitConfigurations();
}

void AudioTrack::setPresetForUnitAtIndex(std::int32_t presetNumber, std::size_t unitIndex) {
    if (!player_) return;
    // Asked before the player is touched, as a refused change must not leave the units with a
    // preset that the model does not know.
    if (refusesChanges("effectSettings")) return;
    // The old value is announced before the player changes and the new one after effectSettings_
    // is read back. Going through setEffectSettings instead would interrupt playback and configure
    // the units a second time.
    willChangeValueForKey("effectSettings");
    player_->setPreset(presetNumber, unitIndex);
    effectSettings_ = player_->unitConfigurations();
    didChangeValueForKey("effectSettings");
}

std::optional<std::vector<AudioUnitPreset>> AudioTrack::presetsOfUnitAtIndex(std::size_t index) const {
    return player_ ? player_->presetsOfUnitAtIndex(index) : std::nullopt;
}

int AudioTrack::indexOfCurrentlySelectedPresetForUnitAtIndex(std::size_t index) const {
    return player_ ? player_->indexOfCurrentlySelectedPresetForUnitAtIndex(index) : -1;
}

// No player, no preset list and an empty list all give the same answer, false.
bool AudioTrack::unitWithIndexHasPresets(std::size_t index) const {
    const auto presets = presetsOfUnitAtIndex(index);
    return presets && !presets->empty();
}

} // namespace vtl
