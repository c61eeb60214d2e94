#pragma once
// What the recordings list and its popovers ask of the record window for one recording: make a
// composition of it, export, delete, rename or reveal it, and whether an unsaved composition uses
// it. Implemented by the record window; not owned; main thread.

#include <memory>

namespace vtl {

class View;
class VTLRecordingsLibraryControllerRecording;

class RecordingActionsTarget {
public:
    using Recording = std::shared_ptr<VTLRecordingsLibraryControllerRecording>;
    virtual void createCompositionForRecording(const Recording& recording) = 0;
    virtual void exportRecording(const Recording& recording) = 0;
    // Asks first; only the confirmation's Delete moves it to the trash.
    virtual void deleteRecording(const Recording& recording, View* viewForPopover) = 0;
    virtual void renameRecording(const Recording& recording, View* viewForPopover) = 0;
    virtual void revealRecordingInFinder(const Recording& recording) = 0;
    virtual bool recordingIsUsedByUnsavedDocument(const Recording& recording) const = 0;

protected:
    ~RecordingActionsTarget() = default;
};

} // namespace vtl
