// Smaller services of the objects container: names of copies, masks and anchored objects, the
// canvas background and the composition-wide shadow.

#include "model/CompositionBaseObject.h"
#include "model/CompositionDocumentServices.h"
#include "model/CompositionExtractionQueues.h"
#include "model/CompositionObjectsContainer.h"
#include "model/CompositionUndoManager.h"
#include "model/MediaTrackCapability.h"
#include "model/VisualCapability.h"
#include "platform/foundation/Localization.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace vtl {

namespace {

using Container = CompositionObjectsContainer;

// The localized word carries no separator of its own. Both users below put one space in front of
// it, so parsing and building a copy name must keep that same form.
std::string copySuffix() {
    return localizedString("_Copy_Suffix", "Composition");
}

} // namespace

// --- Names of copies. A copy of "Title" is "Title copy", then "Title copy 2", "Title copy 3", …

bool Container::objectWithNameExists(const std::string& name) const {
    // The comparison is exact and case-sensitive, so "title copy" does not block "Title copy".
    for (const auto& object : objects_) {
        if (object->name() == name) return true;
    }
    return false;
}

// Strips the copy ending so that copying a copy does not pile up suffixes. With the suffix "copy",
// "Title copy 12" matches at 5, the rest " 12" is a space and digits, and "Title" comes back.
// "Title copycat" and "Title copy 2b" are returned whole. Only the suffix of the current language
// is recognized.
std::string Container::originalObjectNameOfObjectNamed(const std::string& name) const {
    const std::string suffix = " " + copySuffix();
    // The search takes the first occurrence, and what follows it decides. In "Title copy copy" the
    // text after the first match is " copy", not a number, so the full name counts as the
    // original.
    const std::size_t at = name.find(suffix);
    if (at == std::string::npos) return name;
    const std::size_t after = at + suffix.size();
    if (after == name.size()) return name.substr(0, at);
    // Only " <decimal number>" may follow the suffix.
    if (name[after] != ' ' || after + 1 == name.size()) return name;
    for (std::size_t i = after + 1; i < name.size(); ++i) {
        // The cast is needed because isdigit is undefined for negative values, which bytes of
        // non-ASCII names can be where char is signed.
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return name;
    }
    return name.substr(0, at);
}

// Copying "Title copy 3" first reduces it to "Title", then tries "Title copy", "Title copy 2" and
// so on. The number in the source name is not continued: the first free name wins, so gaps left by
// deleted or renamed objects are filled again.
std::string Container::nameOfCopyForObject(const CompositionBaseObject& object) const {
    const std::string base = originalObjectNameOfObjectNamed(object.name()) + " " + copySuffix();
    if (!objectWithNameExists(base)) return base;
    // The loop has no upper bound but ends, since a finite list of objects can occupy only
    // finitely many candidates. Numbering starts at 2 because the bare suffix stands for the first
    // copy.
    for (unsigned long n = 2;; ++n) {
        std::string candidate = base + " " + std::to_string(n);
        if (!objectWithNameExists(candidate)) return candidate;
    }
}

// --- Masks and anchored objects

namespace {

// The mask rule, with the container's answer to whether an object is anchored to a media track.
template <typename IsAnchored>
bool maskRelationAllowed(const CompositionBaseObject& mask, const CompositionBaseObject& masked,
                         const IsAnchored& isAnchored) {
    if (&mask == &masked) return false;
    const VisualCapability* maskVisual = mask.asVisual();
    const VisualCapability* maskedVisual = masked.asVisual();
    if (!maskVisual || !maskedVisual) return false;
    // A mask must be drawable and allowed as a mask, and must stand alone: no mask of its own, not
    // already masking something, no transition on either side and no anchoring to a track.
    // Together with the checks on the masked object this prevents chains of masks.
    if (!maskVisual->drawsInPreviewView() || !maskVisual->canBeUsedAsMask() || maskVisual->hasMask() ||
        maskVisual->isAMask() || mask.isTransition() || maskVisual->hasFromTransition() ||
        maskVisual->hasToTransition() || isAnchored(mask))
        return false;
    // The masked side is judged more loosely: it may have transitions at its ends and need not be
    // usable as a mask itself. Having a mask already rules it out, so replacing one is not covered
    // by this rule.
    if (!maskedVisual->drawsInPreviewView() || maskedVisual->hasMask() || maskedVisual->isAMask() ||
        masked.isTransition() || isAnchored(masked))
        return false;
    return true;
}

} // namespace

