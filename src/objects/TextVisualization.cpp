/*
 * Keeps a text style's own values together with a rectangular state that holds its background,
 * frame and shadow. Setters go through setObservedValue, and those for font, colour and alignment
 * then rebuild a cached set of drawing attributes. The style observes its state: a change there
 * arrives in stateChanged, which records the undo step and posts the notification. setState swaps
 * the state and moves the observers along with it, so construction, copying and decoding all hand
 * over their state through it.
 */
#include "objects/TextVisualization.h"

#include "model/CompositionRectangularState.h"
#include "model/CompositionUndoManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/NotificationCenter.h"

namespace vtl {

namespace {

using TextVisualizationStyle = TextVisualization;

// Background, frame and shadow start switched off but with usable values, so turning on the shadow
// alone already gives one at half opacity, 5 away with radius 3. The values are set before the
// style observes the state, so they cause no undo steps or notifications.
std::shared_ptr<CompositionRectangularState> makeDefaultState() {
    auto state = makeModelObject<CompositionRectangularState>(nullptr);
    state->setBackgroundColor(RGBAColor::device(0.3, 0.3, 0.3, 0.8));
    state->setDrawsBackground(false);
    state->setDrawsFrame(false);
    state->setFrameThickness(4.0f);
    state->setFrameColor(RGBAColor::device(1, 1, 1, 1));
    state->setDrawsShadow(false);
    state->setShadowAngle(180.0f);
    state->setShadowColor(RGBAColor::device(0, 0, 0, 1));
    state->setShadowDistance(5.0f);
    state->setShadowRadius(3.0f);
    state->setShadowOpacity(0.5f);
    state->setCornerRadius(0.0f);
    return state;
}

// Numbers outside 0 to 3 fall back to Natural, for example 4 or -1. Only the cached attribute is
// mapped; the style keeps and archives the number as it was given.
TextStyleAttributes::Alignment alignmentFromNumber(std::int32_t number) {
    switch (number) {
    case 0:
        return TextStyleAttributes::Alignment::Left;
    case 1:
        return TextStyleAttributes::Alignment::Center;
    case 2:
        return TextStyleAttributes::Alignment::Right;
    case 3:
        return TextStyleAttributes::Alignment::Justified;
    default:
        return TextStyleAttributes::Alignment::Natural;
    }
}

} // namespace

// "fontColor" and "color" reach the same getter and setter, but only "fontColor" is undoable.
// Since setColor announces both keys, making both undoable would cover one colour change twice.
const ModelKeyTable<TextVisualization>& TextVisualization::keyValueTable() {
    static const auto table =
        ModelKeyTable<TextVisualizationStyle>()
            .undoable("font", &TextVisualizationStyle::font, &TextVisualizationStyle::setFont)
            .undoable("fontColor", &TextVisualizationStyle::color, &TextVisualizationStyle::setColor)
            .undoable("alignment", &TextVisualizationStyle::alignment, &TextVisualizationStyle::setAlignment)
            .undoable("verticalAlignment", &TextVisualizationStyle::verticalAlignment,
                      &TextVisualizationStyle::setVerticalAlignment)
            .undoable("appearMode", &TextVisualizationStyle::appearMode,
                      &TextVisualizationStyle::setAppearMode)
            .undoable("horizontalPadding", &TextVisualizationStyle::horizontalPadding,
                      &TextVisualizationStyle::setHorizontalPadding)
            .undoable("verticalPadding", &TextVisualizationStyle::verticalPadding,
                      &TextVisualizationStyle::setVerticalPadding)
            .property("color", &TextVisualizationStyle::color, &TextVisualizationStyle::setColor)
            .property("state", &TextVisualizationStyle::state, &TextVisualizationStyle::setState);
    return table;
}

const std::vector<std::string>& TextVisualization::observableKeyPaths() {
    static const std::vector<std::string> paths = {"name",
                                                   "font",
                                                   "color",
                                                   "alignment",
                                                   "verticalAlignment",
                                                   "appearMode",
                                                   "state.frameThickness",
                                                   "state.frameColor",
                                                   "state.shadowColor",
                                                   "state.shadowOpacity",
                                                   "state.shadowRadius",
                                                   "state.shadowAngle",
                                                   "state.shadowDistance",
                                                   "state.cornerRadius",
                                                   "state.drawsFrame",
                                                   "state.drawsShadow",
                                                   "horizontalPadding",
                                                   "verticalPadding",
                                                   "state.drawsBackground",
                                                   "state.backgroundColor"};
    return paths;
}

// These are the "state." entries of observableKeyPaths without their prefix. A key missing here
// gets no observer from setState, so its changes would neither be recorded for undo nor posted.
const std::vector<std::string>& TextVisualization::stateObserveKeyPaths() {
    static const std::vector<std::string> paths = {"frameThickness", "frameColor",      "shadowColor",
                                                   "shadowOpacity",  "shadowRadius",    "shadowAngle",
                                                   "shadowDistance", "cornerRadius",    "drawsFrame",
                                                   "drawsShadow",    "drawsBackground", "backgroundColor"};
    return paths;
}

// Going through setState also fills the attribute cache for the first time: the default alignment
// 1 turns the cached Natural into Center.
TextVisualization::TextVisualization() {
    setState(makeDefaultState());
}

// The observers capture a bare pointer to this style, and the state can outlive it, for instance
// inside an undo step. They must be gone before the style is.
TextVisualization::~TextVisualization() {
    stopObservingState();
}

void TextVisualizationStyle::registerClasses(ArchiveClassRegistry& registry) {
    BaseVisualization::registerClasses(registry);
    registry.registerClass("TextVisualization", "BaseVisualization", [] {
        return std::static_pointer_cast<Archivable>(makeModelObject<TextVisualization>());
    });
}

void TextVisualizationStyle::setFont(const ArchivedFont& font) {
    setObservedValue("font", font_, font);
    recacheAttributes();
}

void TextVisualizationStyle::setColor(const ArchivedColor& color) {
    // Observed under both names: views watch "color", undo watches the stored "fontColor".
    willChangeValueForKey("color");
    setObservedValue("fontColor", fontColor_, color);
    didChangeValueForKey("color");
    recacheAttributes();
}

void TextVisualizationStyle::setAlignment(std::int32_t alignment) {
    setObservedValue("alignment", alignment_, alignment);
    recacheAttributes();
}

// No recache here or in the next three setters: the cached attributes hold just font, colour,
// alignment and line break.
void TextVisualizationStyle::setVerticalAlignment(std::int32_t alignment) {
    setObservedValue("verticalAlignment", verticalAlignment_, alignment);
}
void TextVisualizationStyle::setAppearMode(std::int32_t mode) {
    setObservedValue("appearMode", appearMode_, mode);
}
void TextVisualizationStyle::setHorizontalPadding(float points) {
    setObservedValue("horizontalPadding", horizontalPadding_, points);
}
void TextVisualizationStyle::setVerticalPadding(float points) {
    setObservedValue("verticalPadding", verticalPadding_, points);
}

// The argument is ignored, so passing false marks the style too. Decoding writes the field
// directly and can therefore restore false.
void TextVisualizationStyle::setAnonymous(bool) {
    anonymous_ = true;
}

void TextVisualizationStyle::recacheAttributes() {
    attributes_.foregroundColor = fontColor_;
    attributes_.font = font_;
    attributes_.alignment = alignmentFromNumber(alignment_);
    attributes_.lineBreakMode = TextStyleAttributes::LineBreak::WordWrapping;
}

// The tokens belong to the state currently held, so this must run before state_ is replaced.
// Clearing the tokens and the flag makes a repeated call harmless.
void TextVisualizationStyle::stopObservingState() {
    if (state_ && isRegisteredObserver_) {
        for (ObservableObject::Token token : stateTokens_)
            state_->removeObserver(token);
    }
    stateTokens_.clear();
    isRegisteredObserver_ = false;
}

void TextVisualizationStyle::setState(std::shared_ptr<CompositionRectangularState> state) {
    willChangeValueForKey("state");
    stopObservingState();
    state_ = std::move(state);
    // A null state is accepted: the style then simply has nothing to observe.
    if (state_) {
        for (const std::string& key : stateObserveKeyPaths()) {
            stateTokens_.push_back(state_->addObserver(
                key, KeyValueObservingOptions::oldValue | KeyValueObservingOptions::newValue, nullptr,
                [this](const KeyValueChange& change) { stateChanged(change); }));
        }
        isRegisteredObserver_ = true;
    }
    didChangeValueForKey("state");
    recacheAttributes();
}

// The state belongs to no object, so its changes are undone through the style's document. Every
// change reaches the style here, undo and redo included, so each is announced exactly once.
void TextVisualizationStyle::stateChanged(const KeyValueChange& change) {
    if (change.isPrior) return;
    CompositionUndoManager* manager = undoManager();
    if (manager && !undoDisabled()) {
        // The undo step holds its own reference to the state and copies of key and old value, so
        // it still works after the style has moved on to another state. For a corner radius going
        // from 0 to 8 it stores 0; running it changes the state again, which brings a new call
        // here with 8 as the old value, ready for redo.
        std::shared_ptr<CompositionRectangularState> state = state_;
        const std::string key = change.key;
        std::any old = change.oldValue;
        manager->registerUndo(state.get(), [state, key, old] { state->setValueForKey(key, old); });
    }
    // Posted even when there is no undo manager or undo is disabled, since views need the news
    // either way.
    updateAfterUndo();
}

// Despite the name, this runs for ordinary changes of the state as well, through stateChanged.
void TextVisualizationStyle::updateAfterUndo() {
    NotificationCenter::defaultCenter().post(visualizationDidUndoChangeNotification, this);
}

std::shared_ptr<BaseVisualization> TextVisualizationStyle::makeEmpty() const {
    return makeModelObject<TextVisualization>();
}

// The downcast requires the base copy to be a TextVisualization, the type makeEmpty creates. The
// anonymous flag is not carried over here.
std::shared_ptr<BaseVisualization> TextVisualizationStyle::copy() const {
    std::shared_ptr<BaseVisualization> base = BaseVisualization::copy();
    auto* target = static_cast<TextVisualization*>(base.get());
    target->setFont(font_);
    target->setColor(fontColor_);
    target->setAlignment(alignment_);
    target->setVerticalAlignment(verticalAlignment_);
    target->setHorizontalPadding(horizontalPadding_);
    target->setVerticalPadding(verticalPadding_);
    target->setAppearMode(appearMode_);
    // The state is duplicated so that editing the copy leaves this style alone. Without a state
    // here, the copy keeps the default one from its constructor.
    if (state_) target->setState(std::static_pointer_cast<CompositionRectangularState>(state_->copy()));
    // Set after the values, so the copy is filled before this function gives it a document.
    target->setDocument(document());
    return base;
}

// The keys must match those in initWithCoder exactly, including the two without the "key_" prefix.
// The cached attributes are left out because decoding rebuilds them.
void TextVisualizationStyle::encodeWithCoder(KeyedArchiver& coder) const {
    BaseVisualization::encodeWithCoder(coder);
    coder.encodeFont("key_font", font_);
    coder.encodeColor("fontColor", fontColor_);
    coder.encodeObject("state", state_.get());
    coder.encodeInt32("key_textAlignment", alignment_);
    coder.encodeInt32("key_verticalTextAlignment", verticalAlignment_);
    coder.encodeInt32("key_textAppearMode", appearMode_);
    coder.encodeFloat("key_horizontalTextPadding", horizontalPadding_);
    coder.encodeFloat("key_verticalTextPadding", verticalPadding_);
    coder.encodeBool("key_anonymous", anonymous_);
}

// Fields are written directly, without the setters' change announcements. Font and colour keep
// their present values when the archive yields none, while the numbers are overwritten with
// whatever the decoder returns.
void TextVisualizationStyle::initWithCoder(KeyedUnarchiver& coder) {
    BaseVisualization::initWithCoder(coder);
    if (auto font = coder.decodeFontForKey("key_font")) font_ = *font;
    if (auto color = coder.decodeColorForKey("fontColor")) fontColor_ = *color;
    // Unlike the plain fields, the state needs the setter, which moves the observers from the
    // default state to the decoded one.
    setState(coder.decodeObjectOfClass<CompositionRectangularState>("state"));
    alignment_ = coder.decodeInt32ForKey("key_textAlignment");
    verticalAlignment_ = coder.decodeInt32ForKey("key_verticalTextAlignment");
    appearMode_ = coder.decodeInt32ForKey("key_textAppearMode");
    horizontalPadding_ = coder.decodeFloatForKey("key_horizontalTextPadding");
    verticalPadding_ = coder.decodeFloatForKey("key_verticalTextPadding");
    anonymous_ = coder.decodeBoolForKey("key_anonymous");
    // The recache inside setState ran before the alignment was read. With a stored alignment of 2,
    // the cache holds Right only after this call.
    recacheAttributes();
}

} // namespace vtl
