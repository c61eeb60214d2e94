#pragma once
// Keeps the keyframe markers of the states in force at the current time highlighted, in every
// clip's strip and its rows: on every change of the current time while stopped, when playback
// stops, and a pass after keyframes, their times or the clips change. While playing nothing is
// highlighted. Owned by the sequencer pane, which outlives the scene and editing state it is given.

#include "platform/foundation/NotificationCenter.h"
#include "timeline/ScopedKeyObservation.h"

#include <QObject>
#include <set>
#include <vector>

namespace vtl {

class CompositionBaseObject;
class CompositionBaseState;
class CompositionObjectsContainer;
class EditingState;
class VTLSequencerView;

class CurrentTimeStateHighlight : public QObject {
    Q_OBJECT
public:
    CurrentTimeStateHighlight(VTLSequencerView& scene, EditingState& editingState, QObject* parent);
    ~CurrentTimeStateHighlight() override;

    // The composition whose keyframes are highlighted; null for none.
    void setContainer(CompositionObjectsContainer* container);
    // At once; also after a strip shows or hides its rows.
    void redoCurrentTimeStateHighlight();
    // Once, after the current pass.
    void scheduleRedo();
    const std::set<const CompositionBaseState*>& highlightedStates() const { return states_; }

private:
    void clear();

    VTLSequencerView& scene_;
    EditingState& editingState_;
    CompositionObjectsContainer* container_ = nullptr;
    std::set<const CompositionBaseState*> states_;
    std::set<const CompositionBaseObject*> clips_;
    bool redoPending_ = false;
    std::vector<ScopedKeyObservation> editingObservations_;
    std::vector<ScopedKeyObservation> containerObservations_;
    std::vector<ScopedNotificationObserver> notifications_;
};

} // namespace vtl
