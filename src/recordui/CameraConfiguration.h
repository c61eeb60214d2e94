#pragma once
// The camera popover's choices without its widgets: which cameras are listed, which one is
// selected, whether camera recording can be switched on, and when the preview runs. It stores
// "captureDeviceUniqueID" and reads "iSightCapture" (which the check box's binding writes).
// The camera list comes from the caller (reading it opens devices: a worker's job). Owned by the
// popover; main thread.

#include "platform/foundation/UserDefaults.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vtl {

inline constexpr const char* captureDeviceUniqueIDKey = "captureDeviceUniqueID";
inline constexpr const char* iSightCaptureKey = "iSightCapture";

struct CameraListEntry {
    std::string uniqueID;
    std::string name;   // empty: shown as "Unnamed camera"
    bool inUse = false; // held by another program
};

class CameraConfiguration {
public:
    // Shows the camera (nullopt: stops the preview); answers whether the picture now runs.
    using Preview = std::function<bool(const std::optional<std::string>& uniqueID)>;

    CameraConfiguration(UserDefaults& defaults, Preview preview);

    // The popover opened with this camera list.
    void start(std::vector<CameraListEntry> cameras);
    // Reloads the list and settles the selection; answers whether a camera is selected.
    bool doCameraSearch(std::vector<CameraListEntry> cameras);
    // After the check box's binding stored the new "iSightCapture".
    void useCameraClicked();
    void cameraListSelectionChanged(const std::string& uniqueID);
    // The preview's camera failed to open or start after its start was accepted: the hint shows,
    // and a camera just chosen in the list is forgotten.
    void previewFailed();
    // `cameras` is the list after the change.
    void cameraConnected(const std::string& uniqueID, std::vector<CameraListEntry> cameras);
    void cameraDisconnected(const std::string& uniqueID, std::vector<CameraListEntry> cameras);

    // The cameras not in use, in the system's order.
    const std::vector<CameraListEntry>& listed() const { return listed_; }
    const std::optional<std::string>& selection() const { return selection_; }
    bool checkBoxEnabled() const { return checkBoxEnabled_; }
    bool hintVisible() const { return hintVisible_; }

private:
    bool recordingOn() const;
    void storeSelection();

    UserDefaults& defaults_;
    Preview preview_;
    std::vector<CameraListEntry> listed_;
    std::optional<std::string> selection_;
    bool checkBoxEnabled_ = false;
    bool hintVisible_ = true;
    bool lastStartFromList_ = false;
};

} // namespace vtl
