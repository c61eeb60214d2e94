/*
 * Fills values_ from the current track at the playhead and writes changes back through edit(). The
 * reading is repeated when the preset store or the track's click sound flag changes, and the
 * setters check against what it left: an index means a place in the lists last read. Presets are
 * exchanged by a helper that registers its own reversal. The closer of an open preset editor is
 * kept as a callback that runs once, when the object changes or leaves the composition, or when
 * the group is torn down or destroyed.
 */
#include "inspector/MouseCursorVisualizationGroupController.h"

#include "inspector/MouseVisualizationController.h"
#include "model/CompositionObjectsContainer.h"
#include "model/CompositionUndoManager.h"
#include "objects/MouseVisualization.h"
#include "platform/foundation/Localization.h"
#include "tracks/CompositionTrackObject.h"

#include <algorithm>

namespace vtl {

namespace {

// Sets the track's style and registers the way back, which registers its own way back again.
void swapMouseStyle(const std::weak_ptr<CompositionTrackObject>& weakTrack,
                    const std::shared_ptr<MouseVisualization>& style, CompositionUndoManager* undo) {
    // The undo entry holds the track weakly, so it doesn't keep a track alive; once the track is
    // gone the swap does nothing.
    std::shared_ptr<CompositionTrackObject> track = weakTrack.lock();
    if (!track) return;
    // Read before the new style is set, since this is what the undo entry must restore. Going from
    // A to B registers a swap to A; undoing runs that swap, which finds B as the previous style
    // and registers it for redo.
    std::shared_ptr<MouseVisualization> previous = track->mouseVisualizationStyle();
    if (undo)
        undo->registerUndo(track.get(),
                           [weakTrack, previous, undo] { swapMouseStyle(weakTrack, previous, undo); });
    track->setMouseVisualization(style);
}

} // namespace

std::vector<MouseCursorKindItem> mouseCursorKindItems(bool hasRecordedCursorImages) {
    std::vector<MouseCursorKindItem> items;
    if (hasRecordedCursorImages)
        items.push_back({localizedString("MouseCursorKind_Recorded"), MouseCursorKind::Recorded});
    items.push_back({localizedString("MouseCursorKind_Arrow"), MouseCursorKind::Arrow});
    items.push_back({localizedString("MouseCursorKind_RedRing"), MouseCursorKind::RedRing});
    items.push_back({localizedString("MouseCursorKind_BlackDot"), MouseCursorKind::BlackDot});
    return items;
}

MouseCursorVisualizationPropertiesViewController::MouseCursorVisualizationPropertiesViewController(
    InspectorGroupSpec spec, MouseVisualizationController* store)
    : InspectorGroupViewController(std::move(spec))
    , store_(store ? store : &MouseVisualizationController::sharedInstance()) {
    // The callback captures this, so the token is kept for the destructor to end the observation.
    storeToken_ = store_->addObserver("visualizations", KeyValueObservingOptions::none, this,
                                      [this](const KeyValueChange&) { takeValuesFromObject(); });
}

MouseCursorVisualizationPropertiesViewController::~MouseCursorVisualizationPropertiesViewController() {
    // Expired before the editor is closed, so a callback run by the closing already sees through
    // lifetime() that the group is ending.
    alive_.reset();
    closeEditor();
    // The store can outlive the group; an observer left behind would call into a destroyed object.
    store_->removeObserver(storeToken_);
}

std::shared_ptr<CompositionTrackObject> MouseCursorVisualizationPropertiesViewController::track() const {
    return std::dynamic_pointer_cast<CompositionTrackObject>(currentObject());
}

void MouseCursorVisualizationPropertiesViewController::tearDown() {
    closeEditor();
}

void MouseCursorVisualizationPropertiesViewController::closeEditor() {
    // The member is emptied before the closer runs, so a closer that leads back here finds nothing
    // to call, and a second closeEditor does nothing.
    if (std::function<void()> close = std::exchange(closeEditor_, {})) close();
}

void MouseCursorVisualizationPropertiesViewController::currentObjectChanged() {
    // An editor open on the previous object ends with it.
    closeEditor();
    InspectorGroupViewController::currentObjectChanged();
}

void MouseCursorVisualizationPropertiesViewController::installObjectObservers() {
    if (std::shared_ptr<CompositionTrackObject> shown = track()) {
        observeObject(shown, "audiblizesMouseClicks", [this] { takeValuesFromObject(); });
    }
}

void MouseCursorVisualizationPropertiesViewController::rebuildVisualizationsPopup() {
    std::shared_ptr<CompositionTrackObject> shown = track();
    if (!shown) {
        values_.presetMenu = {};
        values_.presetIndex.reset();
        return;
    }
    // The menu is replaced before the index is looked up, because the index counts items of the
    // new menu. A track without a style leaves no index.
    values_.presetMenu = visualizationsMenuForObject(*store_, shown.get(), container(), false, true);
    values_.presetIndex.reset();
    if (const std::shared_ptr<MouseVisualization>& style = shown->mouseVisualizationStyle())
        values_.presetIndex = values_.presetMenu.indexOfUid(style->uid);
}

void MouseCursorVisualizationPropertiesViewController::takeValuesFromObjectIsPlaying(bool playing) {
    std::shared_ptr<CompositionTrackObject> shown = track();
    // A track can still be the current object after it has left its container, so holding a
    // pointer to it isn't enough to enable the group.
    const bool inComposition = shown && container() && container()->containsObject(shown.get());
    if (!inComposition) {
        // Deleted or undone away: an open editor must not edit it any longer.
        closeEditor();
        values_ = {};
        return;
    }
    // During playback the values are filled once, if the group was not yet enabled, and then left
    // as they are until a reading with playback stopped.
    if (playing && values_.enabled) return;
    const double time = currentTime();
    values_.enabled = true;
    values_.visualizesMouseCursor = shown->visualizesMouseCursorAtTime(time);
    const MetadataSnapshot<CursorImageEntry> cursorImages = shown->mouseCursorImages();
    values_.kinds = mouseCursorKindItems(cursorImages && !cursorImages->empty());
    // The index depends on whether the recorded cursor is offered: BlackDot is item 3 with
    // recorded images and item 2 without them. A track set to Recorded but lacking images matches
    // no item and leaves the index empty.
    values_.kindIndex.reset();
    const MouseCursorKind kind = shown->mouseCursorKindAtTime(time);
    for (std::size_t i = 0; i < values_.kinds.size(); ++i)
        if (values_.kinds[i].kind == kind) values_.kindIndex = i;
    values_.visualizesMouseEvents = shown->visualizesMouseEventsAtTime(time);
    values_.audiblizesMouseClicks = shown->audiblizesMouseClicks();
    rebuildVisualizationsPopup();
}

Status MouseCursorVisualizationPropertiesViewController::setVisualizesMouseCursor(bool flag) {
    // The playhead is read once, before the edit starts, and that time is what the setter gets.
    const double time = currentTime();
    return edit("Show Pointer", [&](CompositionBaseObject& object) -> Status {
        auto* shown = dynamic_cast<CompositionTrackObject*>(&object);
        if (!shown) return fail("The object has no recorded pointer.");
        shown->setVisualizesMouseCursor(flag, time);
        return {};
    });
}

Status MouseCursorVisualizationPropertiesViewController::setMouseCursorKindAtIndex(std::size_t index) {
    if (index >= values_.kinds.size()) return fail("No such pointer kind.");
    // The index is turned into a kind at once, so the rest of the path doesn't depend on the order
    // of the list.
    return setMouseCursorKind(values_.kinds[index].kind);
}

Status MouseCursorVisualizationPropertiesViewController::setMouseCursorKind(MouseCursorKind kind) {
    // Checked against the list last read. That list is empty while the group is disabled, so every
    // kind is refused then.
    const bool offered = std::any_of(values_.kinds.begin(), values_.kinds.end(),
                                     [kind](const MouseCursorKindItem& item) { return item.kind == kind; });
    if (!offered) return fail("That pointer kind is not offered for this recording.");
    const double time = currentTime();
    return edit("Pointer Kind", [&](CompositionBaseObject& object) -> Status {
        auto* shown = dynamic_cast<CompositionTrackObject*>(&object);
        if (!shown) return fail("The object has no recorded pointer.");
        shown->setMouseCursorKind(kind, time);
        return {};
    });
}

Status MouseCursorVisualizationPropertiesViewController::setVisualizesMouseEvents(bool flag) {
    const double time = currentTime();
    return edit("Show Clicks", [&](CompositionBaseObject& object) -> Status {
        auto* shown = dynamic_cast<CompositionTrackObject*>(&object);
        if (!shown) return fail("The object has no recorded pointer.");
        shown->setVisualizesMouseEvents(flag, time);
        return {};
    });
}

Status MouseCursorVisualizationPropertiesViewController::setAudiblizesMouseClicks(bool flag) {
    return edit("Click Sounds", [&](CompositionBaseObject& object) -> Status {
        auto* shown = dynamic_cast<CompositionTrackObject*>(&object);
        if (!shown) return fail("The object has no recorded pointer.");
        // This setter takes no time, unlike the other switches: the flag isn't written at the
        // playhead.
        shown->setAudiblizesMouseClicks(flag);
        return {};
    });
}

Status MouseCursorVisualizationPropertiesViewController::chooseMenuItem(std::size_t index) {
    if (index >= values_.presetMenu.items.size()) return fail("No such menu item.");
    // Copied rather than referenced, so the item stays valid if applying its preset rebuilds
    // presetMenu.
    const VisualizationMenuItem item = values_.presetMenu.items[index];
    switch (item.kind) {
    case VisualizationMenuItem::Kind::Preset:
        return setMouseVisualization(item.visualization);
    case VisualizationMenuItem::Kind::EditPresets:
        editPresets();
        return {};
    default:
        return {};
    }
}

Status MouseCursorVisualizationPropertiesViewController::setMouseVisualization(
    const std::shared_ptr<BaseVisualization>& v) {
    // A null pointer and a preset of another type both end as null here and are refused.
    auto style = std::dynamic_pointer_cast<MouseVisualization>(v);
    if (!style) return fail("No mouse preset is chosen.");
    std::shared_ptr<CompositionTrackObject> shown = track();
    // Choosing the preset the track already has succeeds without adding an undo step. The
    // comparison is by pointer, so an equal copy still counts as a change.
    if (shown && shown->mouseVisualizationStyle() == style) return {};
    // Without a container this is null, and the swap then sets the style without registering a way
    // back.
    CompositionUndoManager* undo = container() ? container()->undoManager() : nullptr;
    return edit("Mouse Visualization", [&](CompositionBaseObject& object) -> Status {
        auto* target = dynamic_cast<CompositionTrackObject*>(&object);
        if (!target) return fail("The object has no recorded pointer.");
        swapMouseStyle(std::dynamic_pointer_cast<CompositionTrackObject>(target->shared_from_this()), style,
                       undo);
        return {};
    });
}

void MouseCursorVisualizationPropertiesViewController::editPresets() {
    // Does nothing until the view has handed in an opener and a track of the composition is shown.
    if (!values_.enabled || !openEditor_) return;
    openEditor_();
}

} // namespace vtl
