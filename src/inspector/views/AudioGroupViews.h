#pragma once
// The contents of an audio track's groups: the mute switch, the volume slider (a drag is one undo
// step), and each effect unit's editing view, made by the factory the program installs (the
// views of effect units are the audio layer's) and followed in height as it grows; a unit without
// a view shows a note. The unit's view edits through the group's handle, never the unit itself.

#include <QWidget>
#include <functional>
#include <memory>

namespace vtl {

class AudioUnitEditHandle;
class InspectorContentViewRegistry;

// Makes the editing view of the unit the handle reaches (null: the group shows its note).
using AudioUnitViewFactory =
    std::function<QWidget*(const std::shared_ptr<AudioUnitEditHandle>& handle, QWidget* parent)>;
void setAudioUnitViewFactory(AudioUnitViewFactory factory);

void registerAudioContentViews(InspectorContentViewRegistry& registry);

} // namespace vtl
