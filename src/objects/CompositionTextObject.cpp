// CompositionTextObject: text and style, auto-resizing, the scaling factors kept in the
// keyframes, and the values the style stands in for.

#include "objects/CompositionTextObject.h"

#include "model/CompositionObjectsContainer.h"
#include "model/CompositionTextState.h"
#include "model/TimingCurves.h"
#include "objects/ImageCacheKey.h"
#include "objects/TextPicture.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/SinglePrecision.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vtl {

namespace {

using TextObject = CompositionTextObject;
using State = CompositionRectangularState;

// Guards the one provider slot that all text objects share. Being a function-local static, it is
// built on first use, so a call during static initialisation still finds it ready.
std::mutex& providerMutex() {
    static std::mutex mutex;
    return mutex;
}
// Hands out the slot itself, not a copy, so callers hold providerMutex for as long as they read or
// assign it.
TextObject::DefaultStyleProvider& defaultStyleProvider() {
    static TextObject::DefaultStyleProvider provider;
    return provider;
}

// Scaling lookups and new keyframes both take the group name from here, so factors are read from
// the same group they are written to.
const std::string& textRectGroup() {
    static const std::string name = groupRectOrScaling;
    return name;
}

// The last field is a flag, true for every archived colour space except calibrated RGB.
RGBAColor fromArchived(const ArchivedColor& c) {
    return RGBAColor{c.red, c.green, c.blue, c.alpha, c.colorSpace != ArchivedColor::calibratedRgb};
}

} // namespace

// Affects only later calls to the provider; objects that already have a style keep it.
void TextObject::setDefaultStyleProvider(DefaultStyleProvider provider) {
    std::lock_guard lock(providerMutex());
    defaultStyleProvider() = std::move(provider);
}

const ModelKeyTable<CompositionTextObject>& TextObject::keyValueTable() {
    // Built once and shared by all instances. Writes by key go through the ordinary setters, so
    // resizing and redrawing happen for them too.
    static const auto table =
        ModelKeyTable<TextObject>()
            .undoable("textVisualization", &TextObject::textVisualizationStyle,
                      &TextObject::setTextVisualization)
            .undoable("autoResizeMode", &TextObject::autoResizeMode, &TextObject::setAutoResizeMode)
            .property("text", &TextObject::text, &TextObject::setText);
    return table;
}

TextObject::CompositionTextObject(CompositionObjectsContainer* container)
    : ModelKeyCoding(container) {}

TextObject::CompositionTextObject(CompositionObjectsContainer* container,
                                  std::shared_ptr<CompositionBaseState> baseState)
    : ModelKeyCoding(container, std::move(baseState)) {}

TextObject::~CompositionTextObject() {
    // The observer callbacks capture this, and the style can outlive the object, so they must be
    // detached before the members go.
    removeObservers();
}

std::shared_ptr<CompositionBaseState> TextObject::newStateOfStateClass() {
    return makeModelObject<CompositionTextState>(this);
}

void TextObject::didConstruct() {
    noteTextChanged();
    // Asked before the base call, which may itself supply the state. An object built with a base
    // state is not new and gets none of the defaults below.
    const bool isNew = noneAnimationState() == nullptr;
    CompositionRectangularObject::didConstruct();
    if (!isNew) return;
    const bool wasDisabled = undoDisabled();
    // Filling in defaults is not an edit the user could undo. The former setting is put back at
    // the end, so a caller that had already switched undo off keeps it off.
    CompositionUndoObject::setUndoDisabled(true);
    setText(localizedString("New Text"));
    setRect(Rect(0, 0, 256, 64), 0.0);
    setPropertyNames({"TranslationPropertiesView.nib", "ObjectFrameRectProperties.nib", "ObjectScaling.nib",
                      "ObjectFramePropertiesView.nib", "TextPropertiesView.nib", "MaskProperties.nib",
                      "DependentObjectPropertiesView.nib"});
    setName(localizedString("New Text"));
    DefaultStyleProvider provider;
    {
        // The provider is copied under the lock but called after its release, since a provider
        // that called setDefaultStyleProvider would otherwise block on this non-recursive mutex.
        std::lock_guard lock(providerMutex());
        provider = defaultStyleProvider();
    }
    std::shared_ptr<TextVisualization> style = provider ? provider() : nullptr;
    setTextVisualization(style ? style : std::make_shared<TextVisualization>());
    // Comes after the style because switching on measures the text at once, and without a style
    // the required size is 0 by 0. The 256 by 64 rectangle is then replaced by the measured size.
    setAutoResizeMode(true);
    CompositionUndoObject::setUndoDisabled(wasDisabled);
}

