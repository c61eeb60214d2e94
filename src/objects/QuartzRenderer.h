#pragma once
// Renders a Quartz-composition object's composition at a time and keeps its input values: the
// live input store (edited by the parameter view), the stored form of the values and their undo.
// Owned by its CompositionQuartzObject (made anew for every composition set); the object is not
// owned. The picture is drawn at the canvas size of each call, so a resized canvas is never a
// stretched picture.
//
// Threads: ciImageForTime runs on any render thread and reads only the store's snapshot and the
// immutable composition; everything else runs on the main thread.

#include "platform/foundation/PropertyList.h"
#include "platform/imaging/CIImage.h"
#include "platform/quartz/QuartzInputStore.h"
#include "platform/quartz/QuartzRenderer.h"

#include <memory>

namespace vtl {

class CompositionQuartzObject;

class QuartzRenderer {
public:
    // object may be null (a picture at the default size, no undo).
    QuartzRenderer(quartz::CompositionRef composition, CompositionQuartzObject* object);
    ~QuartzRenderer();
    QuartzRenderer(const QuartzRenderer&) = delete;
    QuartzRenderer& operator=(const QuartzRenderer&) = delete;

    // Null when the size or time gives no picture.
    CIImage ciImageForTime(double timeSeconds) const;

    PropertyList compositionSettings() const;
    // Sets the values and keeps them as the undo values; registers no undo.
    void setSettingsFromDictionary(const PropertyList& settings);
    // Sets the values as one undoable change and redraws the object.
    void setSettingsFromPropertyList(const PropertyList& settings);
    bool compositionHasSettableInputValues() const;

    const quartz::CompositionRef& composition() const { return composition_; }
    // What the parameter view edits; every change there is one undoable change of the object.
    quartz::InputStore& renderer() { return store_; }

private:
    void inputValueChanged(quartz::InputStore::Change change);
    void registerUndoOfSettings(const PropertyList& previous);

    quartz::CompositionRef composition_;
    CompositionQuartzObject* object_;
    quartz::Renderer engine_;
    quartz::InputStore store_;
    int observation_ = 0;
    PropertyList nextUndoSettingsDictionary_;
};

} // namespace vtl