bool Container::canUseObjectAsMaskForObject(const CompositionBaseObject& mask,
                                            const CompositionBaseObject& masked) const {
    // The anchoring test goes through the cached anchor index, so this answer is only as current
    // as the last anchorsChanged().
    return maskRelationAllowed(
        mask, masked, [this](const CompositionBaseObject& object) { return objectIsAnchoredObject(object); });
}

ObjectList Container::objectsUsableAsMaskForObject(const CompositionBaseObject& masked) const {
    // Anchored objects are gathered once up front, so each candidate costs one set lookup. The set
    // is read directly from the tracks and does not depend on the cached index. The raw pointers
    // serve only as identities and are never dereferenced.
    std::unordered_set<const CompositionBaseObject*> anchored;
    for (const auto& object : objects_) {
        const MediaTrackCapability* track = object ? object->asMediaTrack() : nullptr;
        if (!track) continue;
        if (const auto before = track->beforeAnchoredObject()) anchored.insert(before.get());
        if (const auto after = track->afterAnchoredObject()) anchored.insert(after.get());
    }
    const auto isAnchored = [&](const CompositionBaseObject& object) { return anchored.count(&object) != 0; };
    ObjectList usable;
    for (const auto& object : objects_)
        if (object && maskRelationAllowed(*object, masked, isAnchored)) usable.push_back(object);
    return usable;
}

// Sets, replaces or, with a null mask, removes the mask of an object, keeping both directions of
// the link in step: the masked object knows its mask and the mask knows what it masks. The mask
// rule is not applied here; canUseObjectAsMaskForObject() answers that separately.
void Container::establishMaskRelation(const std::shared_ptr<CompositionBaseObject>& mask,
                                      const std::shared_ptr<CompositionBaseObject>& masked) {
    VisualCapability* maskedVisual = masked ? masked->asVisual() : nullptr;
    VisualCapability* maskVisual = mask ? mask->asVisual() : nullptr;
    // A null mask passes, as it means removal, but a mask without visual capability is refused.
    // Returning before the undo registration means a refused call leaves no undo step.
    if (!maskedVisual || (mask && !maskVisual)) return;
    std::shared_ptr<CompositionBaseObject> previous = maskedVisual->maskObject();
    // The previous mask has to be read before it is overwritten. Undoing runs this same method
    // with it, which registers the opposite step in turn. The captured pointers keep both objects
    // alive while the action exists.
    registerUndoAction([this, previous, masked] { establishMaskRelation(previous, masked); });
    // The old mask's back link is cleared before the new one is set. If the same mask is set
    // again, the reverse order would wipe the link just made.
    if (VisualCapability* previousVisual = previous ? previous->asVisual() : nullptr)
        previousVisual->setMaskForObject(nullptr);
    maskedVisual->setMaskObject(mask);
    if (maskVisual) maskVisual->setMaskForObject(masked);
}

std::shared_ptr<CompositionBaseObject>
Container::AnchorIndex::trackOf(const std::unordered_map<const CompositionBaseObject*, Anchor>& anchors,
                                const CompositionBaseObject& object) {
    // The key is a bare address, which a new object may reuse after the anchored one is gone. The
    // entry therefore counts only if its weak reference still locks to this very object.
    const auto found = anchors.find(&object);
    if (found == anchors.end() || found->second.anchored.lock().get() != &object) return nullptr;
    return found->second.track;
}

// Builds the index on first use and keeps it until anchorsChanged(), turning a scan over all
// tracks into a map lookup. If two tracks name the same object on the same side, the later one in
// the container's order wins.
const Container::AnchorIndex& Container::anchorIndex() const {
    if (anchorIndex_) return *anchorIndex_;
    anchorIndex_ = std::make_unique<AnchorIndex>();
    for (const auto& candidate : objects_) {
        const MediaTrackCapability* track = candidate ? candidate->asMediaTrack() : nullptr;
        if (!track) continue;
        if (const auto before = track->beforeAnchoredObject())
            anchorIndex_->before[before.get()] = AnchorIndex::Anchor{before, candidate};
        if (const auto after = track->afterAnchoredObject())
            anchorIndex_->after[after.get()] = AnchorIndex::Anchor{after, candidate};
    }
    return *anchorIndex_;
}

// Must be called after any change to the tracks' anchored objects or to the tracks in the
// container, otherwise lookups keep answering from the old index. Dropping it is cheap, as the
// rebuild waits for the next lookup.
void Container::anchorsChanged() {
    anchorIndex_.reset();
}

