// Keyed-archive form of the keyframe states and the timeline object base. Decoding writes the
// fields directly, so reading an archive registers no undo and posts nothing.

#include "model/CompositionModelArchiving.h"

#include "model/BaseVisualization.h"
#include "model/CompositionBaseObject.h"
#include "model/CompositionChapterMark.h"
#include "model/CompositionEventTriggeredState.h"
#include "model/CompositionMovieTrackState.h"
#include "model/CompositionObjectsContainer.h"
#include "model/CompositionObjectsContainerTrack.h"
#include "model/CompositionShapeState.h"
#include "model/CompositionTextState.h"
#include "model/CompositionTrackState.h"
#include "model/CompositionTrackTriggeredState.h"
#include "model/DocumentMediaManager.h"
#include "model/TransitionCapability.h"
#include "model/VistrelLanguage.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <algorithm>
#include <utility>

namespace vtl {

namespace {

// Just two colour spaces are written, chosen by the deviceRGB flag; decodeModelColor() turns them
// back into that flag.
ArchivedColor archivedColor(const RGBAColor& color) {
    return ArchivedColor{color.red, color.green, color.blue, color.alpha,
                         color.deviceRGB ? ArchivedColor::deviceRgb : ArchivedColor::calibratedRgb};
}

std::optional<RGBAColor> decodeModelColor(KeyedUnarchiver& coder, std::string_view key) {
    std::optional<ArchivedColor> color = coder.decodeColorForKey(key);
    if (!color) return std::nullopt;
    // Any space other than calibrated RGB is read as device RGB, so a third kind in an archive
    // still gives a usable colour.
    return RGBAColor{color->red, color->green, color->blue, color->alpha,
                     color->colorSpace != ArchivedColor::calibratedRgb};
}

// No colour writes no key at all. That is how "none" differs from a colour that happens to be
// black or fully transparent.
void encodeModelColor(KeyedArchiver& coder, std::string_view key, const std::optional<RGBAColor>& color) {
    if (color) coder.encodeColor(key, archivedColor(*color));
}

// A float fits into a double exactly, so the cast back in decodeOptionalFloat() restores the same
// number.
std::optional<double> widened(const std::optional<float>& value) {
    return value ? std::optional<double>(*value) : std::nullopt;
}

// An optional float group: the number, else the absence flag, else the older bare float.
std::optional<float> decodeOptionalFloat(KeyedUnarchiver& coder, std::string_view numberKey,
                                         std::string_view absentKey, std::string_view olderKey) {
    // Three outcomes have to stay apart: a number was written, its absence was written, or the
    // archive has neither key. The last one alone leads to the older key.
    KeyedUnarchiver::OptionalNumber number = coder.decodeOptionalNumber(numberKey, absentKey);
    switch (number.state) {
    case KeyedUnarchiver::OptionalNumberState::Present:
        return static_cast<float>(number.value);
    case KeyedUnarchiver::OptionalNumberState::Absent:
        return std::nullopt;
    case KeyedUnarchiver::OptionalNumberState::Missing:
        break;
    }
    // Reached when neither newer key is there. The result is then a set value, not an empty
    // optional.
    return coder.decodeFloatForKey(olderKey);
}

// An optional boolean: the number key, else the older boolean key (NO when missing too).
bool decodeNumberOrOlderBool(KeyedUnarchiver& coder, std::string_view numberKey, std::string_view olderKey) {
    // A key that is present but does not hold a number falls through to the older key as well.
    if (coder.containsValueForKey(numberKey)) {
        if (std::optional<double> number = coder.decodeNumberForKey(numberKey)) return *number != 0;
    }
    return coder.decodeBoolForKey(olderKey);
}

// Converts by way of a property list. If the result is not a dictionary, an empty one is returned,
// so callers need no error path.
PlistDictionary toPlistDictionary(const ArchivedDictionary& dictionary) {
    PropertyList value = ArchivedValue(dictionary).toPropertyList();
    // Points into value, so value has to live until the dictionary has been copied into the return
    // value.
    const PlistDictionary* converted = value.dictionaryValue();
    return converted ? *converted : PlistDictionary();
}

// For classes whose makeModelObject takes an argument; null is passed because the fields are
// filled in later by initWithCoder().
template <typename T> ArchiveClassRegistry::Factory factoryOf() {
    return [] { return std::static_pointer_cast<Archivable>(makeModelObject<T>(nullptr)); };
}

} // namespace

// --- CompositionBaseState

void CompositionBaseState::encodeWithCoder(KeyedArchiver& coder) const {
    // Derived states call this first and then add their own keys to the same coder, so a key name
    // must be unique along the whole inheritance chain.
    coder.encodeDouble("time", time_);
    coder.encodeObject("object", object_);
    ArchivedArray effects;
    // Effects are written as an array because their order has to survive; the effect values below
    // are looked up by name and go into a dictionary.
    for (const EffectEntry& entry : effects_)
        effects.push_back(ArchivedValue::fromPropertyList(PropertyList(entry)));
    coder.encodeObject("key_effects", ArchivedValue(std::move(effects)));
    coder.encodeObject("key_effectValues", ArchivedValue::fromPropertyList(PropertyList(effectValues_)));
    coder.encodeBool("isDisabled", isDisabled_);
}

void CompositionBaseState::initWithCoder(KeyedUnarchiver& coder) {
    // A plain pointer that keeps nothing alive. CompositionBaseObject::initWithCoder() later
    // points its keyframes back at itself, whatever was read here.
    object_ = coder.decodeObjectOfClass<CompositionBaseObject>("object").get();
    time_ = coder.decodeDoubleForKey("time");
    isDisabled_ = coder.decodeBoolForKey("isDisabled");
    // Cleared before the key is looked up, so an archive without effects leaves an empty list and
    // not the previous one. Items that are not dictionaries are skipped.
    effects_.clear();
    if (std::optional<ArchivedArray> effects = coder.decodeArrayForKey("key_effects")) {
        for (const ArchivedValue& item : *effects) {
            if (const ArchivedDictionary* entry = item.dictionaryValue())
                effects_.push_back(toPlistDictionary(*entry));
        }
    }
    effectValues_.clear();
    if (std::optional<ArchivedDictionary> values = coder.decodeDictionaryForKey("key_effectValues")) {
        // Each effect name maps to a dictionary of its own values; a name with anything else under
        // it is dropped.
        for (const auto& [name, value] : *values) {
            if (const ArchivedDictionary* perEffect = value.dictionaryValue()) {
                effectValues_.set(name, PropertyList(toPlistDictionary(*perEffect)));
            }
        }
    }
}

// --- CompositionRectangularState

void CompositionRectangularState::encodeWithCoder(KeyedArchiver& coder) const {
    CompositionBaseState::encodeWithCoder(coder);
    coder.encodeInt32("key_animationTimingFuction", static_cast<int32_t>(timingKind_));
    // Exactly one of the two keys is written, so a state without a rectangle of its own can be
    // told from an archive that has neither key.
    if (rectValue_) {
        coder.encodeString("key_rectObject", stringFromRect(*rectValue_));
    } else {
        coder.encodeBool("key_no_rect", true);
    }
    // Written in both cases. initWithCoder() falls back on it when there is neither a rectangle
    // string nor a set key_no_rect.
    coder.encodeRect("rect", rect());
    // The number and its absence go under two keys, so an opacity of 0 is not mistaken for no
    // opacity. The same holds for the three pairs below.
    coder.encodeOptionalNumber("key_opacityObject", "key_no_opacity", widened(opacityNumber_));
    coder.encodeOptionalNumber("rotationObject", "key_no_rotation", widened(rotationNumber_));
    coder.encodeOptionalNumber("key_frameThicknessObject", "key_no_frame", widened(frameThicknessNumber_));
    coder.encodeOptionalNumber("key_cornerRadiusNumber", "key_no_CornerRadius", widened(cornerRadiusNumber_));
    coder.encodeDouble("key_xScalingFactor", xScalingFactor_);
    coder.encodeDouble("key_yScalingFactor", yScalingFactor_);
    // The plain frame-thickness field is never set; older readers expect the key.
    coder.encodeFloat("key_frameThickness", 0.0f);
    encodeModelColor(coder, "key_frameColor", frameColor_);
    encodeModelColor(coder, "key_shadowColor", shadowColor_);
    coder.encodeFloat("key_shadowOpacity", shadowOpacity_);
    coder.encodeFloat("key_shadowRadius", shadowRadius_);
    coder.encodeFloat("key_shadowAngle", shadowAngle_);
    coder.encodeFloat("key_shadowDistance", shadowDistance_);
    coder.encodeBool("key_drawsFrame", drawsFrame_);
    coder.encodeBool("key_drawsShadow", drawsShadow_);
    coder.encodeBool("key_drawsBackground", drawsBackground_);
    encodeModelColor(coder, "backgroundColor", backgroundColor_);
}

void CompositionRectangularState::initWithCoder(KeyedUnarchiver& coder) {
    // The base part is read first, as it was written; the fields below belong to this class.
    CompositionBaseState::initWithCoder(coder);
    xScalingFactor_ = coder.decodeDoubleForKey("key_xScalingFactor");
    yScalingFactor_ = coder.decodeDoubleForKey("key_yScalingFactor");

    rectValue_.reset();
    // A rectangle without width or height counts as none: 100 by 40 is stored, while 100 by 0 and
    // 0 by 40 leave rectValue_ empty.
    auto storeRect = [this](const Rect& r) {
        if (r.size.width != 0 && r.size.height != 0) rectValue_ = r;
    };
    // Tried in order: the string, then the absence flag, then the older plain rectangle. A string
    // that is there settles the matter even when storeRect() refuses its value; "rect" is not
    // tried after it.
    if (std::optional<std::string> text = coder.decodeStringForKey("key_rectObject")) {
        storeRect(rectFromString(*text));
    } else if (!coder.decodeBoolForKey("key_no_rect")) {
        storeRect(coder.decodeRectForKey("rect"));
    }
    // The last argument is the older key, used when an archive has neither of the first two.
    opacityNumber_ = decodeOptionalFloat(coder, "key_opacityObject", "key_no_opacity", "opacity");
    rotationNumber_ = decodeOptionalFloat(coder, "rotationObject", "key_no_rotation", "rotation");
    frameThicknessNumber_ =
        decodeOptionalFloat(coder, "key_frameThicknessObject", "key_no_frame", "key_frameThickness");
    cornerRadiusNumber_ =
        decodeOptionalFloat(coder, "key_cornerRadiusNumber", "key_no_CornerRadius", "key_cornerRadius");

    frameColor_ = decodeModelColor(coder, "key_frameColor");
    shadowColor_ = decodeModelColor(coder, "key_shadowColor");
    shadowOpacity_ = coder.decodeFloatForKey("key_shadowOpacity");
    shadowRadius_ = coder.decodeFloatForKey("key_shadowRadius");
    shadowAngle_ = coder.decodeFloatForKey("key_shadowAngle");
    shadowDistance_ = coder.decodeFloatForKey("key_shadowDistance");
    drawsFrame_ = coder.decodeBoolForKey("key_drawsFrame");
    drawsShadow_ = coder.decodeBoolForKey("key_drawsShadow");
    drawsBackground_ = coder.decodeBoolForKey("key_drawsBackground");
    backgroundColor_ = decodeModelColor(coder, "backgroundColor");
    timingKind_ = static_cast<AnimationTimingKind>(coder.decodeInt32ForKey("key_animationTimingFuction"));
    // A factor read as 0 becomes 1.0, so a decoded state does not start with a zero factor.
    if (xScalingFactor_ == 0) xScalingFactor_ = 1.0;
    if (yScalingFactor_ == 0) yScalingFactor_ = 1.0;
}

// --- CompositionShapeState

void CompositionShapeState::encodeWithCoder(KeyedArchiver& coder) const {
    CompositionRectangularState::encodeWithCoder(coder);
    encodeModelColor(coder, "fillColor", color_);
    // Written in 64 bits because the field is an unsigned 32-bit number whose upper half would not
    // fit into a signed 32-bit one.
    coder.encodeInt64("key_numberOfCorners", numberOfCorners_);
    coder.encodeBool("key_isStar", isStar_);
    coder.encodeBool("key_isBubble", isBubble_);
    coder.encodeBool("key_isFilled", isFilled_);
    coder.encodeDouble("key_rayInset", rayInset_);
    coder.encodeDouble("key_dashPhaseFactor", dashPhaseFactor_);
    coder.encodeDouble("key_dentPhaseFactor", dentPhaseFactor_);
}

void CompositionShapeState::initWithCoder(KeyedUnarchiver& coder) {
    CompositionRectangularState::initWithCoder(coder);
    color_ = decodeModelColor(coder, "fillColor");
    const int64_t corners = coder.decodeInt64ForKey("key_numberOfCorners");
    // Values outside the unsigned 32-bit range become 0 and do not wrap: 5 stays 5, while -1 and
    // 4294967296 both give 0.
    numberOfCorners_ = corners < 0 || corners > UINT32_MAX ? 0 : static_cast<uint32_t>(corners);
    // Stored as read: an archive may hold both flags.
    isStar_ = coder.decodeBoolForKey("key_isStar");
    isBubble_ = coder.decodeBoolForKey("key_isBubble");
    isFilled_ = coder.decodeBoolForKey("key_isFilled");
    rayInset_ = coder.decodeDoubleForKey("key_rayInset");
    dashPhaseFactor_ = coder.decodeDoubleForKey("key_dashPhaseFactor");
    dentPhaseFactor_ = coder.decodeDoubleForKey("key_dentPhaseFactor");
}

// --- CompositionTrackState

void CompositionTrackState::encodeWithCoder(KeyedArchiver& coder) const {
    CompositionRectangularState::encodeWithCoder(coder);
    coder.encodeDouble("key_playbackSpeed", playbackSpeed_);
    // Written only when the state has a value of its own; an unset one leaves the key out.
    if (visualizesMouseCursorNumber_) {
        coder.encodeObject("key_visualizesMouseCursorNumber", ArchivedValue(*visualizesMouseCursorNumber_));
    }
    coder.encodeInt32("key_mouseCursorKind", static_cast<int32_t>(mouseCursorKind_));
    coder.encodeBool("key_visualizesModifiers", visualizesModifers_);
    if (visualizesMouseEventsNumber_) {
        coder.encodeObject("key_visualizesMouseEventsNumber", ArchivedValue(*visualizesMouseEventsNumber_));
    }
    coder.encodeBool("key_playsSoundForMouseClicks", playsSoundForMouseClicks_);
}

void CompositionTrackState::initWithCoder(KeyedUnarchiver& coder) {
    CompositionRectangularState::initWithCoder(coder);
    playbackSpeed_ = coder.decodeDoubleForKey("key_playbackSpeed");
    // A speed read as 0 is taken as normal speed.
    if (playbackSpeed_ == 0) playbackSpeed_ = 1.0;
    // Whatever the archive holds, the optional is set after this: the helper returns a plain
    // boolean, from the number or from the older key. The mouse events below work the same way.
    visualizesMouseCursorNumber_ =
        decodeNumberOrOlderBool(coder, "key_visualizesMouseCursorNumber", "key_visualizesMouseCursor");
    mouseCursorKind_ = mouseCursorKindFromNumber(coder.decodeInt32ForKey("key_mouseCursorKind"));
    visualizesModifers_ = coder.decodeBoolForKey("key_visualizesModifiers");
    visualizesMouseEventsNumber_ =
        decodeNumberOrOlderBool(coder, "key_visualizesMouseEventsNumber", "key_visualizesMouseEvents");
    playsSoundForMouseClicks_ = coder.decodeBoolForKey("key_playsSoundForMouseClicks");
}

// --- CompositionBaseObject

void CompositionBaseObject::encodeWithCoder(KeyedArchiver& coder) const {
    // The other mode leaves out the container, the container track, the dependent tracks and the
    // owning track. These lead to the rest of the composition, which would otherwise be archived
    // along with a single object.
    const bool full = serializationMode_ == SerializationMode::Full;
    if (full) coder.encodeObject("compositionObjectsContainer", compositionObjectsContainer());
    coder.encodeString("name", name_);
    coder.encodeDouble("startTime", startTime_);
    coder.encodeDouble("endTime", endTime_);
    if (full) coder.encodeObject("key_containerTrack", ArchivedValue(containerTrack_));
    coder.encodeObject("noneAnimationState", ArchivedValue(noneAnimationState_));
    // The keyframes are written in both modes, as are the triggered states below: they belong to
    // the object itself.
    coder.encodeArray("states", states());
    ArchivedArray panes;
    for (const std::string& pane : propertyNames_)
        panes.emplace_back(pane);
    coder.encodeObject("propertyNames", ArchivedValue(std::move(panes)));
    if (full) {
        // Links to other timeline objects, hence part of the full form alone. Decoding an archive
        // without them gives an object with no dependents and no owning track.
        coder.encodeArray("dependentTracks", dependentTracks_);
        coder.encodeObject("owningTrack", ArchivedValue(owningTrack()));
    }
    coder.encodeBool("key_animationEnabled", animationEnabled_);
    coder.encodeString("key_uniqueID", uniqueID_);
    coder.encodeObject("key_languageScript", ArchivedValue(language_));
    coder.encodeInt32("key_animationStatesStretchMode", static_cast<int32_t>(stretchMode_));
    // An empty list writes no key, whereas "states" above is written even when empty.
    if (!triggeredStates_.empty()) coder.encodeArray("key_triggeredStates", triggeredStates_);
    // Tests whether there is metadata, not whether it has content: an empty dictionary is still
    // written and stays distinct from none.
    if (metaData_)
        coder.encodeObject("key_metaData", ArchivedValue::fromPropertyList(PropertyList(*metaData_)));
}

void CompositionBaseObject::initWithCoder(KeyedUnarchiver& coder) {
    // Read first: whether it is there decides whether a new object's defaults are needed, which
    // then come as they would have at construction, before any other key is read.
    std::shared_ptr<CompositionBaseState> none =
        coder.decodeObjectOfClass<CompositionBaseState>("noneAnimationState");
    // The exchange comes first in the condition, so the flag is cleared by the first decoding
    // whether or not defaults are needed, and they are applied at most once. An archive with both
    // the state and the name skips them; one lacking either gets them, and the keys read below
    // then overwrite what they cover.
    if (std::exchange(defaultsAwaitArchive_, false) && (!none || !coder.containsValueForKey("name"))) {
        // The state has to exist before the defaults are applied. If the archive did hold one, it
        // replaces this one further down.
        noneAnimationState_ = createNewStateForTime(0);
        applyNewObjectDefaults();
    }
    setObjectsContainer(
        coder.decodeObjectOfClass<CompositionObjectsContainer>("compositionObjectsContainer").get());
    // A missing name leaves the present one, which may come from the defaults above.
    if (std::optional<std::string> name = coder.decodeStringForKey("name")) name_ = std::move(*name);
    startTime_ = coder.decodeDoubleForKey("startTime");
    endTime_ = coder.decodeDoubleForKey("endTime");
    // The track's clip set is filled by the track itself when it is decoded.
    containerTrack_ = coder.decodeObjectOfClass<CompositionObjectsContainerTrack>("key_containerTrack");
    // Both fields start out naming the same track.
    rememberedTrack_ = containerTrack_;
    // The keyframes belong to this object whatever their back-references say, so none is left
    // pointing at an object that a damaged archive made and nobody keeps. One that a damaged
    // archive lists in two objects stays with the first; the second takes a copy. (Every object
    // the back-references name is alive until decoding ends.)
    auto claimState = [this](std::shared_ptr<CompositionBaseState> state) {
        const CompositionBaseObject* owner = state->baseObject();
        // A state that names no owner, or this object, is adopted as it is. So is one that names
        // another object which does not list it. Only when the other object does list it is a copy
        // made, so that adopting it here does not take it away from there.
        if (owner && owner != this && owner->listsState(*state)) state = state->copy();
        state->adoptBaseObject(this);
        return state;
    };
    // Without an archived state the one already in place stays, so this is not reset to null.
    if (none) noneAnimationState_ = claimState(std::move(none));
    // A timeline object is never a triggered state; refusing it keeps a damaged archive from
    // making an object own itself.
    TriggeredStateList triggered;
    // The same rule as in claimState(): a state that another object lists is copied, any other is
    // taken over.
    for (auto& state : coder.decodeDistinctObjects<CompositionBaseTriggeredState>("key_triggeredStates")) {
        const CompositionBaseObject* owner = state->object();
        if (owner && owner != this && owner->listsTriggeredState(*state)) state = state->copy();
        state->setObject(this);
        triggered.push_back(std::move(state));
    }
    // Collected first and handed over together with the triggered states in one call, so the
    // object is not left with new keyframes beside old triggered states.
    StateList decodedStates;
    for (auto& state : coder.decodeDistinctObjects<CompositionBaseState>("states"))
        decodedStates.push_back(claimState(std::move(state)));
    setStatesTriggeredStates(std::move(decodedStates), std::move(triggered));
    std::vector<std::string> panes;
    if (std::optional<ArchivedArray> items = coder.decodeArrayForKey("propertyNames")) {
        for (const ArchivedValue& item : *items) {
            // Entries that are not strings are skipped, and the rest keep their order.
            if (const std::string* pane = item.stringValue()) panes.push_back(*pane);
        }
    }
    setPropertyNames(panes);
    // One level of dependency: a dependent with dependents of its own (or this object itself) is
    // dropped, which also keeps a damaged archive from forming an ownership cycle.
    dependentTracks_.clear();
    for (auto& dependent : coder.decodeDistinctObjects<CompositionBaseObject>("dependentTracks")) {
        // The order of decoding matters to this test: it sees the dependents that the other object
        // has at this moment.
        if (dependent.get() != this && !dependent->hasDependentTracks())
            dependentTracks_.push_back(std::move(dependent));
    }
    owningTrack_ = coder.decodeObjectOfClass<CompositionBaseObject>("owningTrack");
    animationEnabled_ = coder.decodeBoolForKey("key_animationEnabled");
    std::optional<std::string> identifier = coder.decodeStringForKey("key_uniqueID");
    // An empty identifier is treated like a missing one: either way the object gets a fresh unique
    // one, so later look-ups do not meet an empty string.
    uniqueID_ = identifier && !identifier->empty() ? *identifier : makeGloballyUniqueString();
    language_ = coder.decodeObjectOfClass<VistrelLanguage>("key_languageScript");
    // An object without a language counts as belonging to all languages, so language_ is not left
    // null by an older archive.
    if (!language_) language_ = VistrelLanguage::languageWithLanguageScript(VistrelLanguage::allLanguages);
    // Older archives kept their keyframes in place.
    stretchMode_ = stretchModeFromNumber(coder.decodeInt32ForKey("key_animationStatesStretchMode"));
    // Reset first, so an archive without the key gives no metadata and not an empty dictionary,
    // matching what encodeWithCoder() leaves out.
    metaData_.reset();
    if (std::optional<ArchivedDictionary> metaData = coder.decodeDictionaryForKey("key_metaData")) {
        metaData_ = toPlistDictionary(*metaData);
    }
    // Has to come after the states have been set, as the names are to be gathered from the decoded
    // ones.
    recacheNamesOfAllUsedEffects();
    // The reduced mode does not outlast decoding; whoever wants it for the next archive has to set
    // it again.
    serializationMode_ = SerializationMode::Full;
}

// --- CompositionObjectsContainer

void CompositionObjectsContainer::encodeWithCoder(KeyedArchiver& coder) const {
    // The keys can be written in any order because reading goes by name. initWithCoder() picks its
    // own order, with the tracks before the objects.
    coder.encodeArray("objects", objects_);
    coder.encodeSize("canvasSize", canvasSize_);
    coder.encodeArray("key_projectMouseVisualizations", projectMouseVisualizations_);
    coder.encodeArray("key_projectTextVisualizations", projectTextVisualizations_);
    coder.encodeArray("key_containerTracks", tracks_);
    encodeModelColor(coder, "key_backgroundColor1", backgroundColor1_);
    encodeModelColor(coder, "key_backgroundColor2", backgroundColor2_);
    coder.encodeInt32("key_backgroundKind", static_cast<int32_t>(backgroundKind_));
    coder.encodeFloat("key_audioExtentScaling", audioExtentScale_);
    // The marks form a set; they are written by time (then name) so equal sets give equal archives.
    auto marks = chapterMarks_;
    // Sorts a copy, so the container's own list keeps its order. Marks at 5 named "B", at 2 named
    // "Z" and at 5 named "A" are written as 2 "Z", 5 "A", 5 "B". The time is compared by its own
    // operators and the name decides between equal times.
    std::stable_sort(marks.begin(), marks.end(), [](const auto& a, const auto& b) {
        return a->time() != b->time() ? a->time() < b->time() : a->name() < b->name();
    });
    coder.encodeArray("key_chapterMarks", marks);
    coder.encodeObject("key_metaData", ArchivedValue::fromPropertyList(PropertyList(metaData_)));
    // Together with the four numbers below this forms one group; the reader takes the numbers only
    // if the colour is present.
    encodeModelColor(coder, "key_shadowColor", globalShadowColor_);
    coder.encodeFloat("key_shadowAngle", globalShadowAngle_);
    coder.encodeFloat("key_shadowDistance", globalShadowDistance_);
    coder.encodeFloat("key_shadowRadius", globalShadowRadius_);
    coder.encodeFloat("key_shadowOpacity", globalShadowOpacity_);
}

void CompositionObjectsContainer::initWithCoder(KeyedUnarchiver& coder) {
    // A decoded container follows only the time changes; its caches wait for the document.
    if (observers_.size() > 1) observers_.pop_back();
    projectMouseVisualizations_ =
        coder.decodeDistinctObjects<BaseVisualization>("key_projectMouseVisualizations");
    projectTextVisualizations_ =
        coder.decodeDistinctObjects<BaseVisualization>("key_projectTextVisualizations");
    tracks_ = coder.decodeDistinctObjects<CompositionObjectsContainerTrack>("key_containerTracks");
    // Each track is tied to this container before the objects are read, whatever container it was
    // tied to before.
    for (const auto& track : tracks_)
        track->setObjectsContainer(this);
    // Assigned to the member at once, because the repair below is given the complete list to look
    // for the linked objects in.
    objects_ = coder.decodeDistinctObjects<CompositionBaseObject>("objects");
    // A transition whose links a damaged archive broke leaves the composition (it logs why).
    ObjectList kept;
    for (const auto& object : objects_) {
        TransitionCapability* transition = object->asTransition();
        // Checked against all the objects as read, not those kept so far, so a transition may link
        // to an object that comes later in the list.
        if (transition && !transition->repairLinksAfterDecoding(objects_)) {
            // Taken off its track too; otherwise the track would still list a clip that the
            // composition no longer holds.
            if (const auto& track = object->containerTrack()) track->removeClip(object.get());
            continue;
        }
        kept.push_back(object);
    }
    // Replaced after the loop has finished, since the loop runs over objects_ itself. The order of
    // the remaining objects is unchanged.
    objects_ = std::move(kept);
    // The index was made for an earlier list and must not be used with the new one.
    anchorIndex_.reset();
    canvasSize_ = coder.decodeSizeForKey("canvasSize");
    // A missing background colour leaves the present value in place, as these two fields have no
    // "none" state to fall back to.
    if (auto color = decodeModelColor(coder, "key_backgroundColor1")) backgroundColor1_ = *color;
    if (auto color = decodeModelColor(coder, "key_backgroundColor2")) backgroundColor2_ = *color;
    backgroundKind_ = backgroundKindFromNumber(coder.decodeInt32ForKey("key_backgroundKind"));
    audioExtentScale_ = coder.decodeFloatForKey("key_audioExtentScaling");
    // Called before the archive is consulted, so the values it sets up remain when there is no
    // shadow colour. The colour decides for the whole group: with key_shadowAngle but no
    // key_shadowColor, the angle is ignored too.
    createGlobalShadow();
    if (auto color = decodeModelColor(coder, "key_shadowColor")) {
        globalShadowColor_ = *color;
        globalShadowAngle_ = coder.decodeFloatForKey("key_shadowAngle");
        globalShadowDistance_ = coder.decodeFloatForKey("key_shadowDistance");
        globalShadowRadius_ = coder.decodeFloatForKey("key_shadowRadius");
        globalShadowOpacity_ = coder.decodeFloatForKey("key_shadowOpacity");
    }
    chapterMarks_ = coder.decodeDistinctObjects<CompositionChapterMark>("key_chapterMarks");
    // Not part of the archive, like inExport_ below: both are put back to a starting value
    // whatever the container held before.
    currentLanguageScript_ = -1;
    // Emptied first, so an archive without the key does not leave older metadata behind.
    metaData_.clear();
    if (std::optional<ArchivedDictionary> metaData = coder.decodeDictionaryForKey("key_metaData"))
        metaData_ = toPlistDictionary(*metaData);
    inExport_ = false;
}

// Ties the class names found in archives to factories and to the name of a parent class. The
// strings are part of the file format: renaming a C++ class must not change them, or existing
// archives no longer find their class. A new archivable model class needs an entry here as well.
void registerCompositionModelClasses(ArchiveClassRegistry& registry) {
    // The parent is given by name and need not be registered yet: CompositionUndoObject follows
    // further down. The lambda is written out because makeModelObject takes no argument here,
    // while factoryOf() passes a null one.
    registry.registerClass("CompositionObjectsContainerTrack", "CompositionUndoObject", [] {
        return std::static_pointer_cast<Archivable>(makeModelObject<CompositionObjectsContainerTrack>());
    });
    registry.registerClass("CompositionChapterMark", "CompositionUndoObject", [] {
        return std::static_pointer_cast<Archivable>(makeModelObject<CompositionChapterMark>());
    });
    registry.registerClass("CompositionBaseTriggeredState", "CompositionUndoObject", [] {
        return std::static_pointer_cast<Archivable>(makeModelObject<CompositionBaseTriggeredState>());
    });
    registry.registerClass("CompositionEventTriggeredState", "CompositionBaseTriggeredState", [] {
        return std::static_pointer_cast<Archivable>(makeModelObject<CompositionEventTriggeredState>());
    });
    registry.registerClass("CompositionTrackTriggeredState", "CompositionBaseTriggeredState", [] {
        return std::static_pointer_cast<Archivable>(makeModelObject<CompositionTrackTriggeredState>());
    });
    // Made with make_shared and not makeModelObject; its registered parent is NSObject, not
    // CompositionUndoObject. The two classes below are handled alike.
    registry.registerClass("CompositionMediaEntry", "NSObject", [] {
        return std::static_pointer_cast<Archivable>(std::make_shared<CompositionMediaEntry>());
    });
    registry.registerClass("DocumentMediaManager", "NSObject", [] {
        return std::static_pointer_cast<Archivable>(std::make_shared<DocumentMediaManager>());
    });
    registry.registerClass("VistrelLanguage", "NSObject", [] {
        return std::static_pointer_cast<Archivable>(std::make_shared<VistrelLanguage>());
    });
    // Has no factory, so no object can be made from this name; it serves as the parent of other
    // entries.
    registry.registerClass("CompositionUndoObject", "NSObject", nullptr);
    BaseVisualization::registerClasses(registry);
    registry.registerClass("CompositionObjectsContainer", "CompositionUndoObject", [] {
        return std::static_pointer_cast<Archivable>(makeModelObject<CompositionObjectsContainer>());
    });
    // The state classes form a chain of parent names that leads from CompositionMovieTrackState by
    // way of CompositionTrackState and CompositionRectangularState to this one. It is what lets a
    // keyframe list decoded as CompositionBaseState hold the more specific kinds.
    registry.registerClass("CompositionBaseState", "CompositionUndoObject",
                           factoryOf<CompositionBaseState>());
    registry.registerClass("CompositionRectangularState", "CompositionBaseState",
                           factoryOf<CompositionRectangularState>());
    registry.registerClass("CompositionShapeState", "CompositionRectangularState",
                           factoryOf<CompositionShapeState>());
    registry.registerClass("CompositionTextState", "CompositionRectangularState",
                           factoryOf<CompositionTextState>());
    registry.registerClass("CompositionTrackState", "CompositionRectangularState",
                           factoryOf<CompositionTrackState>());
    registry.registerClass("CompositionMovieTrackState", "CompositionTrackState",
                           factoryOf<CompositionMovieTrackState>());
    registry.registerClass("CompositionBaseObject", "CompositionUndoObject",
                           factoryOf<CompositionBaseObject>());
}

} // namespace vtl
