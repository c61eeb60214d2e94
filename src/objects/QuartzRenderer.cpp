/*
 * Draws the composition from the current input values and turns each finished edit into one undo
 * step. An edit is reported once the store already holds the new values, so the earlier ones come
 * from nextUndoSettingsDictionary_, which is refreshed after every finished change and settings
 * load. An undo goes through setSettingsFromPropertyList, which registers the values it replaces
 * in turn.
 */
#include "objects/QuartzRenderer.h"

#include "model/CompositionObjectsContainer.h"
#include "model/CompositionUndoManager.h"
#include "objects/CompositionQuartzObject.h"

namespace vtl {

// The parameter is moved into composition_, which is declared first and so is ready when engine_
// and store_ are built from the member.
QuartzRenderer::QuartzRenderer(quartz::CompositionRef composition, CompositionQuartzObject* object)
    : composition_(std::move(composition))
    , object_(object)
    , engine_(composition_)
    , store_(composition_) {
    nextUndoSettingsDictionary_ = compositionSettings();
    // The store exists from here on, so edits made on it are followed from the first one.
    observation_ = store_.addObserver(
        [this](const std::string&, quartz::InputStore::Change change) { inputValueChanged(change); });
}

QuartzRenderer::~QuartzRenderer() {
    // The observer captures this, so it is taken off before the members it uses are destroyed.
    store_.removeObserver(observation_);
}

CIImage QuartzRenderer::ciImageForTime(double timeSeconds) const {
    Size size = quartz::Renderer::defaultSize;
    if (object_)
        if (CompositionObjectsContainer* container = object_->compositionObjectsContainer())
            size = container->canvasSize();
    return engine_.render(timeSeconds, store_.values(), size);
}

PropertyList QuartzRenderer::compositionSettings() const {
    return composition_ ? composition_->propertyListFromValues(store_.values()) : PropertyList::dictionary();
}

void QuartzRenderer::setSettingsFromDictionary(const PropertyList& settings) {
    if (!composition_) return;
    store_.setValues(composition_->valuesFromPropertyList(settings, store_.values()),
                     quartz::InputStore::Notify::No);
    nextUndoSettingsDictionary_ = compositionSettings();
}

void QuartzRenderer::setSettingsFromPropertyList(const PropertyList& settings) {
    if (!composition_) return;
    // Taken before the store is written and the dictionary refreshed, since neither holds the old
    // values afterwards.
    const PropertyList previous = nextUndoSettingsDictionary_;
    store_.setValues(composition_->valuesFromPropertyList(settings, store_.values()),
                     quartz::InputStore::Notify::No);
    nextUndoSettingsDictionary_ = compositionSettings();
    registerUndoOfSettings(previous);
    if (object_) object_->invalidate();
}

bool QuartzRenderer::compositionHasSettableInputValues() const {
    return composition_ && composition_->hasSettableInputs();
}

void QuartzRenderer::inputValueChanged(quartz::InputStore::Change change) {
    // Values set here (undo, stored settings) register their own undo or none.
    if (change == quartz::InputStore::Change::Restored) return;
    // A drag redraws as it goes and becomes one undo step when it ends.
    if (change == quartz::InputStore::Change::Continuing) {
        // The dictionary is left as it was: a drag from 1 through 2 to 3 still finds 1 there when
        // it ends, and the undo goes back to 1.
        if (object_) object_->invalidate();
        return;
    }
    const PropertyList previous = nextUndoSettingsDictionary_;
    nextUndoSettingsDictionary_ = compositionSettings();
    registerUndoOfSettings(previous);
    if (object_) object_->invalidate();
}

void QuartzRenderer::registerUndoOfSettings(const PropertyList& previous) {
    if (!object_) return;
    CompositionUndoManager* manager = object_->undoManager();
    if (!manager) return;
    // Through the object: by the time of the undo its renderer may be another one.
    std::weak_ptr<CompositionUndoObject> weakObject = object_->weak_from_this();
    manager->registerUndo(object_, [weakObject, previous] {
        // When the object is gone or has no renderer at that time, the undo does nothing.
        auto object = std::dynamic_pointer_cast<CompositionQuartzObject>(weakObject.lock());
        if (object && object->quartzRenderer())
            object->quartzRenderer()->setSettingsFromPropertyList(previous);
    });
}

} // namespace vtl