// --- Text and style

void TextObject::noteTextChanged() {
    // Must run after every assignment to text_, or the cached digest and length describe the old
    // text. The length is in UTF-16 units, so a character outside the basic plane counts as two.
    ImageCacheKey digest;
    digest.addText(text_);
    textDigest_ = digest.value();
    textUnits_ = utf16Length(text_);
}

void TextObject::setText(const std::string& text) {
    // Compared before the text changes, as the old text is gone afterwards. With text and name
    // both "Title", setting "Intro\nmore" renames the object "Intro"; a name the user chose stays.
    const bool namedAfterText = text_ == name();
    setObservedValue("text", text_, text.empty() ? std::string(" ") : text);
    noteTextChanged();
    if (namedAfterText) setName(text_.substr(0, text_.find('\n')));
    if (autoResizeMode_) resizeToRequiredSize();
    invalidate();
}

void TextObject::setTextVisualization(const std::shared_ptr<TextVisualization>& style) {
    // Has to precede the swap: the tokens belong to the old style, and removeObservers hands them
    // to whatever textVisualization_ points at.
    removeObservers();
    setObservedValue("textVisualization", textVisualization_, style);
    if (!style) return;
    // An object without a container, such as one made by the archive registry, skips this and
    // still observes its style.
    if (CompositionObjectsContainer* container = compositionObjectsContainer()) {
        style->setDocument(container->document());
        container->projectTextVisualizationForVisualization(style);
    }
    addObservers();
    if (autoResizeMode_) resizeToRequiredSize();
    invalidate();
}

void TextObject::addObservers() {
    if (!textVisualization_) return;
    // The style's state announces its changes through the undo-change notification.
    for (const std::string& key : TextVisualization::observableKeyPaths()) {
        // Only plain keys are observed on the style itself; dotted paths are left to the
        // notification registered below.
        if (key.find('.') != std::string::npos) continue;
        styleTokens_.push_back(textVisualization_->addObserver(key, KeyValueObservingOptions::newValue,
                                                               nullptr, [this](const KeyValueChange& change) {
                                                                   // Announcements made before a change are ignored, so
                                                                   // the size is measured with the new value in place.
                                                                   if (!change.isPrior)
                                                                       textVisualizationChanged();
                                                               }));
    }
    // Filtered by the style's address, so other styles posting the same notification do not resize
    // this text.
    styleUndoObserver_ =
        ScopedNotificationObserver(NotificationCenter::defaultCenter(),
                                   NotificationCenter::defaultCenter().addObserver(
                                       visualizationDidUndoChangeNotification, textVisualization_.get(),
                                       [this](const Notification&) { textVisualizationChanged(); }));
}

void TextObject::removeObservers() {
    // Tokens go back to the style that issued them. Clearing the list makes a second call
    // harmless, as when the style is replaced and the object is later destroyed.
    if (textVisualization_)
        for (ObservableObject::Token token : styleTokens_)
            textVisualization_->removeObserver(token);
    styleTokens_.clear();
    styleUndoObserver_.reset();
}

void TextObject::textVisualizationChanged() {
    // The size is settled before the redraw is requested, so the picture is not asked for with a
    // stale rectangle.
    if (autoResizeMode_) resizeToRequiredSize();
    invalidate();
}

void TextObject::setAutoResizeMode(bool on) {
    setObservedValue("autoResizeMode", autoResizeMode_, on);
    // Switching off leaves the rectangles as they are; switching on fits them at once, even if the
    // mode was already on.
    if (on) {
        resizeToRequiredSize();
        invalidate();
    }
}

void TextObject::setUsesPreset(bool uses) {
    if (uses == usesPreset()) return;
    if (!uses) {
        if (!textVisualization_) return;
        // The shared preset is not touched. The copy is marked anonymous before it is installed,
        // since usesPreset reads that mark and observers may ask as soon as the style changes.
        auto own = std::dynamic_pointer_cast<TextVisualization>(textVisualization_->copy());
        if (!own) return;
        own->setAnonymous(true);
        setTextVisualization(own);
        return;
    }
    DefaultStyleProvider provider;
    {
        std::lock_guard lock(providerMutex());
        provider = defaultStyleProvider();
    }
    // With no provider, or one that returns null, the object keeps its present style.
    if (std::shared_ptr<TextVisualization> preset = provider ? provider() : nullptr)
        setTextVisualization(preset);
}

// --- Size

