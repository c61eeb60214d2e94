/*
 * Builds a clip's contextual menu as plain data: a list of items with title, action, target and
 * weak references to the objects they concern. clipMenuObjects settles which objects the menu is
 * about, and clipMenuItems turns them, the clicked clip and the given conditions into items.
 * neighbourMoveApplies is the rule shared with ClipMenuActions, which asks it again before it
 * carries out a move, so offer and action can't drift apart. The composition is not edited here;
 * the one thing changed is the selection, in clipMenuObjects. Titles are keys unless literalTitle
 * is set.
 */
#include "timeline/ClipMenuSpec.h"

#include "editing/EditingState.h"
#include "editing/timeline/ClipEditingObjects.h"
#include "model/ShownName.h"
#include "objects/AnimationCatalog.h"
#include "objects/CompositionImageObject.h"
#include "objects/CompositionShapeObject.h"
#include "objects/CompositionTextObject.h"
#include "tracks/CompositionGeneratedSpeechTrackObject.h"
#include "tracks/CompositionVistrelTrack.h"
#include "tracks/reader/VistrelRecording.h"

#include <algorithm>
#include <cstdio>

namespace vtl {

// For an item about several objects this is the first of them. Null when the item names none or
// the first has died, even if later ones still live.
std::shared_ptr<CompositionBaseObject> ClipMenuItem::representedObject() const {
    return representedObjects.empty() ? nullptr : representedObjects.front().lock();
}

// Objects that died since the menu was built are left out and the rest keep their order, so the
// result can be shorter than the list in the item.
ObjectList ClipMenuItem::livingRepresentedObjects() const {
    ObjectList living;
    living.reserve(representedObjects.size());
    for (const auto& weak : representedObjects)
        if (auto object = weak.lock()) living.push_back(std::move(object));
    return living;
}

namespace {

// The range constructor turns each shared pointer into a weak one, so an open menu doesn't keep a
// removed object alive.
WeakObjectList weakListOf(const ObjectList& objects) {
    return WeakObjectList(objects.begin(), objects.end());
}

// Sets what most items need and leaves the other fields at their defaults; callers then set
// enabled, tag, indentation or literalTitle. Items that act on the selection or the whole document
// pass no objects.
ClipMenuItem menuItem(const char* titleKey, ClipMenuAction action, ClipMenuTarget target,
                      WeakObjectList represented = {}) {
    ClipMenuItem item;
    item.title = titleKey;
    item.action = action;
    item.target = target;
    item.representedObjects = std::move(represented);
    return item;
}

ClipMenuItem menuSeparator() {
    ClipMenuItem item;
    item.kind = ClipMenuItem::Kind::Separator;
    return item;
}

// Texts, shapes and pictures may simply grow until they touch a neighbour.
bool isExtendable(const CompositionBaseObject& object) {
    return dynamic_cast<const CompositionTextObject*>(&object) ||
           dynamic_cast<const CompositionShapeObject*>(&object) ||
           dynamic_cast<const CompositionImageObject*>(&object);
}

bool isGeneratedSpeech(const CompositionBaseObject& object) {
    return dynamic_cast<const CompositionGeneratedSpeechTrackObject*>(&object) != nullptr;
}

void addNeighbourItems(std::vector<ClipMenuItem>& items,
                       const std::shared_ptr<CompositionBaseObject>& object) {
    const auto& track = object->containerTrack();
    if (!track) return;
    // Incoming is the transition at the clip's start, shared with the previous clip; outgoing is
    // the one at its end.
    const bool incoming = detail::fromTransitionOf(*object) != nullptr;
    const bool outgoing = detail::toTransitionOf(*object) != nullptr;
    // Leaves before the separator is added when both ends already carry a transition, or when the
    // time to the neighbour is negative on both sides. With -1 before and 2 after, the section
    // stays and offers moves to the right.
    if ((incoming && outgoing) ||
        (track->timeToPreviousObject(*object) < 0 && track->timeToNextObject(*object) < 0))
        return;
    items.push_back(menuSeparator());
    struct Entry {
        const char* key;
        ClipMenuAction action;
        NeighbourSide side;
        NeighbourMove move;
    };
    // The order here is the order in the menu. Side and move must match what
    // ClipMenuActions::perform passes for the same action, or an item would be offered under one
    // rule and carried out under another.
    static constexpr Entry entries[] = {
        {"_SequencerView_ShiftToPreviousObject", ClipMenuAction::ShiftLeft, NeighbourSide::Previous,
         NeighbourMove::Shift},
        {"_SequencerView_TransitionToPreviousObject", ClipMenuAction::TransitionLeft, NeighbourSide::Previous,
         NeighbourMove::Transition},
        {"_SequencerView_ExtendToPreviousObject", ClipMenuAction::ExtendLeft, NeighbourSide::Previous,
         NeighbourMove::Extend},
        {"_SequencerView_ShiftToNextObject", ClipMenuAction::ShiftRight, NeighbourSide::Next,
         NeighbourMove::Shift},
        {"_SequencerView_TransitionToNextObject", ClipMenuAction::TransitionRight, NeighbourSide::Next,
         NeighbourMove::Transition},
        {"_SequencerView_ExtendToNextObject", ClipMenuAction::ExtendRight, NeighbourSide::Next,
         NeighbourMove::Extend},
    };
    // Each move is tested by itself, so a clip may be offered Shift towards a neighbour but not
    // Transition or Extend.
    for (const Entry& entry : entries)
        if (neighbourMoveApplies(*object, entry.side, entry.move))
            items.push_back(
                menuItem(entry.key, entry.action, ClipMenuTarget::Controller, weakListOf({object})));
}

} // namespace

bool neighbourMoveApplies(const CompositionBaseObject& object, NeighbourSide side, NeighbourMove move) {
    const auto& track = object.containerTrack();
    if (!track) return false;
    const bool previous = side == NeighbourSide::Previous;
    const bool incoming = detail::fromTransitionOf(object) != nullptr;
    const bool outgoing = detail::toTransitionOf(object) != nullptr;
    // A side already joined by a transition takes no move. A clip with just an incoming transition
    // can still move towards the next one.
    if ((incoming && outgoing) || (previous ? incoming : outgoing)) return false;
    const double gap = previous ? track->timeToPreviousObject(object) : track->timeToNextObject(object);
    // Written as a negation so that a NaN is refused along with negative gaps. A gap of 0 passes:
    // the clips touch, and Transition can still make them overlap.
    if (!(gap >= 0)) return false;
    switch (move) {
    case NeighbourMove::Shift:
        return true;
    case NeighbourMove::Transition: {
        const auto neighbour = previous ? track->previousObject(object) : track->nextObject(object);
        // The neighbour must exist and accept transitions, and the clip itself must not be audio.
        return neighbour && detail::transitionsToOtherObjects(*neighbour) && !object.isAudioObject();
    }
    case NeighbourMove::Extend:
        return isExtendable(object);
    }
    // Reached only by a value that is no named move.
    return false;
}

// Transitions get no menu, nor do objects whose time can't be set by hand. clipMenuItems asks this
// about the clicked clip before it builds anything.
bool clipHasMenu(const CompositionBaseObject& object) {
    return !object.isTransition() && !detail::timeCantManuallyBeSet(object);
}

ObjectList clipMenuObjects(const std::shared_ptr<CompositionBaseObject>& object, ClipMenuOrigin origin,
                           EditingState& editing) {
    if (!object) return {};
    // The menu button speaks for its own clip and leaves the selection as it is.
    if (origin == ClipMenuOrigin::MenuButton) return {object};
    // With A and B selected, opening the menu on C selects C and returns just C, while opening it
    // on A returns both. The selection has to follow the click because some items, such as the
    // animation ones, act on the selection.
    if (!detail::listContains(editing.selectedObjects(), object.get())) editing.setSelectedObjects({object});
    return editing.selectedObjects();
}

std::vector<ClipMenuItem> dependencyMenuItems(const std::shared_ptr<CompositionBaseObject>& object) {
    // Only a dependent clip has an owner to select or remove, so other clips get no items.
    if (!object || !object->isSubtrack()) return {};
    return {menuItem("_SequencerView_DependencyMenu_SelectOwner", ClipMenuAction::SelectOwner,
                     ClipMenuTarget::ContentView, weakListOf({object})),
            menuItem("_SequencerView_DependencyMenu_RemoveDependency", ClipMenuAction::RemoveOwner,
                     ClipMenuTarget::ContentView, weakListOf({object}))};
}

std::string clipLabelText(const CompositionBaseObject& object, bool showsFrameRates) {
    // The cast is tried only when frame rates are shown, so a null recording stands for both "not
    // wanted" and "not a recording track". Either way the plain name is returned.
    const auto* recording = showsFrameRates ? dynamic_cast<const CompositionVistrelTrack*>(&object) : nullptr;
    const auto underlying = recording ? recording->underlyingRecording() : nullptr;
    if (!underlying) return shownName(object.name());
    // A rate of 60 with an average of 58.4 gives " (60 FPS, 58.40 AVG)". snprintf cuts longer text
    // to fit the buffer, and the cast makes the argument match %llu.
    char rates[64];
    std::snprintf(rates, sizeof rates, " (%llu FPS, %2.2f AVG)",
                  static_cast<unsigned long long>(underlying->frameRate()), underlying->averageFrameRate());
    return shownName(object.name()) + rates;
}

std::vector<ClipMenuItem> animationsMenuItems(const AnimationCatalog& catalog,
                                              const std::shared_ptr<CompositionBaseObject>& object) {
    std::vector<ClipMenuItem> items;
    const WeakObjectList self = weakListOf({object});
    for (const AnimationCatalogGroup& group : catalog.groups()) {
        // Separators go between groups, never before the first. Two groups of 2 and 1 animations
        // give 6 items: 3 for the first with its header, a separator, and 2 for the second.
        if (!items.empty()) items.push_back(menuSeparator());
        ClipMenuItem header;
        header.title = group.title;
        header.literalTitle = true;
        // The header is an ordinary item that can't be chosen, with its animations indented below
        // it.
        header.enabled = false;
        items.push_back(std::move(header));
        for (const AnimationCatalogEntry& entry : group.animations) {
            ClipMenuItem item = menuItem("", ClipMenuAction::AddAnimation, ClipMenuTarget::Controller, self);
            item.title = entry.title;
            item.literalTitle = true;
            item.indentation = 1;
            // The item owns a copy of the dictionary, so it doesn't depend on the catalog staying
            // as it is while the menu is open. Copies of the item share it.
            item.animation = std::make_shared<const PlistDictionary>(entry.animation);
            items.push_back(std::move(item));
        }
    }
    return items;
}

std::vector<ClipMenuItem> clipMenuItems(const std::shared_ptr<CompositionBaseObject>& object,
                                        const ObjectList& objects, ClipMenuOrigin origin,
                                        const ClipMenuConditions& conditions) {
    std::vector<ClipMenuItem> items;
    // The objects must hold no null pointers, as the tests below dereference them. An empty result
    // means there is no menu to show.
    if (!object || !clipHasMenu(*object) || objects.empty()) return items;
    const auto any = [&](auto predicate) { return std::any_of(objects.begin(), objects.end(), predicate); };
    const bool anyAudio = any([](const auto& o) { return o->isAudioObject(); });
    // The clicked clip is no transition, as clipHasMenu has ruled that out, but others in the
    // selection may be.
    const bool anyTransition = any([](const auto& o) { return o->isTransition(); });
    // Items about the whole set carry represented; items about the clicked clip alone carry self.
    const WeakObjectList represented = weakListOf(objects);
    const WeakObjectList self = weakListOf({object});
    const bool single = objects.size() == 1;

    // A single audio clip in the set takes away the animation and revert items for all of it.
    if (!anyAudio) {
        // One object with animations enabled is enough to offer Disable, so a mixed set is first
        // switched off as a whole.
        if (any([](const auto& o) { return o->isAnimationEnabled(); }))
            items.push_back(menuItem("_SequencerView_DisableAnimationsMenuTitle",
                                     ClipMenuAction::DisableAnimations, ClipMenuTarget::Controller));
        else
            items.push_back(menuItem("_SequencerView_EnableAnimationsMenuTitle",
                                     ClipMenuAction::EnableAnimations, ClipMenuTarget::Controller));
        items.push_back(
            menuItem("_SequencerView_RevertMenuTitle", ClipMenuAction::RevertAll, ClipMenuTarget::Document));
    }
    items.push_back(menuItem("_SequencerView_RemoveObjectMenuTitle", ClipMenuAction::RemoveObjects,
                             ClipMenuTarget::Controller, represented));
    items.push_back(menuItem("_SequencerView_CopyObjectMenuTitle", ClipMenuAction::CopyObjects,
                             ClipMenuTarget::Document));
    // The mask items belong to the menu button only, where the menu is about one clip. A clip that
    // is itself a mask gets neither; the others get Remove or Set, depending on whether they have
    // one.
    if (origin == ClipMenuOrigin::MenuButton) {
        const auto* rectangular = detail::rectangularOf(*object);
        if (rectangular && rectangular->canHaveMask() && !detail::isAMask(*object))
            items.push_back(detail::hasMask(*object)
                                ? menuItem("_SequencerView_RemoveMaskMenuTitle", ClipMenuAction::RemoveMask,
                                           ClipMenuTarget::Controller, self)
                                : menuItem("_SequencerView_SetMaskMenuTitle", ClipMenuAction::SetMask,
                                           ClipMenuTarget::Controller, self));
    }
    if (!anyTransition && !anyAudio) {
        ClipMenuItem submenu;
        submenu.kind = ClipMenuItem::Kind::Submenu;
        submenu.title = "_SequencerView_AddAnimationMenu";
        // Without a catalog the submenu is still listed, but empty.
        if (conditions.animations) submenu.submenu = animationsMenuItems(*conditions.animations, object);
        items.push_back(std::move(submenu));
    }
    ClipMenuItem snippet = menuItem("_SequencerView_GenerateSnippet", ClipMenuAction::GenerateSnippet,
                                    ClipMenuTarget::Controller, represented);
    // Disabled rather than left out, unlike Split and Insert Still below, which appear only when
    // they can be used.
    snippet.enabled = conditions.canGenerateSnippet;
    items.push_back(std::move(snippet));
    // The separator is added only when at least one of the two items follows it.
    if (conditions.canSplit || conditions.canInsertStill) items.push_back(menuSeparator());
    if (conditions.canSplit)
        items.push_back(
            menuItem("_SequencerView_SplitObjects", ClipMenuAction::Split, ClipMenuTarget::Document));
    if (conditions.canInsertStill)
        items.push_back(
            menuItem("_SequencerView_InsertStill", ClipMenuAction::InsertStill, ClipMenuTarget::Document));
    items.push_back(menuSeparator());

    if (any([](const auto& o) { return o->hasDependentTracks(); }))
        items.push_back(menuItem("_SequencerView_SeparateDependentClips",
                                 ClipMenuAction::SeparateDependentTracks, ClipMenuTarget::Controller,
                                 represented));
    // Dependent tracks are one level deep: a clip that is a dependent track itself isn't offered
    // another.
    if (single && !object->isTransition() && !object->isSubtrack())
        items.push_back(menuItem("_SequencerView_AddDependentTrack", ClipMenuAction::AddDependentTrack,
                                 ClipMenuTarget::Controller, self));
    if (single && !object->isTransition()) {
        items.push_back(menuSeparator());
        // Generated speech gets neither the details nor the debugging item, but still the frame
        // rate or rename item below.
        if (!isGeneratedSpeech(*object)) {
            if (conditions.alternates) {
                ClipMenuItem debug = menuItem("Print Debug info to console", ClipMenuAction::PrintDebugInfo,
                                              ClipMenuTarget::Controller);
                debug.literalTitle = true;
                items.push_back(std::move(debug));
            } else {
                items.push_back(menuItem("_SequencerView_InspectObject", ClipMenuAction::ShowClipDetails,
                                         ClipMenuTarget::Controller, self));
            }
        }
        // The alternate menu replaces Rename with the frame rate switch, whose title names what
        // choosing it will do. These texts are shown as written and not looked up as keys.
        if (conditions.alternates) {
            ClipMenuItem fps = menuItem(conditions.showsFrameRates ? "Hide FPS Info" : "Show FPS Info",
                                        ClipMenuAction::ToggleShowFPS, ClipMenuTarget::Controller);
            fps.literalTitle = true;
            items.push_back(std::move(fps));
        } else {
            items.push_back(menuItem("_SequencerView_RenameObject", ClipMenuAction::Rename,
                                     ClipMenuTarget::ContentView, self));
        }
    }
    if (single && !object->isTransition() && !object->isAudioObject()) {
        items.push_back(menuSeparator());
        // A heading: disabled and without an action, so perform would skip it even if it were
        // chosen.
        ClipMenuItem title =
            menuItem("_SequencerView_Stretch_Title", ClipMenuAction::None, ClipMenuTarget::None);
        title.enabled = false;
        items.push_back(std::move(title));
        struct Mode {
            const char* key;
            StretchMode mode;
        };
        // Listed in menu order, so the position says nothing about the mode.
        for (const Mode& mode : {Mode{"_SequencerView_StretchFrontAndBack", StretchMode::ShiftSecondHalf},
                                 Mode{"_SequencerView_StretchNone", StretchMode::Keep},
                                 Mode{"_SequencerView_StretchRelative", StretchMode::Scale}}) {
            ClipMenuItem item =
                menuItem(mode.key, ClipMenuAction::SetStretchMode, ClipMenuTarget::Controller, self);
            // The tag carries the mode's number to ClipMenuActions::setStretchMode, which tests
            // its range and turns it back into a mode.
            item.tag = static_cast<int>(mode.mode);
            item.indentation = 1;
            // The mark shows the mode at the time the menu is built; choosing the marked item
            // again changes nothing.
            item.checked = object->stretchMode() == mode.mode;
            items.push_back(std::move(item));
        }
    }
    // A neighbour move concerns one clip, so a larger selection gets none of these items.
    if (single) addNeighbourItems(items, object);
    return items;
}

} // namespace vtl
