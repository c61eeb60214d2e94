#pragma once
// What RecordWindowController asks of the application: the start operations of the recording
// road, whether an area selection is open, the library folder and whether it is idle.
// Implemented by the application controller; not owned; main thread.

#include "platform/foundation/Geometry.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace vtl {

class RecordWindowApplication {
public:
    virtual ~RecordWindowApplication() = default;

    virtual void startRecordFullscreen(int screenIndex) = 0;
    // `rect` is in the display's own coordinates, origin at its top left.
    virtual void startRecordFixedArea(const Rect& rect, int screenIndex, bool showRecordArea) = 0;
    // Records one window, which the recorder follows as it moves. `rect`: the window relative to
    // its screen, origin at the screen's lower left.
    virtual void startRecordSingleWindow(std::uint32_t windowID, const Rect& rect, std::int64_t ownerPID,
                                         int screenIndex) = 0;
    // Records the screen of the iOS device with that unique id. This system reaches no such
    // device, so an application need not offer it: by default the request is logged and dropped.
    virtual void startRecordIOSDevice(const std::string& uniqueID);
    virtual void setAreaSelectionCurrentlyOpen(bool open) = 0;
    // The recordings library folder.
    virtual std::filesystem::path storePath() const = 0;
    // No recording is being prepared, runs or finishes.
    virtual bool recordingStateIsIdle() const = 0;
};

} // namespace vtl
