#pragma once
// The timeline pane as the composition window sees it. The window library cannot show the
// timeline's views itself (views of other subsystems are not linked into it), so the program
// registers a factory that makes the pane; without one the window shows an empty pane.

#include "model/CompositionObjectsContainer.h"

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace vtl {

class CompositionBaseState;
class CompositionChapterMark;
class CompositionDocument;
class CompositionMainWindowController;

class TimelinePane {
public:
    virtual ~TimelinePane();

    // The pane's widget, owned by the pane until the window reparents it.
    virtual QWidget* widget() = 0;
    // Null detaches the pane from its document (the window closes).
    virtual void setDocument(CompositionDocument* document) = 0;
    // The time was changed by hand: the timeline refreshes and follows the playhead.
    virtual void updateSequencerView() = 0;
    // A scale stored in the document: ignored when not finite or not positive, else clamped.
    virtual void applyArchivedPixelsPerSecond(double pixelsPerSecond) = 0;
    // Glides to bring the objects' clips into view.
    virtual void animatedScrollToObjects(const ObjectList& objects) = 0;
    // Scrolls to the object's clip and says there that the effect cannot be added to the state
    // (or to the object when the state is null).
    virtual void showEffectCantBeAddedToState(const std::string& /*effectName*/,
                                              const std::shared_ptr<CompositionBaseObject>& /*object*/,
                                              const std::shared_ptr<CompositionBaseState>& /*state*/) {}
    // Opens the name editor at the chapter mark's flag.
    virtual void showEditorForChapterMark(const std::shared_ptr<CompositionChapterMark>& /*mark*/) {}
};

// The pane reads and changes the window's time, playback and selection through its controller,
// which outlives the pane.
using TimelinePaneFactory =
    std::function<std::unique_ptr<TimelinePane>(CompositionMainWindowController& host)>;

} // namespace vtl
