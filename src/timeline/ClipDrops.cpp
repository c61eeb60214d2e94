#include "timeline/ClipDrops.h"

#include <algorithm>
#include <cstring>

namespace vtl {

std::vector<std::string> acceptedClipDragTypes(bool isAudioTrack) {
    if (isAudioTrack) return {kAudioEffectDragType};
    return {kVideoEffectDragType, kAnimationGroupDragType};
}

std::optional<ClipDropKind> clipDropKind(const std::vector<std::string>& offeredTypes, bool isAudioTrack) {
    const std::vector<std::string> accepted = acceptedClipDragTypes(isAudioTrack);
    const auto usable = [&](const char* type) {
        return std::find(accepted.begin(), accepted.end(), type) != accepted.end() &&
               std::find(offeredTypes.begin(), offeredTypes.end(), type) != offeredTypes.end();
    };
    if (usable(kVideoEffectDragType)) return ClipDropKind::VideoEffect;
    if (usable(kAudioEffectDragType)) return ClipDropKind::AudioEffect;
    if (usable(kAnimationGroupDragType)) return ClipDropKind::AnimationGroup;
    return std::nullopt;
}

double clipDropTime(double x, double pixelsPerSecond) {
    return x / pixelsPerSecond;
}

double clipEffectTolerance(double pixelsPerSecond) {
    return 10 / pixelsPerSecond;
}

namespace {

// Only the binary form, within the size cap, holding a dictionary at the top.
std::optional<PlistDictionary> readDropDictionary(const std::vector<std::uint8_t>& bytes) {
    constexpr char magic[] = "bplist00";
    if (bytes.size() > kMaximumDropPayloadBytes || bytes.size() < sizeof magic - 1 ||
        std::memcmp(bytes.data(), magic, sizeof magic - 1) != 0)
        return std::nullopt;
    Result<PropertyList> read = PropertyList::fromBytes(std::span<const std::uint8_t>(bytes));
    if (!read || !read.value().dictionaryValue()) return std::nullopt;
    return *read.value().dictionaryValue();
}

} // namespace

std::optional<PlistDictionary>
readEffectPayload(const std::vector<std::uint8_t>& bytes,
                  const std::function<bool(const std::string&)>& isKnownEffect) {
    std::optional<PlistDictionary> effect = readDropDictionary(bytes);
    if (!effect) return std::nullopt;
    const PropertyList* name = effect->find("name");
    if (!name || !name->stringValue() || name->stringValue()->empty() || !isKnownEffect ||
        !isKnownEffect(*name->stringValue()))
        return std::nullopt;
    return effect;
}

std::optional<PlistDictionary> readAnimationGroupPayload(const std::vector<std::uint8_t>& bytes) {
    return readDropDictionary(bytes);
}

} // namespace vtl
