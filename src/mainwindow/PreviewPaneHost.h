#pragma once
// What the preview pane asks of the composition window it sits in: the document and the editing
// state it shows, and the few calls through which playback and the canvas change them. The main
// window controller implements it; the preview never reaches the other panes. Main thread only.

#include <memory>
#include <string>
#include <vector>

namespace vtl {

class CompositionBaseObject;
class CompositionBaseState;
class CompositionDocument;
class EditingState;

class PreviewPaneHost {
public:
    virtual ~PreviewPaneHost();

    // Null while the window has no document.
    virtual CompositionDocument* document() = 0;
    virtual EditingState& editingState() = 0;
    // A playback tick moved the playhead; not a manual change.
    virtual void setCurrentTimeFromPlayback(double seconds) = 0;
    // The clock reached the end, or the canvas was clicked while playing.
    virtual void stopPlay() = 0;
    // Frames shown per second while playing, for the transport bar.
    virtual void setPlaybackFPS(double framesPerSecond) = 0;
    // The scroll wheel over the canvas: unless playing, moves the playhead by the delta.
    virtual void addTimeIntervalToCurrentTime(double deltaSeconds) = 0;
    // The user placed, moved or removed a helper line on the canvas (canvas units); the window
    // keeps them for the document.
    virtual void helperLinesChanged(const std::vector<double>& /*horizontal*/,
                                    const std::vector<double>& /*vertical*/) {}
    // Objects a drop on the canvas made: the timeline scrolls to them.
    virtual void
    animatedScrollToObjects(const std::vector<std::shared_ptr<CompositionBaseObject>>& /*objects*/) {}
    // An effect dragged over an object whose keyframe cannot take it: the timeline scrolls to the
    // object and shows that the state refuses the effect. Nothing where the timeline does not.
    virtual void showEffectCantBeAddedToState(const std::string& /*effectName*/,
                                              const std::shared_ptr<CompositionBaseObject>& /*object*/,
                                              const std::shared_ptr<CompositionBaseState>& /*state*/) {}
    // The canvas's context menu removes or copies the selection through the document's Delete and
    // Copy; without a window that runs them the items stay disabled.
    virtual bool canRemoveOrCopySelection(bool /*copy*/) { return false; }
    virtual void removeOrCopySelection(bool /*copy*/) {}
};

} // namespace vtl
