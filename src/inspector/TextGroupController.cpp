/*
 * Carries the edits of a text object's words and look from the inspector to the object, and reads
 * the object back into the values the view shows. Observers on the object and on the preset store
 * trigger that reading, so changes made elsewhere arrive the same way. Edits go through the base's
 * edit call under a named action; words take an extra path that registers their own undo. Typing
 * is bracketed: the first typed text opens a continuous edit, and the commit closes or discards
 * it.
 */
#include "inspector/TextGroupController.h"

#include "inspector/TextVisualizationController.h"
#include "model/CompositionObjectsContainer.h"
#include "model/CompositionUndoManager.h"
#include "objects/CompositionTextObject.h"
#include "objects/TextVisualization.h"

#include <cmath>

namespace vtl {

namespace {

// The object keeps no undo of its words (the canvas edits them live); the group registers the
// way back, which registers its own way back again.
void swapText(const std::weak_ptr<CompositionTextObject>& weakText, const std::string& text,
              CompositionUndoManager* undo) {
    // The undo entry holds only a weak reference, so it does not keep the object alive; once the
    // object is gone, the step does nothing.
    std::shared_ptr<CompositionTextObject> object = weakText.lock();
    if (!object) return;
    // Read before the change, as this is what the undo restores. Going from "A" to "B" registers
    // "A"; undoing that sets "A" and registers "B" for the redo.
    const std::string previous = object->text();
    object->setText(text);
    if (undo)
        undo->registerUndo(object.get(), [weakText, previous, undo] { swapText(weakText, previous, undo); });
}

// Only the calibrated space clears the device flag; every other stored space is taken as device
// RGB, and toArchived writes it back as such.
RGBAColor fromArchived(const ArchivedColor& c) {
    return RGBAColor{c.red, c.green, c.blue, c.alpha, c.colorSpace != ArchivedColor::calibratedRgb};
}

ArchivedColor toArchived(const RGBAColor& c) {
    return ArchivedColor{c.red, c.green, c.blue, c.alpha,
                         c.deviceRGB ? ArchivedColor::deviceRgb : ArchivedColor::calibratedRgb};
}

} // namespace

double textGroupHeightAfterSwap(double groupHeight, double presetViewHeight, double ownLookViewHeight,
                                bool leavingPresetView) {
    // With a group of 200, a preset view of 60 and an own-look view of 140, the difference is 80:
    // leaving the preset view gives 280, and going back gives 200 again.
    const double delta = ownLookViewHeight - presetViewHeight;
    return leavingPresetView ? groupHeight + delta : groupHeight - delta;
}

TextPropertiesViewController::TextPropertiesViewController(InspectorGroupSpec spec,
                                                           TextVisualizationController* store)
    : InspectorGroupViewController(std::move(spec))
    , store_(store ? store : &TextVisualizationController::sharedInstance()) {
    // The callback holds a bare this, so the destructor must remove it by its token. The store is
    // not owned and has to outlive the group.
    storeToken_ = store_->addObserver("visualizations", KeyValueObservingOptions::none, this,
                                      [this](const KeyValueChange&) { takeValuesFromObject(); });
}

TextPropertiesViewController::~TextPropertiesViewController() {
    closePanels();
    store_->removeObserver(storeToken_);
}

std::shared_ptr<CompositionTextObject> TextPropertiesViewController::textObject() const {
    return std::dynamic_pointer_cast<CompositionTextObject>(currentObject());
}

void TextPropertiesViewController::closePanels() {
    // Each closer is taken out of its member before it runs, so it runs once at most, and a closer
    // that leads back here finds nothing left to call.
    if (std::function<void()> close = std::exchange(closeEditor_, {})) close();
    if (std::function<void()> close = std::exchange(closeFontPanel_, {})) close();
}

void TextPropertiesViewController::tearDown() {
    closePanels();
}

void TextPropertiesViewController::currentObjectChanged() {
    // Panels open on the previous object end with it.
    closePanels();
    InspectorGroupViewController::currentObjectChanged();
}

void TextPropertiesViewController::installObjectObservers() {
    if (std::shared_ptr<CompositionTextObject> text = textObject()) {
        observeObject(text, "text", [this] { takeValuesFromObject(); });
        observeObject(text, "textVisualization", [this] { takeValuesFromObject(); });
    }
}

void TextPropertiesViewController::rebuildVisualizationsPopup() {
    std::shared_ptr<CompositionTextObject> text = textObject();
    // Cleared before the object is looked at, so that without a text no old menu or index remains.
    values_.presetMenu = {};
    values_.presetIndex.reset();
    if (!text) return;
    const std::shared_ptr<TextVisualization>& style = text->textVisualizationStyle();
    // An object's own look is no preset: there is nothing to edit in the preset editor.
    const bool anonymous = !style || style->anonymous();
    values_.presetMenu = visualizationsMenuForObject(*store_, text.get(), container(), true, !anonymous);
    // The index is looked up in the menu just built; it would not fit an earlier one.
    if (style) values_.presetIndex = values_.presetMenu.indexOfUid(style->uid);
}

void TextPropertiesViewController::takeValuesFromObjectIsPlaying(bool playing) {
    std::shared_ptr<CompositionTextObject> text = textObject();
    const bool inComposition = text && container() && container()->containsObject(text.get());
    // Checked ahead of the playing test, so an object taken out of the composition empties the
    // group and closes its panels even during playback.
    if (!inComposition) {
        closePanels();
        values_ = {};
        return;
    }
    // During playback a group that is already filled keeps its values; an empty one is still
    // filled once.
    if (playing && values_.enabled) return;
    values_.enabled = true;
    values_.text = text->text();
    values_.autoResizeMode = text->autoResizeMode();
    values_.usesPreset = text->usesPreset();
    if (const std::shared_ptr<TextVisualization>& style = text->textVisualizationStyle()) {
        values_.fontName = style->font().name;
        values_.fontSize = style->font().pointSize;
        values_.color = fromArchived(style->color());
        values_.alignment = style->alignment();
    }
    rebuildVisualizationsPopup();
}

Status TextPropertiesViewController::typeText(const std::string& text) {
    // Only the first typed text of a run records the starting words, and it does so before
    // applyText changes them. Later ones leave the record alone, so the commit can compare with
    // the true start.
    if (!isInContinuousEdit()) {
        std::shared_ptr<CompositionTextObject> shown = textObject();
        textBeforeTyping_.reset();
        if (shown) textBeforeTyping_ = shown->text();
        beginContinuousEdit();
    }
    return applyText(text);
}

Status TextPropertiesViewController::setText(const std::string& text) {
    // Applied while the typing is still open, so the last change joins the same undo step. The
    // typing ends even when this fails, and the failure is what the caller gets.
    Status done = applyText(text);
    if (!isInContinuousEdit()) return done;
    std::shared_ptr<CompositionTextObject> shown = textObject();
    // Typing that came back to where it began leaves no undo step that changes nothing.
    if (shown && textBeforeTyping_ == shown->text())
        discardContinuousEdit();
    else
        endContinuousEdit();
    textBeforeTyping_.reset();
    return done;
}

Status TextPropertiesViewController::applyText(const std::string& text) {
    std::shared_ptr<CompositionTextObject> shown = textObject();
    // An empty text is stored as one space: committing it again changes nothing.
    if (!shown || shown->text() == text || (text.empty() && shown->text() == " ")) return {};
    // Without a container there is no undo manager, and swapText then changes the words without
    // registering a way back.
    CompositionUndoManager* undo = container() ? container()->undoManager() : nullptr;
    return edit("Text", [&](CompositionBaseObject& object) -> Status {
        auto* target = dynamic_cast<CompositionTextObject*>(&object);
        if (!target) return fail("The object has no text.");
        swapText(std::dynamic_pointer_cast<CompositionTextObject>(target->shared_from_this()), text, undo);
        return {};
    });
}

Status TextPropertiesViewController::autoResizeModeChanged(bool on) {
    return edit("Auto Resize", [on](CompositionBaseObject& object) -> Status {
        auto* text = dynamic_cast<CompositionTextObject*>(&object);
        if (!text) return fail("The object has no text.");
        text->setAutoResizeMode(on);
        return {};
    });
}

Status TextPropertiesViewController::chooseMenuItem(std::size_t index) {
    if (index >= values_.presetMenu.items.size()) return fail("No such menu item.");
    // Copied, because applying a preset can rebuild the menu this item sits in.
    const VisualizationMenuItem item = values_.presetMenu.items[index];
    switch (item.kind) {
    case VisualizationMenuItem::Kind::Preset:
        return setTextVisualization(std::dynamic_pointer_cast<TextVisualization>(item.visualization));
    case VisualizationMenuItem::Kind::NoPreset:
        // The toggle would bring the preset back if the object already had its own look, so it
        // runs only while a preset is in use.
        return values_.usesPreset ? usePresetToggled() : Status();
    case VisualizationMenuItem::Kind::EditPresets:
        editPresets();
        return {};
    default:
        return {};
    }
}

Status TextPropertiesViewController::setTextVisualization(const std::shared_ptr<TextVisualization>& style) {
    if (!style) return fail("No text preset is chosen.");
    std::shared_ptr<CompositionTextObject> shown = textObject();
    // Choosing the style already in place succeeds without making an undo step.
    if (shown && shown->textVisualizationStyle() == style) return {};
    return edit("Text Style", [&](CompositionBaseObject& object) -> Status {
        auto* text = dynamic_cast<CompositionTextObject*>(&object);
        if (!text) return fail("The object has no text.");
        text->setTextVisualization(style);
        return {};
    });
}

Status TextPropertiesViewController::usePresetToggled() {
    std::shared_ptr<CompositionTextObject> shown = textObject();
    if (!shown) return fail("No text is shown.");
    // Worked out before the edit, which then sets a fixed value instead of flipping whatever it
    // finds.
    const bool uses = !shown->usesPreset();
    return edit("Text Style", [uses](CompositionBaseObject& object) -> Status {
        auto* text = dynamic_cast<CompositionTextObject*>(&object);
        if (!text) return fail("The object has no text.");
        text->setUsesPreset(uses);
        return {};
    });
}

// Shared path of font, colour and alignment: it changes the object's own style in place. It
// refuses a preset, and likewise a missing text or style, before any edit begins.
Status TextPropertiesViewController::editStyle(const std::string& actionName,
                                               const std::function<void(TextVisualization&)>& change) {
    std::shared_ptr<CompositionTextObject> shown = textObject();
    const std::shared_ptr<TextVisualization> style = shown ? shown->textVisualizationStyle() : nullptr;
    // A preset is edited in the preset editor, where every text using it follows.
    if (!style || !style->anonymous()) return fail("The text uses a preset.");
    return edit(actionName, [&](CompositionBaseObject&) -> Status {
        change(*style);
        return {};
    });
}

Status TextPropertiesViewController::setFont(const std::string& family, double pointSize) {
    // The finite test is needed beside the comparison, since NaN is not <= 0 and would pass it. On
    // refusal the values are read again from the object, so the rejected entry does not stay in
    // them.
    if (family.empty() || !std::isfinite(pointSize) || pointSize <= 0) {
        takeValuesFromObject();
        return fail("That is no font.");
    }
    return editStyle("Font", [&](TextVisualization& style) {
        style.setFont(ArchivedFont{family, pointSize});
    });
}

Status TextPropertiesViewController::setColor(const RGBAColor& color) {
    return editStyle("Text Colour", [&](TextVisualization& style) { style.setColor(toArchived(color)); });
}

Status TextPropertiesViewController::setAlignment(int alignment) {
    // The stored numbers run from 0 to 3; anything else is refused before the style is touched,
    // and the values are read again.
    if (alignment < 0 || alignment > 3) {
        takeValuesFromObject();
        return fail("No such alignment.");
    }
    return editStyle("Alignment", [&](TextVisualization& style) { style.setAlignment(alignment); });
}

void TextPropertiesViewController::editPresets() {
    // Does nothing while no text is shown or before the view has handed over its opener.
    if (!values_.enabled || !openEditor_) return;
    openEditor_();
}

} // namespace vtl
