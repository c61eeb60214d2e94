/*
 * Decides what a clip takes from a drag, reads the dropped bytes and applies them to the clip's
 * object, and carries transition settings to and from the clipboard. The readers share one gate,
 * readDropDictionary, and those for effects and transition settings then test the contents too; a
 * failed test yields nullopt. dropOnClip picks the reader by kind and hands the result to
 * applyEffectToTargets. pasteTransitionSettings tests nothing itself, so it expects a dictionary
 * that readTransitionSettingsPayload has let through. No state is kept between calls.
 */
#include "timeline/ClipDrops.h"

#include "editing/EditTransaction.h"
#include "editing/EffectApplying.h"
#include "model/CompositionBaseObject.h"
#include "objects/CompositionTransition.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

namespace vtl {

std::vector<std::string> acceptedClipDragTypes(bool isAudioTrack) {
    if (isAudioTrack) return {audioEffectDragType};
    return {videoEffectDragType, animationGroupDragType};
}

// A type counts when it is both offered and accepted by the clip, compared by text and not by
// pointer. An audio track offered a video and an audio effect gives AudioEffect, because the video
// type is missing from its accepted list.
std::optional<ClipDropKind> clipDropKind(const std::vector<std::string>& offeredTypes, bool isAudioTrack) {
    const std::vector<std::string> accepted = acceptedClipDragTypes(isAudioTrack);
    const auto usable = [&](const char* type) {
        return std::find(accepted.begin(), accepted.end(), type) != accepted.end() &&
               std::find(offeredTypes.begin(), offeredTypes.end(), type) != offeredTypes.end();
    };
    if (usable(videoEffectDragType)) return ClipDropKind::VideoEffect;
    if (usable(audioEffectDragType)) return ClipDropKind::AudioEffect;
    if (usable(animationGroupDragType)) return ClipDropKind::AnimationGroup;
    return std::nullopt;
}

// The scale must not be zero. At 50 pixels per second, x = 150 gives 3 s; a negative x gives a
// negative time, as nothing is clamped.
double clipDropTime(double x, double pixelsPerSecond) {
    return x / pixelsPerSecond;
}

// At 50 pixels per second this is 0.2 s, at 200 it is 0.05 s.
double clipEffectTolerance(double pixelsPerSecond) {
    return 10 / pixelsPerSecond;
}

namespace {

// Only the binary form, within the size cap, holding a dictionary at the top.
std::optional<PlistDictionary> readDropDictionary(const std::vector<std::uint8_t>& bytes) {
    // sizeof counts the terminating zero of the literal, hence the - 1 below: 8 bytes are
    // compared.
    constexpr char magic[] = "bplist00";
    // The sizes are tested before memcmp, which would otherwise read past the end of a short
    // vector.
    if (bytes.size() > maximumDropPayloadBytes || bytes.size() < sizeof magic - 1 ||
        std::memcmp(bytes.data(), magic, sizeof magic - 1) != 0)
        return std::nullopt;
    Result<PropertyList> read = PropertyList::fromBytes(std::span<const std::uint8_t>(bytes));
    if (!read || !read.value().dictionaryValue()) return std::nullopt;
    // Copies the dictionary out, since the pointer leads into the local result and ends with it.
    return *read.value().dictionaryValue();
}

} // namespace

std::optional<PlistDictionary>
readEffectPayload(const std::vector<std::uint8_t>& bytes,
                  const std::function<bool(const std::string&)>& isKnownEffect) {
    std::optional<PlistDictionary> effect = readDropDictionary(bytes);
    if (!effect) return std::nullopt;
    // The tests run from left to right and each protects the next. An empty isKnownEffect refuses
    // the payload, as calling an empty std::function would throw.
    const PropertyList* name = effect->find("name");
    if (!name || !name->stringValue() || name->stringValue()->empty() || !isKnownEffect ||
        !isKnownEffect(*name->stringValue()))
        return std::nullopt;
    return effect;
}

std::optional<PlistDictionary> readAnimationGroupPayload(const std::vector<std::uint8_t>& bytes) {
    return readDropDictionary(bytes);
}

std::vector<std::uint8_t> transitionSettingsPayload(const PlistDictionary& settings) {
    Result<PlistBytes> bytes = PropertyList(settings).toBytes(PropertyListFormat::Binary);
    // A failed conversion comes out as an empty vector, not as an error. Read back, it is refused
    // for being shorter than the magic.
    return bytes ? std::move(bytes).value() : PlistBytes{};
}

namespace {

// A stored filter value: a finite number, or text of finite numbers with spaces and brackets.
bool isFiniteFilterValue(const PropertyList& value) {
    if (const std::optional<double> number = value.numberValue()) return std::isfinite(*number);
    const std::string* text = value.stringValue();
    if (!text || text->size() > 256) return false;
    // Works on a copy in which brackets and commas become spaces, so that "[0.5, 1]" splits into
    // the words 0.5 and 1.
    std::string numbers = *text;
    std::replace_if(
        numbers.begin(), numbers.end(), [](char c) { return c == '[' || c == ']' || c == ','; }, ' ');
    std::istringstream in(numbers);
    std::string word;
    int count = 0;
    while (in >> word) {
        char* end = nullptr;
        const double parsed = std::strtod(word.c_str(), &end);
        // strtod must use up the whole word: "1.5x" stops at the x and is refused. It also reads
        // "inf" and "nan", which the finite test turns away.
        if (end != word.c_str() + word.size() || !std::isfinite(parsed)) return false;
        ++count;
    }
    // Text without a number, such as "[]", is refused too.
    return count > 0;
}

} // namespace

std::optional<PlistDictionary> readTransitionSettingsPayload(const std::vector<std::uint8_t>& bytes) {
    std::optional<PlistDictionary> settings = readDropDictionary(bytes);
    if (!settings) return std::nullopt;
    const PropertyList* type = settings->find("transitionType");
    const std::optional<std::int64_t> number = type ? type->integerValue() : std::nullopt;
    if (!number || *number < std::int64_t(TransitionType::Dissolve) ||
        *number > std::int64_t(TransitionType::PageCurlWithShadow))
        return std::nullopt;
    for (const char* key : {"filterValues", "helperFilterValues"}) {
        const PropertyList* map = settings->find(key);
        // A missing map is fine; one that is present but no dictionary refuses the whole payload.
        if (!map) continue;
        const PlistDictionary* values = map->dictionaryValue();
        if (!values) return std::nullopt;
        for (const auto& [name, value] : *values)
            if (!isFiniteFilterValue(value)) return std::nullopt;
    }
    return settings;
}

bool dropOnClip(const std::shared_ptr<CompositionBaseObject>& object, ClipDropKind kind,
                const std::vector<std::uint8_t>& payload, double compositionTime, double pixelsPerSecond,
                const std::function<bool(const std::string&)>& isKnownEffect) {
    CompositionObjectsContainer* container = object ? object->compositionObjectsContainer() : nullptr;
    if (!container) return false;
    EffectApplication what;
    if (kind == ClipDropKind::AnimationGroup) {
        std::optional<PlistDictionary> group = readAnimationGroupPayload(payload);
        if (!group) return false;
        // A group is passed without a tolerance; an effect below gets one from the scale.
        what = EffectApplication{EffectApplication::Kind::AnimationGroup, std::move(*group), std::nullopt};
    } else {
        std::optional<PlistDictionary> effect = readEffectPayload(payload, isKnownEffect);
        if (!effect) return false;
        what = EffectApplication{EffectApplication::Kind::Effect, std::move(*effect),
                                 clipEffectTolerance(pixelsPerSecond)};
    }
    const Result<std::size_t> added = applyEffectToTargets(*container, {object}, what, compositionTime);
    // An error and a count of zero both come back as false, so the caller can't tell them apart.
    return added && added.value() > 0;
}

Status pasteTransitionSettings(CompositionTransition& transition, const PlistDictionary& settings) {
    CompositionObjectsContainer* container = transition.compositionObjectsContainer();
    if (!container) return fail("The transition is in no composition.");
    EditTransaction edit(*container, "Paste Transition Settings");
    edit.step([&] {
        transition.configureFromSerializedSettings(settings);
        return Status{};
    });
    return edit.commit();
}

} // namespace vtl
