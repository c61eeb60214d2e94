#pragma once
// The contextual menu of a clip as data: which items a right click (for the selection) or the
// clip's menu button (for that clip alone) offers, in order, with their titles, actions, targets,
// the objects they act on, tags, check marks, indentation, separators and the add-animation
// submenu. Items hold the objects weakly: an undo between opening and choosing may take them away,
// and the actions check again. Plain values and free functions; the views turn one into a menu.

#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/PropertyList.h"

#include <memory>
#include <string>
#include <vector>

namespace vtl {

class AnimationCatalog;
class CompositionBaseObject;
class EditingState;

enum class ClipMenuAction {
    None, // a title or a group header: not choosable
    EnableAnimations,
    DisableAnimations,
    RevertAll,
    RemoveObjects,
    CopyObjects,
    SetMask,
    RemoveMask,
    AddAnimation,
    GenerateSnippet,
    Split,
    InsertStill,
    SeparateDependentTracks,
    AddDependentTrack,
    ShowClipDetails,
    PrintDebugInfo,
    Rename,
    ToggleShowFPS,
    SetStretchMode,
    ShiftLeft,
    TransitionLeft,
    ExtendLeft,
    ShiftRight,
    TransitionRight,
    ExtendRight,
    SelectOwner, // the dependency menu of a dependent clip's label
    RemoveOwner,
};

// Who carries an action out: the timeline, the document's menu commands or the clip's body.
enum class ClipMenuTarget { None, Controller, Document, ContentView };

// Where the menu was asked for: the button's menu is for its clip alone.
enum class ClipMenuOrigin { RightClick, MenuButton };

using WeakObjectList = std::vector<std::weak_ptr<CompositionBaseObject>>;

struct ClipMenuItem {
    enum class Kind { Item, Separator, Submenu };
    Kind kind = Kind::Item;
    // A key of the default string table, or the text itself when literalTitle is set.
    std::string title;
    bool literalTitle = false;
    ClipMenuAction action = ClipMenuAction::None;
    ClipMenuTarget target = ClipMenuTarget::None;
    WeakObjectList representedObjects;
    int tag = 0;
    bool checked = false;
    int indentation = 0;
    bool enabled = true;
    // The animation group an AddAnimation item applies.
    std::shared_ptr<const PlistDictionary> animation;
    std::vector<ClipMenuItem> submenu;

    // The first represented object, when it is still alive.
    std::shared_ptr<CompositionBaseObject> representedObject() const;
    // The represented objects that are still alive.
    ObjectList livingRepresentedObjects() const;
};

// What the menu reads besides the objects; the window gathers it after the selection is settled.
struct ClipMenuConditions {
    bool canSplit = false;       // the document's split command would do something
    bool canInsertStill = false; // the document's insert-still command would
    bool canGenerateSnippet = false;
    bool showsFrameRates = false;                 // clip labels show recordings' frame rates
    bool alternates = false;                      // Alt was held as the menu opened
    const AnimationCatalog* animations = nullptr; // none: an empty add-animation submenu
};

// Transitions and objects whose time cannot be set by hand have no menu.
bool clipHasMenu(const CompositionBaseObject& object);
// The objects a menu acts on. A right click on a clip that is not selected selects it alone first.
ObjectList clipMenuObjects(const std::shared_ptr<CompositionBaseObject>& object, ClipMenuOrigin origin,
                           EditingState& editing);
// The menu of the clip's object for those objects; empty when the clip has no menu. With
// alternates, the two alternate items stand in place of the item above them.
std::vector<ClipMenuItem> clipMenuItems(const std::shared_ptr<CompositionBaseObject>& object,
                                        const ObjectList& objects, ClipMenuOrigin origin,
                                        const ClipMenuConditions& conditions);
enum class NeighbourSide { Previous, Next };
enum class NeighbourMove { Shift, Transition, Extend };
// Whether the clip may shift, transition or extend to its neighbour on that side: it has one
// there, no transition on that side and is not joined by transitions on both; a transition needs
// a neighbour that makes transitions and a clip that is not audio; only texts, shapes and pictures
// extend.
bool neighbourMoveApplies(const CompositionBaseObject& object, NeighbourSide side, NeighbourMove move);

// The menu of a dependent clip's dependency mark: select its owner, or stop depending on it.
std::vector<ClipMenuItem> dependencyMenuItems(const std::shared_ptr<CompositionBaseObject>& object);

// A clip's label text: its name, and a recording's frame rates while they are shown.
std::string clipLabelText(const CompositionBaseObject& object, bool showsFrameRates);

// The add-animation submenu for an object: a header per group, its animations indented below,
// a separator between groups.
std::vector<ClipMenuItem> animationsMenuItems(const AnimationCatalog& catalog,
                                              const std::shared_ptr<CompositionBaseObject>& object);

} // namespace vtl