Size TextObject::requiredSize() const {
    // Without a style there is no font to measure with, so the result is an empty size.
    if (!textVisualization_) return {};
    return requiredTextSize(text_, textPictureStyleFor(*textVisualization_));
}

void TextObject::resizeToRequiredSize() {
    const Size size = requiredSize();
    // The unanimated state and every keyframe get the same size, because text and style do not
    // vary between keyframes. Each keeps its own position and scaling.
    if (auto* none = dynamic_cast<State*>(noneAnimationState().get())) resizeState(*none, size);
    RecursiveMutexLock lock(statesLock());
    for (const auto& state : states())
        if (auto* rectangular = dynamic_cast<State*>(state.get())) resizeState(*rectangular, size);
}

void TextObject::resizeState(State& state, Size size) {
    // Keyframes that carry only other attribute groups have no rectangle to fit.
    if (!state.hasRectOrScaling()) return;
    if (!std::isfinite(size.width) || !std::isfinite(size.height)) return;
    const Rect r = state.rect();
    const double sx = roundedToFloat(state.xScalingFactor()), sy = roundedToFloat(state.yScalingFactor());
    // Keeps the scaled rectangle's centre in place. With x 100, width 200, factor 2 and a new
    // width of 100, the origin becomes 100 + 100 * 2 * 0.5 = 200, and the centre stays at 300.
    Rect fresh(r.origin.x + (r.size.width - size.width) * sx * 0.5,
               r.origin.y + (r.size.height - size.height) * sy * 0.5, size.width, size.height);
    const CompositionObjectsContainer* container = compositionObjectsContainer();
    if (container) {
        const Size canvas = container->canvasSize();
        auto pushBack = [](double& origin, double length, double canvasLength) {
            // Text as long as the canvas or longer is left where it is, as it cannot fit. Lengths
            // here are unscaled.
            if (!(length < canvasLength)) return;
            if (origin >= 0 && origin + length <= canvasLength) return;
            double before = origin < 0 ? -origin : 0;
            double after = origin + length - canvasLength > 0 ? origin + length - canvasLength : 0;
            // On a canvas of 1000, a length of 300 at 900 overshoots by 200 and moves to 700. An
            // overshoot beyond the canvas length is only half undone: at 2000 it is 1300, so the
            // origin becomes 1350.
            if (before + after > canvasLength) {
                before /= 2;
                after /= 2;
            }
            origin += before - after;
        };
        pushBack(fresh.origin.x, size.width, canvas.width);
        pushBack(fresh.origin.y, size.height, canvas.height);
    }
    state.setRect(fresh);
}

// --- Values the style stands in for

const State* TextObject::styleState() const {
    // The pointer is borrowed from the style and is null when there is no style or it has no
    // state, so each caller checks it.
    return textVisualization_ ? textVisualization_->state().get() : nullptr;
}

float TextObject::frameThicknessForTime(double) const {
    // The time is ignored here and in the next two methods: the frame comes from the style, which
    // has one state and no keyframes.
    const State* state = styleState();
    return state ? state->frameThickness() : 0.0f;
}

RGBAColor TextObject::frameColorForTime(double) const {
    const State* state = styleState();
    return state && state->frameColor() ? *state->frameColor() : defaultFrameColor();
}

bool TextObject::drawsFrameAtTime(double) const {
    const State* state = styleState();
    return state && state->drawsFrame();
}

float TextObject::cornerRadiusForTime(double compositionTime) const {
    const State* state = styleState();
    const Rect rect = rectForTime(compositionTime);
    const float radius = state ? state->cornerRadius() : 0.0f;
    // Capped at half the shorter side, so opposite corners never overlap: a radius of 30 on a 200
    // by 40 rectangle gives 20.
    return std::min(
        {radius, static_cast<float>(rect.size.width / 2), static_cast<float>(rect.size.height / 2)});
}

void TextObject::setRect(const Rect& rect, double compositionTime) {
    // A pure move keeps the required size and so keeps auto-resize on. The mode goes off before
    // the base writes the rectangle, so a later text or style change does not overwrite a size set
    // by hand.
    if (autoResizeMode_ && rect.size != requiredSize()) setAutoResizeMode(false);
    CompositionRectangularObject::setRect(rect, compositionTime);
}

// --- Scaling kept in the keyframes

