/*
 * Drives a preset editor around one chosen preset, current_. Opening, choosing, adding,
 * duplicating and removing all end in setCurrentlySelectedVisualization, which drops the old
 * observers, applies the new preset, observes it and rebuilds the menu. Name changes come back
 * through the observer to rebuild the menu, while other values of a text look go to the change
 * observer. Closing detaches the observers before the store is written.
 */
#include "inspector/VisualizationPresetEditor.h"

#include "inspector/BaseVisualizationController.h"
#include "model/CompositionBaseObject.h"
#include "model/CompositionRectangularState.h"
#include "objects/MouseVisualization.h"
#include "objects/TextVisualization.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"

#include <cmath>

namespace vtl {

namespace {

// Inner blanks stay: "  Big  Red " becomes "Big  Red". Text of blanks alone gives an empty string.
std::string trimmedPresetName(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The first "%@" of a format filled with the argument.
std::string fillFormat(std::string format, const std::string& argument) {
    // The replacement happens once, so a "%@" inside the argument stays as typed. A format without
    // the placeholder is returned unchanged.
    if (const auto at = format.find("%@"); at != std::string::npos) format.replace(at, 2, argument);
    return format;
}

} // namespace

std::string fontNameDescription(const ArchivedFont& font) {
    // Converting NaN or infinity to an integer is undefined, so such a size becomes 0. The cast
    // truncates: 12.7 points reads "12 pt.".
    const double points = std::isfinite(font.pointSize) ? font.pointSize : 0;
    return font.name + " " + std::to_string(static_cast<long long>(points)) + " pt.";
}

std::optional<std::string> fontDataNameDescription(const std::vector<std::uint8_t>& data) {
    if (data.empty()) return std::nullopt;
    KeyedUnarchiver coder;
    if (!coder.open(data)) return std::nullopt;
    std::optional<ArchivedFont> font = coder.decodeFontForKey(KeyedArchiver::rootKey);
    // finishDecoding is tested first, so it runs even when no font was decoded.
    if (!coder.finishDecoding() || !font) return std::nullopt;
    return fontNameDescription(*font);
}

std::string copiedVisualizationName(VisualizationPresetEditor::Kind kind, const std::string& original) {
    return fillFormat(localizedString(kind == VisualizationPresetEditor::Kind::Text
                                          ? "Copy_TextVisualization_Name"
                                          : "Copy_MouseVisualization_Name"),
                      original);
}

VisualizationPresetEditor::VisualizationPresetEditor(BaseVisualizationController& store, Kind kind)
    : store_(store)
    , kind_(kind) {}

VisualizationPresetEditor::~VisualizationPresetEditor() {
    close();
}

// The object and document are stored first because the selection below rebuilds the menu from
// them. Clearing closed_ lets a closed editor be opened again and written out by the next close().
// The object is held weakly and the document by plain pointer, so neither is kept alive here.
void VisualizationPresetEditor::setVisualization(const std::shared_ptr<BaseVisualization>& v,
                                                 const std::shared_ptr<CompositionBaseObject>& object,
                                                 CompositionObjectsContainer* document) {
    object_ = object;
    document_ = document;
    closed_ = false;
    setCurrentlySelectedVisualization(v);
}

void VisualizationPresetEditor::stopObserving() {
    // This must run while current_ is still the preset the name token came from. Value tokens are
    // paired with the object they were registered on, so a state is released correctly even if the
    // look has since received another.
    if (current_) {
        if (nameToken_) current_->removeObserver(nameToken_);
        for (const auto& [observed, token] : valueTokens_)
            observed->removeObserver(token);
    }
    nameToken_ = 0;
    valueTokens_.clear();
}

void VisualizationPresetEditor::setCurrentlySelectedVisualization(
    const std::shared_ptr<BaseVisualization>& v) {
    stopObserving();
    current_ = v;
    // With no preset the apply handler is not called, so the object keeps its look.
    if (!v) {
        rebuildMenu();
        return;
    }
    // Applying comes before observing, so changes the handler makes to the preset do not trigger
    // the observers added below.
    if (apply_) apply_(v);
    nameToken_ = v->addObserver("name", KeyValueObservingOptions::newValue, this,
                                [this](const KeyValueChange&) { rebuildMenu(); });
    if (auto* text = dynamic_cast<TextVisualization*>(v.get())) {
        const auto passOn = [this](const KeyValueChange&) {
            if (changeObserver_) changeObserver_();
        };
        for (const std::string& path : TextVisualization::observableKeyPaths()) {
            // The name has its own observer above, which rebuilds the menu instead of reporting a
            // value change.
            if (path == "name") continue;
            std::shared_ptr<ObservableObject> observed = v;
            std::string key = path;
            // A dotted path is split at its first dot: "state.x" observes "x" on the state object.
            // Paths with another prefix, or a look without a state, are skipped.
            if (const auto dot = path.find('.'); dot != std::string::npos) {
                if (path.substr(0, dot) != "state" || !text->state()) continue;
                observed = text->state();
                key = path.substr(dot + 1);
            }
            valueTokens_.emplace_back(
                observed, observed->addObserver(key, KeyValueObservingOptions::none, this, passOn));
        }
    }
    rebuildMenu();
}

void VisualizationPresetEditor::rebuildMenu() {
    std::shared_ptr<CompositionBaseObject> object = object_.lock();
    // Only the mouse editor with a living object gets the object's menu, which can include a
    // recorded look. If the object is gone, the document's menu takes its place.
    menu_ = kind_ == Kind::Mouse && object
                ? visualizationsMenuForObject(store_, object.get(), document_, false, false)
                : visualizationsMenuForDocument(store_, document_);
    changed();
}

void VisualizationPresetEditor::changed() {
    if (changed_) changed_();
}

std::optional<std::size_t> VisualizationPresetEditor::selectedIndex() const {
    if (!current_) return std::nullopt;
    // The mouse editor shows the very preset; the text editor any with its uid.
    if (kind_ == Kind::Mouse) return menu_.indexOfVisualization(current_.get());
    return menu_.indexOfUid(current_->uid);
}

void VisualizationPresetEditor::chooseMenuItem(std::size_t index) {
    if (index >= menu_.items.size()) return;
    const VisualizationMenuItem& item = menu_.items[index];
    if (item.kind != VisualizationMenuItem::Kind::Preset) return;
    // The pointer is copied because selecting rebuilds menu_, which would leave the reference to
    // the item dangling.
    const std::shared_ptr<BaseVisualization> chosen = item.visualization;
    setCurrentlySelectedVisualization(chosen);
}

bool VisualizationPresetEditor::isEditable() const {
    return current_ && !current_->vistrelOwn;
}

std::shared_ptr<BaseVisualization> VisualizationPresetEditor::addNewVisualization() {
    std::shared_ptr<BaseVisualization> made = store_.addNewVisualization();
    if (!made) return nullptr;
    // Naming comes before selection, so the preset is applied with its name and the menu is
    // rebuilt once rather than again by the name observer.
    made->setName(localizedString("New Visualization"));
    setCurrentlySelectedVisualization(made);
    return made;
}

std::shared_ptr<BaseVisualization> VisualizationPresetEditor::duplicateCurrentVisualization() {
    if (!current_) return nullptr;
    const std::shared_ptr<BaseVisualization> original = current_;
    std::shared_ptr<BaseVisualization> copy = store_.copyOfVisualization(*original);
    // If the store makes no copy, the current selection and its observers stay as they were.
    if (!copy) return nullptr;
    copy->setName(copiedVisualizationName(kind_, original->name()));
    setCurrentlySelectedVisualization(copy);
    return copy;
}

void VisualizationPresetEditor::removeVisualization() {
    if (!current_) return;
    // current_ still points at this preset while the store removes it; the selection that follows
    // detaches its observers.
    const std::shared_ptr<BaseVisualization> removed = current_;
    store_.removeVisualization(removed);
    // An emptied store chooses nothing; the object keeps the look it has.
    std::shared_ptr<BaseVisualization> first = store_.visualizationAtIndex(0);
    if (first)
        setCurrentlySelectedVisualization(first);
    else {
        setCurrentlySelectedVisualization(nullptr);
    }
}

Status VisualizationPresetEditor::rename(const std::string& typed) {
    if (!current_) return fail("No preset is chosen.");
    if (current_->vistrelOwn) return fail("A built-in preset keeps its name.");
    const std::string name = trimmedPresetName(typed);
    if (name.empty()) return fail("A preset needs a name.");
    // A name equal to the stored one after trimming succeeds without a write.
    if (name != current_->storedName()) current_->setName(name);
    return {};
}

Status VisualizationPresetEditor::setFont(const ArchivedFont& font) {
    // isEditable() is also false when nothing is chosen, so current_ is not null below this line.
    if (!isEditable()) return fail("A built-in preset keeps its font.");
    if (!std::isfinite(font.pointSize) || font.pointSize <= 0 || font.name.empty())
        return fail("The font cannot be used.");
    if (auto* text = dynamic_cast<TextVisualization*>(current_.get()))
        text->setFont(font);
    else if (auto* mouse = dynamic_cast<MouseVisualization*>(current_.get()))
        mouse->setClickFont(font);
    // The name observer does not cover fonts, so the view is told directly.
    changed();
    return {};
}

std::optional<ArchivedFont> VisualizationPresetEditor::font() const {
    // A dynamic_cast of a null pointer gives null, so with no preset chosen both tests fail and
    // the result is empty.
    if (auto* text = dynamic_cast<TextVisualization*>(current_.get())) return text->font();
    if (auto* mouse = dynamic_cast<MouseVisualization*>(current_.get())) return mouse->clickFont;
    return std::nullopt;
}

void VisualizationPresetEditor::close() {
    // The flag keeps the destructor from writing the store a second time after an explicit
    // close().
    if (closed_) return;
    closed_ = true;
    stopObserving();
    // A failed write is logged, since close() returns nothing and also runs from the destructor.
    if (Status written = store_.synchronize(); !written)
        logMessage("The presets could not be written: " + written.error());
}

} // namespace vtl