std::shared_ptr<CompositionBaseObject>
Container::objectTrackIsAnchoredToBefore(const CompositionBaseObject& object) const {
    return AnchorIndex::trackOf(anchorIndex().before, object);
}

std::shared_ptr<CompositionBaseObject>
Container::objectTrackIsAnchoredToAfter(const CompositionBaseObject& object) const {
    return AnchorIndex::trackOf(anchorIndex().after, object);
}

bool Container::objectIsAnchoredObject(const CompositionBaseObject& object) const {
    return objectTrackIsAnchoredToBefore(object) || objectTrackIsAnchoredToAfter(object);
}

// --- Project visualizations

namespace {

// Gives the project its own copy of a preset, made once and then shared by later requests. Null,
// an existing project copy and a visualization marked vistrelOwn come back unchanged and are not
// added to the list.
std::shared_ptr<BaseVisualization> projectVisualizationIn(VisualizationList& list,
                                                          const std::shared_ptr<BaseVisualization>& preset) {
    if (!preset || preset->isProjectCopy || preset->vistrelOwn) return preset;
    for (const auto& copy : list) {
        // The preset's uid is the link between the two: a copy is found again only if its
        // originalVisualizationUID holds that value.
        if (copy->originalVisualizationUID == preset->uid) return copy;
    }
    auto copy = preset->projectCopy();
    list.push_back(copy);
    return copy;
}

} // namespace

std::shared_ptr<BaseVisualization>
Container::projectTextVisualizationForVisualization(const std::shared_ptr<BaseVisualization>& preset) {
    return projectVisualizationIn(projectTextVisualizations_, preset);
}

std::shared_ptr<BaseVisualization>
Container::projectMouseVisualizationForVisualization(const std::shared_ptr<BaseVisualization>& preset) {
    return projectVisualizationIn(projectMouseVisualizations_, preset);
}

std::shared_ptr<BaseVisualization>
Container::visualizationWithOriginalVisualizationUID(const std::string& uid, const VisualizationList& list) {
    std::shared_ptr<BaseVisualization> found;
    for (const auto& entry : list) {
        if (entry->originalVisualizationUID != uid) continue;
        // A second match makes the answer ambiguous, so the result is null, just as for no match.
        // Callers cannot tell the two cases apart.
        if (found) return nullptr;
        found = entry;
    }
    return found;
}

// Drops project copies that are no longer needed and sorts the rest by name. Usage has to be
// collected from all objects first, by pointer for copies in direct use and by uid for presets
// whose copy should stay.
void Container::recacheVisualizations() {
    std::set<const BaseVisualization*> textInUse, mouseInUse;
    std::set<std::string> textUids, mouseUids;
    for (const auto& object : objects_) {
        const VisualCapability* visual = object->asVisual();
        if (!visual) continue;
        if (auto text = visual->textVisualization(); text && !text->anonymous()) {
            textInUse.insert(text.get());
            textUids.insert(text->uid);
        }
        if (auto mouse = visual->mouseVisualization()) {
            mouseInUse.insert(mouse.get());
            mouseUids.insert(mouse->uid);
        }
    }
    // A copy counts as used when an object uses it or the preset it was copied from.
    std::erase_if(projectTextVisualizations_, [&](const auto& copy) {
        const bool used = textInUse.count(copy.get()) ||
                          (copy->originalVisualizationUID && textUids.count(*copy->originalVisualizationUID));
        // Anonymous text copies stay even when unused, which is why the loop above need not record
        // them. The mouse list has no such exception.
        return !copy->anonymous() && !used;
    });
    std::erase_if(projectMouseVisualizations_, [&](const auto& copy) {
        return !mouseInUse.count(copy.get()) &&
               !(copy->originalVisualizationUID && mouseUids.count(*copy->originalVisualizationUID));
    });
    auto byName = [](const auto& a, const auto& b) { return a->name() < b->name(); };
    // The stable sort keeps copies with equal names in their existing order, so repeated calls do
    // not shuffle them.
    std::stable_sort(projectTextVisualizations_.begin(), projectTextVisualizations_.end(), byName);
    std::stable_sort(projectMouseVisualizations_.begin(), projectMouseVisualizations_.end(), byName);
}

// --- Appearance

BackgroundKind backgroundKindFromNumber(int32_t number) {
    // Any number that matches neither gradient becomes None, so an unknown value never turns into
    // an invalid enum value.
    if (number == static_cast<int32_t>(BackgroundKind::LinearGradient)) return BackgroundKind::LinearGradient;
    if (number == static_cast<int32_t>(BackgroundKind::RadialGradient)) return BackgroundKind::RadialGradient;
    return BackgroundKind::None;
}