double TextObject::interpolatedScaling(double compositionTime, double (State::*value)() const) const {
    // Held to the end, because the bracket returns bare pointers into the keyframe list.
    RecursiveMutexLock lock(statesLock());
    const GroupBracket found = bracketForAttributeGroup(compositionTime - startTime(), textRectGroup());
    const auto* from = dynamic_cast<const State*>(found.from);
    // With no keyframe for the group, the unanimated state answers, or 1.0 if there is none.
    if (!from) {
        const auto* none = dynamic_cast<const State*>(noneAnimationState().get());
        return none ? (none->*value)() : 1.0;
    }
    const auto* to = dynamic_cast<const State*>(found.to);
    // With no later keyframe to move towards, the earlier value holds.
    if (!to) return (from->*value)();
    const double start = startTime();
    // Keyframe times count from the object's start, so the start is added back to compare them
    // with composition time. From 1.0 to 2.0 at progress 0.25 the result is 1.25.
    const double p = animationProgressFromTimes(from->animationTimingKind(), compositionTime,
                                                start + from->time(), start + to->time());
    return (from->*value)() + ((to->*value)() - (from->*value)()) * p;
}

double TextObject::xScalingFactorForTime(double compositionTime) const {
    return interpolatedScaling(compositionTime, &State::xScalingFactor);
}

double TextObject::yScalingFactorForTime(double compositionTime) const {
    return interpolatedScaling(compositionTime, &State::yScalingFactor);
}

double TextObject::ratioForTime(double compositionTime) const {
    const double x = xScalingFactorForTime(compositionTime);
    // Vertical over horizontal: factors 2 and 3 give 1.5. A zero or non-finite horizontal factor
    // gives 1.0 instead of a useless quotient.
    return x != 0 && std::isfinite(x) ? yScalingFactorForTime(compositionTime) / x : 1.0;
}

void TextObject::setXScalingFactor(double factor, double compositionTime) {
    setScalingFactor(factor, compositionTime, true);
}

void TextObject::setYScalingFactor(double factor, double compositionTime) {
    setScalingFactor(factor, compositionTime, false);
}

void TextObject::setScalingFactor(double factor, double compositionTime, bool horizontal) {
    if (!std::isfinite(compositionTime)) return;
    // The negated comparison also catches NaN. Infinity, too, ends up as the minimum.
    if (!(factor >= minimumScalingFactor) || !std::isfinite(factor)) factor = minimumScalingFactor;
    Rect rect = rectForTime(compositionTime);
    const double current = roundedToFloat(horizontal ? xScalingFactorForTime(compositionTime)
                                                     : yScalingFactorForTime(compositionTime));
    // Returning here means an unchanged factor adds no keyframe.
    if (current == factor) return;
    State* target = nullptr;
    if (isAnimationEnabled()) {
        const double objectTime = compositionTime - startTime();
        // The loose tolerance lets a keyframe near this time be reused instead of placing another
        // beside it.
        std::shared_ptr<CompositionBaseState> found =
            stateForWritingAttributeGroupAtTime(objectTime, TimeTolerance::Loose, textRectGroup());
        target = dynamic_cast<State*>(found.get());
        if (!target) {
            // The new keyframe carries the rect group (with the rect shown there), so the rect
            // written below lands in it.
            std::shared_ptr<CompositionBaseState> created =
                createNewStateForTime(objectTime, textRectGroup(), NewStateValues::Empty);
            target = dynamic_cast<State*>(created.get());
            if (!target) return;
            target->setRect(rect);
            // Both factors are seeded with the values shown at this time, so changing one axis
            // does not reset the other. This happens before addNewState, while interpolation still
            // runs over the old keyframes.
            target->setXScalingFactor(xScalingFactorForTime(compositionTime));
            target->setYScalingFactor(yScalingFactorForTime(compositionTime));
            addNewState(created);
        }
    } else {
        target = dynamic_cast<State*>(noneAnimationState().get());
        if (!target) return;
    }
    if (horizontal) {
        // Moves the origin so that scaling works about the centre. Going from 1 to 2 with x 0 and
        // width 100 shifts the origin by -50, and the text spans -50 to 150, still centred on 50.
        rect.origin.x += roundedToFloat((current - factor) * rect.size.width) * 0.5;
        target->setXScalingFactor(factor);
    } else {
        rect.origin.y += roundedToFloat((current - factor) * rect.size.height) * 0.5;
        target->setYScalingFactor(factor);
    }
    // Only the origin differs, so auto-resize stays on as long as the size is the required one.
    setRect(rect, compositionTime);
    invalidate();
}

// --- Copying

