/*
 * Builds and runs the editors for a snippet's attributes. The factory at the end picks the class
 * for an attribute, hands over its object, starts the following where a kind needs that step, and
 * then sets the neighbouring states. Where a value lives in a followed state or object, the setter
 * writes there and the callback on the key path passes the change on and refreshes what is shown.
 * Values held by the inspector itself notify directly from their setters. Preset data is checked
 * before it is applied, so a malformed preset changes nothing.
 */
#include "snippets/SnippetAttributeInspectors.h"

#include "document/CompositionDocument.h"
#include "model/CompositionBaseObject.h"
#include "model/CompositionRectangularState.h"
#include "objects/CompositionTextObject.h"
#include "objects/TextVisualization.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/SinglePrecision.h"
#include "snippets/SnippetKeyPathObservation.h"

#include <cmath>
#include <numbers>

namespace vtl {

namespace {

// Colours come through key-value coding in the forms the model keeps them in.
std::optional<RGBAColor> colorInValue(const std::any& value) {
    // std::any_cast matches the exact stored type and converts nothing, so each form needs its own
    // attempt. An optional that holds no colour comes back as no colour.
    if (const auto* color = std::any_cast<RGBAColor>(&value)) return *color;
    if (const auto* color = std::any_cast<std::optional<RGBAColor>>(&value)) return *color;
    // Any colour space other than calibratedRgb counts as device RGB here, and colorValueLike
    // would write such a colour back as deviceRgb.
    if (const auto* color = std::any_cast<ArchivedColor>(&value))
        return RGBAColor{color->red, color->green, color->blue, color->alpha,
                         color->colorSpace != ArchivedColor::calibratedRgb};
    return std::nullopt;
}

// The colour in the form the key already holds, so the setter takes it.
std::any colorValueLike(const std::any& current, const RGBAColor& color) {
    // A setter that expects one type cannot take another out of std::any, so the current value
    // decides the wrapping. A key that holds neither of these two forms gets a plain RGBAColor.
    if (std::any_cast<std::optional<RGBAColor>>(&current)) return std::optional<RGBAColor>(color);
    if (std::any_cast<ArchivedColor>(&current))
        return ArchivedColor{color.red, color.green, color.blue, color.alpha,
                             color.deviceRGB ? ArchivedColor::deviceRgb : ArchivedColor::calibratedRgb};
    return color;
}

// The current value is read only for its type; its colour is replaced whole.
void setColorAtKey(ObservableObject& object, const std::string& key, const RGBAColor& color) {
    object.setValueForKey(key, colorValueLike(object.valueForKey(key), color));
}

// Turns both a value that is no number and a NaN or infinity into nothing, so callers can compare
// ranges without a NaN slipping past their tests.
std::optional<double> finiteNumber(const PropertyList& value) {
    const std::optional<double> number = value.numberValue();
    if (!number || !std::isfinite(*number)) return std::nullopt;
    return number;
}

} // namespace

PropertyList snippetColorPresetValue(const RGBAColor& color) {
    PlistDictionary stored;
    stored.set("red", PropertyList(color.red));
    stored.set("green", PropertyList(color.green));
    stored.set("blue", PropertyList(color.blue));
    stored.set("alpha", PropertyList(color.alpha));
    return PropertyList(std::move(stored));
}

Result<RGBAColor> snippetColorFromPresetValue(const PropertyList& value) {
    if (!value.isDictionary()) return fail("A colour is stored as a dictionary.");
    RGBAColor color;
    // The pairs hold pointers into color, so the loop fills it in place. A failure on any key
    // returns early and the partly filled colour is dropped. For example, alpha 1 passes, while
    // alpha 1.5 or a missing alpha refuses the dictionary.
    for (auto [key, component] : {std::pair{"red", &color.red}, std::pair{"green", &color.green},
                                  std::pair{"blue", &color.blue}, std::pair{"alpha", &color.alpha}}) {
        const PropertyList* stored = value.get(key);
        const std::optional<double> number = stored ? finiteNumber(*stored) : std::nullopt;
        if (!number || *number < 0 || *number > 1)
            return fail(std::string("A colour needs a number from 0 to 1 for \"") + key + "\".");
        *component = *number;
    }
    // The dictionary carries no colour space, so what is read back is marked as device RGB
    // whatever the stored colour was.
    color.deviceRGB = true;
    return color;
}

PropertyList snippetFontPresetValue(const ArchivedFont& font) {
    PlistDictionary stored;
    stored.set("name", PropertyList(font.name));
    stored.set("size", PropertyList(font.pointSize));
    return PropertyList(std::move(stored));
}

Result<ArchivedFont> snippetFontFromPresetValue(const PropertyList& value) {
    const std::string* name = value.stringForKey("name");
    // get() is asked only of a dictionary; for any other value size stays null and the test below
    // refuses it.
    const PropertyList* size = value.isDictionary() ? value.get("size") : nullptr;
    // Anything but a finite positive size reads as none.
    const double points = size ? finiteNumber(*size).value_or(0.0) : 0.0;
    // A size that is absent or not finite was turned into 0, so it fails here like 0 or -3. A name
    // must be present and not empty.
    if (!name || name->empty() || !(points > 0))
        return fail("A font is stored as a dictionary with a \"name\" and a positive \"size\".");
    return ArchivedFont{*name, points};
}

// The display callback goes first, so nothing the base does while tearing down can still reach it.
void SnippetShownValueInspector::tearDown() {
    shownValueChanged_ = nullptr;
    SnippetAttributeInspector::tearDown();
}

// --- Title

SnippetAttributeInspectorTitle::SnippetAttributeInspectorTitle(SnippetInspectorHost* host)
    : SnippetShownValueInspector(snippetTitleInspectorClassName, nullptr, host) {}

// --- Text

SnippetAttributeInspectorText::SnippetAttributeInspectorText(std::shared_ptr<ObservableObject> state,
                                                             SnippetInspectorHost* host)
    : SnippetShownValueInspector(snippetInspectorClassName(SnippetAttributeKind::Text), std::move(state),
                                 host) {}

// object_ is read at the moment of the call, which is why the factory sets the represented object
// before start().
void SnippetAttributeInspectorText::start() {
    if (object_) follow(object_, "text", [this] { shownValueChanged(); });
}

// The represented object comes first; the state serves only when that object is missing or is no
// text object.
CompositionTextObject* SnippetAttributeInspectorText::textObject() const {
    if (auto* text = dynamic_cast<CompositionTextObject*>(object_.get())) return text;
    return dynamic_cast<CompositionTextObject*>(state_.get());
}

std::string SnippetAttributeInspectorText::text() const {
    const CompositionTextObject* text = textObject();
    return text ? text->text() : std::string();
}

// Does nothing without a text object, and skips equal text so that the object is not changed for
// no reason.
void SnippetAttributeInspectorText::setText(const std::string& text) {
    if (CompositionTextObject* object = textObject(); object && object->text() != text) object->setText(text);
}

// --- Background colour

SnippetAttributeInspectorBackgroundColor::SnippetAttributeInspectorBackgroundColor(
    std::shared_ptr<ObservableObject> state, SnippetInspectorHost* host)
    : SnippetShownValueInspector(snippetInspectorClassName(SnippetAttributeKind::BackgroundColor),
                                 std::move(state), host) {
    // Only the display is refreshed from here; the colour is not copied to other states.
    if (state_) follow(state_, "backgroundColor", [this] { shownValueChanged(); });
}

std::optional<RGBAColor> SnippetAttributeInspectorBackgroundColor::backgroundColor() const {
    if (!state_) return std::nullopt;
    return colorInValue(state_->valueForKey("backgroundColor"));
}

void SnippetAttributeInspectorBackgroundColor::setBackgroundColor(const RGBAColor& color) {
    // setColorAtKey keeps the form in which the state already holds its background colour.
    if (state_) setColorAtKey(*state_, "backgroundColor", color);
}

// --- Colour

SnippetAttributeInspectorColor::SnippetAttributeInspectorColor(std::shared_ptr<ObservableObject> state,
                                                               SnippetInspectorHost* host)
    : SnippetShownValueInspector(snippetInspectorClassName(SnippetAttributeKind::Color), std::move(state),
                                 host) {
    // Begins with the default key path; setObserveKeyPath later swaps the observation if another
    // path is wanted.
    if (state_)
        observation_ =
            std::make_unique<SnippetKeyPathObservation>(state_, keyPath_, [this] { colorChanged(); });
}

void SnippetAttributeInspectorColor::setObserveKeyPath(const std::string& keyPath) {
    // An empty path or the one in use changes nothing, so the running observation stays and no
    // change is reported.
    if (keyPath.empty() || keyPath == keyPath_) return;
    // Ended before the path changes: the callback reads through keyPath_, so an observation of the
    // old path would otherwise fetch the value at the new one. It also leaves none behind when
    // there is no state or the inspector is torn down.
    observation_.reset();
    keyPath_ = keyPath;
    if (state_ && !isTornDown())
        observation_ =
            std::make_unique<SnippetKeyPathObservation>(state_, keyPath_, [this] { colorChanged(); });
    shownValueChanged();
    reportChange();
}

std::optional<RGBAColor> SnippetAttributeInspectorColor::color() const {
    if (!state_) return std::nullopt;
    return colorInValue(state_->valueForKey(keyPath_));
}

void SnippetAttributeInspectorColor::setColor(const RGBAColor& color) {
    if (state_) setColorAtKey(*state_, keyPath_, color);
}

// Runs from the observation, so it also catches changes made to the state by other code, not just
// those through setColor. The copies use the same key path, each in the form its own state holds.
// Null entries in the list are skipped.
void SnippetAttributeInspectorColor::colorChanged() {
    if (isTornDown()) return;
    const std::optional<RGBAColor> value = color();
    if (value) {
        if (previousState_) setColorAtKey(*previousState_, keyPath_, *value);
        for (const auto& state : statesToSetKeyPathIn_)
            if (state) setColorAtKey(*state, keyPath_, *value);
    }
    shownValueChanged();
}

PropertyList SnippetAttributeInspectorColor::configuredData() const {
    // Without a state or a readable colour, the preset stores a default RGBAColor instead of
    // failing.
    return snippetColorPresetValue(color().value_or(RGBAColor{}));
}

Status SnippetAttributeInspectorColor::configureWithData(const PropertyList& data) {
    // The whole dictionary is read before the state is written, so a bad component leaves the old
    // colour in place.
    Result<RGBAColor> stored = snippetColorFromPresetValue(data);
    if (!stored) return fail(stored.error());
    setColor(*stored);
    return {};
}

// --- Font

SnippetAttributeInspectorFont::SnippetAttributeInspectorFont(std::shared_ptr<ObservableObject> state,
                                                             SnippetInspectorHost* host)
    : SnippetShownValueInspector(snippetInspectorClassName(SnippetAttributeKind::Font), std::move(state),
                                 host) {}

// Separate from the constructor, so following begins only when called. The state may be the style
// itself, or a keyframe whose text object leads to the style; the callbacks both refresh the
// display and report the change.
void SnippetAttributeInspectorFont::start() {
    if (std::dynamic_pointer_cast<TextVisualization>(state_)) {
        follow(state_, "font", [this] { shownValueChanged(), reportChange(); });
    } else if (const auto* keyframe = dynamic_cast<CompositionBaseState*>(state_.get())) {
        if (auto* text = dynamic_cast<CompositionTextObject*>(keyframe->baseObject()))
            follow(std::static_pointer_cast<ObservableObject>(text->shared_from_this()),
                   "textVisualization.font", [this] { shownValueChanged(), reportChange(); });
    }
}

// Looks for the style in three places: the state itself, the text object the keyframe belongs to,
// and the represented object. A keyframe of some other object does not end the search; it goes on
// to object_.
std::shared_ptr<ObservableObject> SnippetAttributeInspectorFont::style() const {
    if (auto style = std::dynamic_pointer_cast<TextVisualization>(state_)) return style;
    if (const auto* keyframe = dynamic_cast<CompositionBaseState*>(state_.get()))
        if (auto* text = dynamic_cast<CompositionTextObject*>(keyframe->baseObject()))
            return text->textVisualizationStyle();
    if (auto* text = dynamic_cast<CompositionTextObject*>(object_.get()))
        return text->textVisualizationStyle();
    return nullptr;
}

std::optional<ArchivedFont> SnippetAttributeInspectorFont::font() const {
    const auto shown = std::dynamic_pointer_cast<TextVisualization>(style());
    if (!shown) return std::nullopt;
    return shown->font();
}

// Compares first, so setting the font already in use leaves the style untouched.
void SnippetAttributeInspectorFont::setFont(const ArchivedFont& font) {
    if (const auto shown = std::dynamic_pointer_cast<TextVisualization>(style());
        shown && !(shown->font() == font))
        shown->setFont(font);
}

PropertyList SnippetAttributeInspectorFont::configuredData() const {
    return snippetFontPresetValue(font().value_or(ArchivedFont{}));
}

Status SnippetAttributeInspectorFont::configureWithData(const PropertyList& data) {
    Result<ArchivedFont> stored = snippetFontFromPresetValue(data);
    if (!stored) return fail(stored.error());
    // Without this test a missing style would pass as success, because setFont silently does
    // nothing then.
    if (!style()) return fail("The snippet has no text style for the font.");
    setFont(*stored);
    return {};
}

// --- Angle

Point snippetPreviousOriginForRotation(Point origin, float rotationDegrees, Size canvasSize) {
    // The shift is as long as the canvas's shorter side. On a 1920 by 1080 canvas d is 1080: an
    // origin of (100, 200) at 0 degrees gives (-980, 200), and at 90 degrees about (100, 1280).
    // The inputs are narrowed to float first, so the result has single precision.
    const float d = static_cast<float>(std::min(canvasSize.width, canvasSize.height));
    const float theta = rotationDegrees * std::numbers::pi_v<float> / 180.0f;
    return Point{static_cast<float>(origin.x) - d * std::cos(theta),
                 static_cast<float>(origin.y) + d * std::sin(theta)};
}

SnippetAttributeInspectorAngle::SnippetAttributeInspectorAngle(std::shared_ptr<ObservableObject> state,
                                                               SnippetInspectorHost* host)
    : SnippetShownValueInspector(snippetInspectorClassName(SnippetAttributeKind::Angle), std::move(state),
                                 host) {
    // setRotation relies on this callback: it writes the state and leaves the reporting and the
    // move of the previous state to rotationChanged.
    if (state_) follow(state_, "rotation", [this] { rotationChanged(); });
}

// A state that is missing or not rectangular reads as 0 degrees.
float SnippetAttributeInspectorAngle::rotation() const {
    const auto* state = dynamic_cast<const CompositionRectangularState*>(state_.get());
    return state ? state->rotation() : 0.0f;
}

// NaN and infinity are ignored, since they would spread through the sine and cosine into the
// previous state's origin.
void SnippetAttributeInspectorAngle::setRotation(float degrees) {
    if (auto* state = dynamic_cast<CompositionRectangularState*>(state_.get());
        state && std::isfinite(degrees))
        state->setRotation(degrees);
}

void SnippetAttributeInspectorAngle::rotationChanged() {
    reportChange();
    const auto* state = dynamic_cast<const CompositionRectangularState*>(state_.get());
    auto* previous = dynamic_cast<CompositionRectangularState*>(previousState_.get());
    if (state && previous) {
        // The previous state keeps its own size and only its origin moves, placed relative to the
        // current state's origin. The frame inspector differs here: it gives the previous state
        // the current size as well.
        Rect rect = previous->rect();
        rect.origin = snippetPreviousOriginForRotation(state->rect().origin, state->rotation(), canvasSize());
        previous->setRect(rect);
    }
    shownValueChanged();
}

PropertyList SnippetAttributeInspectorAngle::configuredData() const {
    return PropertyList(rotation());
}

Status SnippetAttributeInspectorAngle::configureWithData(const PropertyList& data) {
    const std::optional<double> degrees = finiteNumber(data);
    if (!degrees) return fail("An angle is stored as a number of degrees.");
    setRotation(static_cast<float>(*degrees));
    return {};
}

// --- Timing

SnippetAttributeInspectorTiming::SnippetAttributeInspectorTiming(std::shared_ptr<ObservableObject> state,
                                                                 SnippetInspectorHost* host)
    : SnippetShownValueInspector(snippetInspectorClassName(SnippetAttributeKind::Timing), std::move(state),
                                 host) {
    // The starting value comes from the object timed at construction; later only setDuration
    // changes duration_. It stays 0 when there is no such object.
    if (const CompositionBaseObject* object = timedObject()) duration_ = object->duration();
}

// The represented object is preferred; otherwise a keyframe leads to the object it belongs to. The
// result is a borrowed pointer and may be null.
CompositionBaseObject* SnippetAttributeInspectorTiming::timedObject() const {
    if (object_) return object_.get();
    if (const auto* keyframe = dynamic_cast<CompositionBaseState*>(state_.get()))
        return keyframe->baseObject();
    return nullptr;
}

Status SnippetAttributeInspectorTiming::setDuration(double seconds) {
    // The finite test is needed on its own because a NaN compares false with the minimum and would
    // pass. A value of exactly 0.25 is accepted.
    if (!std::isfinite(seconds) || seconds < minimumDurationSeconds)
        return fail("A snippet lasts at least a quarter of a second.");
    duration_ = seconds;
    // The start stays and the end moves: an object starting at 2 with 1.5 seconds ends at 3.5. The
    // sheet, the done action and the listeners follow afterwards, so they find the object already
    // changed.
    if (CompositionBaseObject* object = timedObject()) object->setEndTime(object->startTime() + seconds);
    if (SnippetInspectorHost* sheet = host()) sheet->setSnippetDuration(seconds);
    runDoneAction();
    reportChange();
    shownValueChanged();
    return {};
}

Status SnippetAttributeInspectorTiming::configureWithData(const PropertyList& data) {
    const std::optional<double> seconds = finiteNumber(data);
    if (!seconds) return fail("A duration is stored as a number of seconds.");
    // Returned as it is, so a number that is too short is refused with setDuration's own message.
    return setDuration(*seconds);
}

// --- Number

SnippetAttributeInspectorNumber::SnippetAttributeInspectorNumber(std::shared_ptr<ObservableObject> state,
                                                                 SnippetInspectorHost* host)
    : SnippetShownValueInspector(snippetInspectorClassName(SnippetAttributeKind::Number), std::move(state),
                                 host) {}

void SnippetAttributeInspectorNumber::setNumber(std::optional<double> number) {
    VTL_ASSERT(number.has_value(), "A number inspector needs a number.");
    // This test works apart from the assertion and also drops NaN, infinity and calls made after
    // tearDown, without any notice.
    if (!number || !std::isfinite(*number) || isTornDown()) return;
    // Stored before anyone is told, so the sheet can read the new value from number().
    number_ = *number;
    if (reportsToSheet_)
        if (SnippetInspectorHost* sheet = host()) sheet->numberChanged(*this);
    if (changeBlock_) {
        // Calling a copy lets the block replace or clear changeBlock_ while it runs; destroying a
        // std::function during its own call would pull the captures from under it.
        auto block = changeBlock_;
        block(number_);
    }
    shownValueChanged();
}

void SnippetAttributeInspectorNumber::tearDown() {
    // Dropping the block also releases whatever it captured, before the base is torn down.
    changeBlock_ = nullptr;
    SnippetShownValueInspector::tearDown();
}

Status SnippetAttributeInspectorNumber::configureWithData(const PropertyList& data) {
    const std::optional<double> number = finiteNumber(data);
    if (!number) return fail("A number is stored as a number.");
    setNumber(number);
    return {};
}

// --- Frame

SnippetAttributeInspectorFrame::SnippetAttributeInspectorFrame(std::shared_ptr<ObservableObject> state,
                                                               SnippetInspectorHost* host)
    : SnippetShownValueInspector(snippetInspectorClassName(SnippetAttributeKind::Frame), std::move(state),
                                 host) {
    // Changes to the state's rect from elsewhere, such as a drag on the canvas, arrive here too
    // and run the same steps as setFrame.
    if (state_) follow(state_, "rect", [this] { rectChanged(); });
}

void SnippetAttributeInspectorFrame::setNoneStateRepresentingMode(bool on) {
    // The base keeps the flag that rect() and setFrame() test. Entering the mode copies the
    // state's rect as a starting value; without a rectangular state ownRect_ keeps what it had.
    SnippetShownValueInspector::setNoneStateRepresentingMode(on);
    // The layouter reads a rect of the inspector's own; the builder's state is left alone.
    if (on) {
        if (const CompositionRectangularState* state = rectState()) ownRect_ = state->rect();
    }
}

CompositionRectangularState* SnippetAttributeInspectorFrame::rectState() const {
    return dynamic_cast<CompositionRectangularState*>(state_.get());
}

Rect SnippetAttributeInspectorFrame::rect() const {
    if (noneStateRepresentingMode()) return ownRect_;
    const CompositionRectangularState* state = rectState();
    return state ? state->rect() : Rect{};
}

void SnippetAttributeInspectorFrame::setFrame(const Rect& rect) {
    // No observation covers ownRect_, so this branch has to call rectChanged itself. In the branch
    // below the observation makes that call, and calling it there as well would run the done
    // action twice.
    if (noneStateRepresentingMode()) {
        if (ownRect_ == rect) return;
        ownRect_ = rect;
        rectChanged();
        return;
    }
    if (CompositionRectangularState* state = rectState(); state && !(state->rect() == rect))
        state->setRect(rect);
}

void SnippetAttributeInspectorFrame::updateNeighbours() {
    // Read once before any neighbour is written, so both work from the same rect.
    const Rect current = rect();
    if (computesPreviousRectFromAngle_) {
        if (auto* previous = dynamic_cast<CompositionRectangularState*>(previousState_.get())) {
            const CompositionRectangularState* state = rectState();
            // Starts as a copy to keep the current size; only the origin is replaced. With a 400
            // by 300 canvas, rotation 0 and an origin of (50, 60), the previous rect starts at
            // (-350, 60).
            Rect moved = current;
            moved.origin = snippetPreviousOriginForRotation(current.origin, state ? state->rotation() : 0.0f,
                                                            canvasSize());
            previous->setRect(moved);
        }
    }
    if (setsNextStateToSameRect_)
        if (auto* next = dynamic_cast<CompositionRectangularState*>(nextState_.get())) next->setRect(current);
}

void SnippetAttributeInspectorFrame::rectChanged() {
    // After tearDown the neighbours must not be written any more.
    if (isTornDown()) return;
    reportChange();
    // The neighbours are updated before the done action, so whatever it runs finds consistent
    // rects.
    updateNeighbours();
    runDoneAction();
    shownValueChanged();
}

bool SnippetAttributeInspectorFrame::showFrameChooser() {
    SnippetInspectorHost* sheet = host();
    if (!sheet) return false;
    // Sent before the choice begins, and matched by one done notice: below if the sheet refuses,
    // or in doneSelectingFrame once the choice ends. Without a binding name neither is sent.
    if (!interfaceBindingName().empty())
        sheet->inspectorWillStartConfiguringKey(*this, interfaceBindingName());
    if (sheet->beginChoiceForInspector(*this, localizedString("_Snippet_Select_Final_Rect_Hint")))
        return true;
    if (!interfaceBindingName().empty()) sheet->inspectorDoneConfiguringKey(*this, interfaceBindingName());
    return false;
}

// Takes no rect and stores none; it only announces the rect as it stands. The value notice
// precedes the done notice, so the key is still being configured when its value is reported.
void SnippetAttributeInspectorFrame::doneSelectingFrame() {
    runDoneAction();
    if (SnippetInspectorHost* sheet = host(); sheet && !interfaceBindingName().empty()) {
        sheet->inspectorChangedValue(*this, interfaceBindingName());
        sheet->inspectorDoneConfiguringKey(*this, interfaceBindingName());
    }
}

// Confirms the rect without reporting a change, but writes the neighbours again in case they were
// altered or never set.
void SnippetAttributeInspectorFrame::performOKAction() {
    updateNeighbours();
    runDoneAction();
}

PropertyList SnippetAttributeInspectorFrame::configuredData() const {
    return PropertyList(stringFromRect(rect()));
}

Status SnippetAttributeInspectorFrame::configureWithData(const PropertyList& data) {
    const std::string* text = data.stringValue();
    // parseRect runs only if the data holds text. Other data and unreadable text share the one
    // refusal below.
    const std::optional<Rect> stored = text ? parseRect(*text) : std::nullopt;
    if (!stored) return fail("A frame is stored as the text \"{{x, y}, {w, h}}\".");
    setFrame(*stored);
    return {};
}

// --- Point

SnippetAttributeInspectorPoint::SnippetAttributeInspectorPoint(std::shared_ptr<ObservableObject> state,
                                                               SnippetInspectorHost* host)
    : SnippetShownValueInspector(snippetInspectorClassName(SnippetAttributeKind::Point), std::move(state),
                                 host) {}

bool SnippetAttributeInspectorPoint::showPointChooser() {
    SnippetInspectorHost* sheet = host();
    // The sheet is tested first, so without one the result is false and nothing begins.
    return sheet &&
           sheet->beginChoiceForInspector(*this, localizedString("_Snippet_Select_Start_Point_Hint"));
}

void SnippetAttributeInspectorPoint::doneSelectingPoint(Point canvasPoint) {
    // Stored before the done action, which may read point().
    setPoint(canvasPoint);
    runDoneAction();
}

PropertyList SnippetAttributeInspectorPoint::configuredData() const {
    return PropertyList(stringFromPoint(point_));
}

Status SnippetAttributeInspectorPoint::configureWithData(const PropertyList& data) {
    const std::string* text = data.stringValue();
    const std::optional<Point> stored = text ? parsePoint(*text) : std::nullopt;
    if (!stored) return fail("A point is stored as the text \"{x, y}\".");
    setPoint(*stored);
    // A preset counts as a finished choice, so the done action runs just as after picking on the
    // canvas.
    runDoneAction();
    return {};
}

// --- Hot key

SnippetAttributeInspectorHotkey::SnippetAttributeInspectorHotkey(std::shared_ptr<ObservableObject> state,
                                                                 SnippetInspectorHost* host)
    : SnippetShownValueInspector(snippetInspectorClassName(SnippetAttributeKind::Hotkey), std::move(state),
                                 host) {}

void SnippetAttributeInspectorHotkey::keyCodeStringChanged(std::string keys) {
    // The new text is in place before the done action runs and before the display is refreshed.
    keys_ = std::move(keys);
    runDoneAction();
    shownValueChanged();
}

// --- Track

SnippetAttributeInspectorTrack::SnippetAttributeInspectorTrack(std::shared_ptr<ObservableObject> state,
                                                               SnippetInspectorHost* host)
    : SnippetShownValueInspector(snippetInspectorClassName(SnippetAttributeKind::Track), std::move(state),
                                 host) {}

ObjectList SnippetAttributeInspectorTrack::trackChoices(double timeSeconds) const {
    ObjectList choices;
    // Without a document or a container the list is empty rather than an error.
    if (!document() || !document()->objectsContainer()) return choices;
    for (const auto& object : document()->objectsContainer()->allObjects()) {
        if (!object || object->isAudioObject()) continue;
        // Start inclusive, end exclusive: at time 4 an object from 1 to 4 is gone and one from 4
        // to 6 is listed. The order is that of allObjects().
        if (object->startTime() <= timeSeconds && timeSeconds < object->endTime()) choices.push_back(object);
    }
    return choices;
}

void SnippetAttributeInspectorTrack::trackChosen(std::shared_ptr<CompositionBaseObject> track) {
    // setTrack by itself stays quiet towards the listeners, which lets the factory preset a track
    // without reporting a change.
    setTrack(std::move(track));
    reportChange();
}

void SnippetAttributeInspectorTrack::tearDown() {
    // Gives up the shared ownership, so a torn-down inspector does not keep a removed object
    // alive.
    track_.reset();
    SnippetShownValueInspector::tearDown();
}

// --- Making them

std::unique_ptr<SnippetAttributeInspector> makeSnippetAttributeInspector(const SnippetAttribute& attribute,
                                                                         SnippetInspectorHost* host) {
    const auto& state = attribute.state;
    std::unique_ptr<SnippetAttributeInspector> made;
    // The typed local in several cases is there because the setters belong to the derived class
    // and are out of reach once the pointer is moved into made.
    switch (attribute.kind) {
    case SnippetAttributeKind::Color: {
        auto color = std::make_unique<SnippetAttributeInspectorColor>(state, host);
        // An empty path, or the default one, leaves the observation from the constructor in place.
        color->setObserveKeyPath(attribute.colorKeyPath);
        made = std::move(color);
        break;
    }
    case SnippetAttributeKind::Font: {
        auto font = std::make_unique<SnippetAttributeInspectorFont>(state, host);
        font->setRepresentedObject(attribute.object);
        font->start();
        made = std::move(font);
        break;
    }
    case SnippetAttributeKind::BackgroundColor:
        made = std::make_unique<SnippetAttributeInspectorBackgroundColor>(state, host);
        break;
    case SnippetAttributeKind::Frame: {
        auto frame = std::make_unique<SnippetAttributeInspectorFrame>(state, host);
        frame->setOnlyMovable(attribute.onlyMovable);
        frame->setComputesPreviousRectFromAngle(attribute.computesPreviousRectFromAngle);
        frame->setSetsNextStateToSameRect(attribute.setsNextStateToSameRect);
        made = std::move(frame);
        break;
    }
    case SnippetAttributeKind::Timing: {
        auto timing = std::make_unique<SnippetAttributeInspectorTiming>(state, host);
        made = std::move(timing);
        break;
    }
    case SnippetAttributeKind::Angle:
        made = std::make_unique<SnippetAttributeInspectorAngle>(state, host);
        break;
    case SnippetAttributeKind::Text: {
        auto text = std::make_unique<SnippetAttributeInspectorText>(state, host);
        // The object must come before start(), which follows object_ and would otherwise find
        // nothing to follow.
        text->setRepresentedObject(attribute.object);
        text->start();
        made = std::move(text);
        break;
    }
    case SnippetAttributeKind::Number:
        made = std::make_unique<SnippetAttributeInspectorNumber>(state, host);
        break;
    case SnippetAttributeKind::Point: {
        auto point = std::make_unique<SnippetAttributeInspectorPoint>(state, host);
        // Without a point in the attribute, the inspector keeps its default one.
        if (attribute.point) point->setPoint(*attribute.point);
        made = std::move(point);
        break;
    }
    case SnippetAttributeKind::Hotkey:
        made = std::make_unique<SnippetAttributeInspectorHotkey>(state, host);
        break;
    case SnippetAttributeKind::Track: {
        auto track = std::make_unique<SnippetAttributeInspectorTrack>(state, host);
        track->setTrack(attribute.object);
        made = std::move(track);
        break;
    }
    }
    // A kind that matches no case ends up here, so callers must be ready for null.
    if (!made) return nullptr;
    // Text and font already received the object before start(), and a second call would only
    // repeat that. For a track the object is the chosen track, not the represented object.
    if (attribute.kind != SnippetAttributeKind::Text && attribute.kind != SnippetAttributeKind::Font &&
        attribute.kind != SnippetAttributeKind::Track)
        made->setRepresentedObject(attribute.object);
    // Set last and for every kind; the callbacks that copy colours or rects read these states when
    // they run, not when the inspector is built.
    made->setPreviousState(attribute.previousState);
    made->setNextState(attribute.nextState);
    made->setStatesToSetKeyPathIn(attribute.statesToSetKeyPathIn);
    return made;
}

} // namespace vtl
