/*
 * Keeps the camera list, the selection, the check box and the hint in step with the stored
 * settings and the preview. Most changes pass through doCameraSearch, which rebuilds the list,
 * keeps a selection that is still listed and otherwise takes the first camera. The callers then
 * decide whether to ask the preview callback and what to store. lastStartFromList_ links a choice
 * made in the list to a later previewFailed, which forgets only such a choice.
 */
#include "recordui/CameraConfiguration.h"

#include "platform/foundation/Log.h"

#include <algorithm>

namespace vtl {

CameraConfiguration::CameraConfiguration(UserDefaults& defaults, Preview preview)
    : defaults_(defaults)
    , preview_(std::move(preview)) {}

bool CameraConfiguration::recordingOn() const {
    return defaults_.boolForKey(iSightCaptureKey);
}

void CameraConfiguration::storeSelection() {
    if (selection_)
        logIfFailed(defaults_.set(captureDeviceUniqueIDKey, PropertyList(*selection_)),
                    "The chosen camera was not kept");
    else
        defaults_.remove(captureDeviceUniqueIDKey);
}

bool CameraConfiguration::doCameraSearch(std::vector<CameraListEntry> cameras) {
    // Copied before the selection can change, so that only a different camera is written. With "A"
    // remembered and only "B" listed, "B" is stored; with nothing listed, the stored id is left
    // for the caller to handle.
    const std::optional<std::string> remembered = selection_;
    listed_.clear();
    for (CameraListEntry& camera : cameras)
        if (!camera.inUse) listed_.push_back(std::move(camera));
    const auto listedHas = [this](const std::string& id) {
        return std::any_of(listed_.begin(), listed_.end(),
                           [&](const CameraListEntry& c) { return c.uniqueID == id; });
    };
    if (selection_ && !listedHas(*selection_)) selection_.reset();
    if (!selection_ && !listed_.empty()) selection_ = listed_.front().uniqueID;
    if (selection_ && selection_ != remembered) storeSelection();
    checkBoxEnabled_ = selection_.has_value();
    return checkBoxEnabled_;
}

void CameraConfiguration::start(std::vector<CameraListEntry> cameras) {
    selection_ = defaults_.stringForKey(captureDeviceUniqueIDKey);
    if (selection_ && selection_->empty()) selection_.reset();
    // The stored id counts as remembered: the search stores only a different pick.
    lastStartFromList_ = false;
    if (doCameraSearch(std::move(cameras))) {
        const bool on = recordingOn();
        if (on) preview_(selection_);
        hintVisible_ = !on;
    } else {
        // With no camera to select, recording is switched off in the settings too, while the
        // stored camera id stays.
        logIfFailed(defaults_.set(iSightCaptureKey, PropertyList(false)),
                    "Camera recording was not turned off");
        hintVisible_ = true;
    }
}

void CameraConfiguration::useCameraClicked() {
    lastStartFromList_ = false;
    if (!recordingOn()) {
        preview_(std::nullopt);
        hintVisible_ = true;
        return;
    }
    // The cameras already held are settled again, from a copy because the search clears listed_
    // before reading its argument.
    std::vector<CameraListEntry> cameras = listed_;
    if (!doCameraSearch(std::move(cameras))) {
        defaults_.remove(captureDeviceUniqueIDKey);
        selection_.reset();
        return;
    }
    if (preview_(selection_)) hintVisible_ = false;
    storeSelection();
}

void CameraConfiguration::cameraListSelectionChanged(const std::string& uniqueID) {
    selection_ = uniqueID;
    // With recording off the choice lives only in selection_; useCameraClicked stores it once
    // recording is on.
    if (!recordingOn()) return;
    // Set before the preview is asked, so that a failure reported after an accepted start still
    // counts against this choice.
    lastStartFromList_ = true;
    if (preview_(selection_)) {
        hintVisible_ = false;
        storeSelection();
    } else {
        selection_.reset();
        defaults_.remove(captureDeviceUniqueIDKey);
    }
}

void CameraConfiguration::previewFailed() {
    hintVisible_ = true;
    // A failure after any other kind of start shows the hint but keeps the selection and the
    // stored id.
    if (!lastStartFromList_) return;
    lastStartFromList_ = false;
    selection_.reset();
    defaults_.remove(captureDeviceUniqueIDKey);
}

void CameraConfiguration::cameraConnected(const std::string& uniqueID, std::vector<CameraListEntry> cameras) {
    // The new camera takes over the selection if the search lists it; if it is in use, the search
    // falls back to the first listed one.
    selection_ = uniqueID;
    lastStartFromList_ = false;
    doCameraSearch(std::move(cameras));
    if (recordingOn() && selection_) {
        if (preview_(selection_)) hintVisible_ = false;
        // Needed because the search saw the new id as already remembered and so did not store it.
        storeSelection();
    }
}

void CameraConfiguration::cameraDisconnected(const std::string& uniqueID,
                                             std::vector<CameraListEntry> cameras) {
    if (selection_ == uniqueID) {
        preview_(std::nullopt);
        hintVisible_ = true;
        selection_.reset();
    }
    doCameraSearch(std::move(cameras));
    // The search stores a replacement but never removes the key; this call does so when no camera
    // is left.
    storeSelection();
}

} // namespace vtl