std::shared_ptr<CompositionBaseObject>
TextObject::makeEmptyCopy(std::shared_ptr<CompositionBaseState> baseState) const {
    return makeModelObject<CompositionTextObject>(compositionObjectsContainer(), std::move(baseState));
}

void TextObject::copyValuesInto(CompositionBaseObject& base) const {
    // The base values go first, since the text setters below may refit rectangles that must
    // already be in the copy.
    CompositionRectangularObject::copyValuesInto(base);
    auto* target = dynamic_cast<TextObject*>(&base);
    if (!target) return;
    const bool wasDisabled = target->undoDisabled();
    target->CompositionUndoObject::setUndoDisabled(true);
    target->setText(text_);
    // The style is shared with the copy, not duplicated, so later edits to it reach both objects.
    target->setTextVisualization(textVisualization_);
    // Set last: a fresh copy starts with auto-resize off, so text and style go in without resizing
    // and the text is measured once, with both in place.
    target->setAutoResizeMode(autoResizeMode_);
    target->CompositionUndoObject::setUndoDisabled(wasDisabled);
}

// --- Archive

void TextObject::encodeWithCoder(KeyedArchiver& coder) const {
    CompositionRectangularObject::encodeWithCoder(coder);
    // This key has no "key_" prefix, unlike the others. The reader uses the same spelling, so the
    // two must change together.
    coder.encodeString("text", text_);
    coder.encodeObject("key_textVisualization", ArchivedValue(textVisualization_));
    coder.encodeBool("key_textAutoResizeMode", autoResizeMode_);
}

void TextObject::initWithCoder(KeyedUnarchiver& coder) {
    CompositionRectangularObject::initWithCoder(coder);
    const bool wasDisabled = undoDisabled();
    CompositionUndoObject::setUndoDisabled(true);
    std::optional<std::string> text = coder.decodeStringForKey("text");
    // Assigned directly to avoid the renaming and resizing in setText. That is why the one-space
    // rule is repeated and noteTextChanged is called by hand.
    text_ = text && !text->empty() ? std::move(*text) : std::string(" ");
    noteTextChanged();
    // Reading installs the style without resizing: the stored rectangles stand.
    autoResizeMode_ = false;
    setTextVisualization(coder.decodeObjectOfClass<TextVisualization>("key_textVisualization"));
    // Set as a plain field because setAutoResizeMode(true) would refit the rectangles just read.
    autoResizeMode_ = coder.decodeBoolForKey("key_textAutoResizeMode");
    CompositionUndoObject::setUndoDisabled(wasDisabled);
}

void TextObject::registerClasses(ArchiveClassRegistry& registry) {
    registry.registerClass("CompositionTextObject", "CompositionRectangularObject", [] {
        // Objects made for reading have no container, so steps that need a canvas or document are
        // skipped for them.
        return std::static_pointer_cast<Archivable>(makeModelObject<CompositionTextObject>(nullptr));
    });
}

TextPictureStyle textPictureStyleFor(const TextVisualization& style) {
    TextPictureStyle plain;
    plain.fontName = style.font().name;
    plain.pointSize = style.font().pointSize;
    plain.color = fromArchived(style.color());
    plain.alignment = style.alignment();
    plain.verticalAlignment = style.verticalAlignment();
    plain.horizontalPadding = style.horizontalPadding();
    plain.verticalPadding = style.verticalPadding();
    // Without a state, background and shadow keep the defaults of TextPictureStyle.
    if (const auto& state = style.state()) {
        plain.drawsBackground = state->drawsBackground();
        // A missing background colour becomes fully transparent, while a missing shadow colour
        // becomes opaque black.
        plain.backgroundColor = state->backgroundColor().value_or(RGBAColor{0, 0, 0, 0, true});
        plain.drawsShadow = state->drawsShadow();
        plain.shadowColor = state->shadowColor().value_or(RGBAColor::device(0, 0, 0, 1));
        plain.shadowOpacity = state->shadowOpacity();
        plain.shadowRadius = state->shadowRadius();
        plain.shadowAngle = state->shadowAngle();
        plain.shadowDistance = state->shadowDistance();
    }
    return plain;
}

// --- Timeline thumbnail

void CompositionTextObject::invalidate() {
    thumbnail_.regenerateThumb();
    CompositionRectangularObject::invalidate();
}

void CompositionTextObject::tearDown() {
    // Cancelled before the thumbnail is dropped, so a pending rebuild cannot bring it back, and
    // before the base takes the object apart.
    thumbnail_.cancel();
    thumbnail_.dropThumbnail();
    CompositionRectangularObject::tearDown();
}

} // namespace vtl