void Container::setBackgroundColor1(const RGBAColor& color) {
    setObservedValue("backgroundColor1", backgroundColor1_, color);
    recacheBackground();
}

void Container::setBackgroundColor2(const RGBAColor& color) {
    setObservedValue("backgroundColor2", backgroundColor2_, color);
    recacheBackground();
}

void Container::setBackgroundKind(BackgroundKind kind) {
    // Setting the same kind again leaves the value and the background generation untouched.
    if (kind == backgroundKind_) return;
    setObservedValue("backgroundKind", backgroundKind_, kind);
    recacheBackground();
}

void Container::setBackgroundReflects(bool reflects) {
    setObservedValue("backgroundReflects", backgroundReflects_, reflects);
}

// A canvas smaller than one point keeps the previous background.
void Container::recacheBackground() {
    // Nothing is drawn here; only the generation counter moves on. A canvas of 0.5 by 300 returns
    // early, since either side below 1 is enough.
    if (canvasSize_.width < 1.0 || canvasSize_.height < 1.0) return;
    ++backgroundGeneration_;
}

// --- Global shadow

void Container::createGlobalShadow() {
    // These defaults are assigned directly, without setObservedValue() and without invalidating
    // any object, unlike the setters below.
    globalShadowColor_ = RGBAColor{0, 0, 0, 1, false};
    globalShadowAngle_ = 135;
    globalShadowOpacity_ = 0.7f;
    globalShadowDistance_ = 5;
    globalShadowRadius_ = 5;
}

// Like the other shadow setters, it stores the value first and then invalidates, so that objects
// redrawn afterwards see the new shadow.
void Container::setGlobalShadowColor(const RGBAColor& color) {
    setObservedValue("globalShadowColor", globalShadowColor_, color);
    invalidateAllObjectsWithGlobalShadow();
}

void Container::setGlobalShadowAngle(float value) {
    setObservedValue("globalShadowAngle", globalShadowAngle_, value);
    invalidateAllObjectsWithGlobalShadow();
}

void Container::setGlobalShadowOpacity(float value) {
    setObservedValue("globalShadowOpacity", globalShadowOpacity_, value);
    invalidateAllObjectsWithGlobalShadow();
}

void Container::setGlobalShadowDistance(float value) {
    setObservedValue("globalShadowDistance", globalShadowDistance_, value);
    invalidateAllObjectsWithGlobalShadow();
}

void Container::setGlobalShadowRadius(float value) {
    setObservedValue("globalShadowRadius", globalShadowRadius_, value);
    invalidateAllObjectsWithGlobalShadow();
}

// Objects that do not use the global shadow keep their cached image, which spares redrawing them.
// For the others the cached image is dropped before the object itself is invalidated.
void Container::invalidateAllObjectsWithGlobalShadow() {
    for (const auto& object : objects_) {
        VisualCapability* visual = object->asVisual();
        if (!visual || !visual->usesGlobalShadow()) continue;
        visual->invalidateCachedImage();
        object->invalidate();
    }
}

// --- Extraction queues

void Container::waveformExtractionDone(const std::shared_ptr<CompositionBaseObject>& track) {
    // With a track, observers are told that both its waveform and part of its thumbnails are
    // ready. A null track has nothing to announce and only makes the document, if there is one,
    // prepare its progress display.
    if (track) {
        NotificationCenter::defaultCenter().post(waveformGeneratedNotification, this,
                                                 {{extractedTrackKey, track}});
        NotificationCenter::defaultCenter().post(thumbnailsPartiallyGeneratedNotification, this,
                                                 {{extractedTrackKey, track}});
    } else if (document_) {
        document_->prepareToShowAudioExtractionProgress();
    }
    // The shared queue is informed in every case, also for a null track or without a document.
    CompositionExtractionQueues::shared().waveformExtractionDone(track);
}

// Works like the waveform case but posts no notification; the queue receives the track even when
// it is null.
void Container::thumbnailGenerationDone(const std::shared_ptr<CompositionBaseObject>& track) {
    if (!track && document_) document_->prepareToShowAudioExtractionProgress();
    CompositionExtractionQueues::shared().thumbnailGenerationDone(track);
}

// Without a document the progress value is simply dropped.
void Container::takeAudioExtractionProgress(double progress) {
    if (document_) document_->showAudioExtractionProgress(progress);
}

void Container::takeVideoExtractionProgress(double progress) {
    if (document_) document_->showAudioExtractionProgress(progress);
}

} // namespace vtl
