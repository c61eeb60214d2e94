/*
 * Guards a window list model with a closed flag and turns a chosen row into a recording. List
 * passes and previews go to model_ only while open; refusal and record do not look at the flag.
 * Both check the row index themselves, because the list can shrink between a choice and its use.
 */
#include "recordui/SingleWindowSelection.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

namespace vtl {

SingleWindowSelection::SingleWindowSelection(RecordWindowApplication& application, UserDefaults& defaults,
                                             std::int64_t ownProcessID)
    : application_(application)
    , defaults_(defaults)
    , model_(ownProcessID) {}

void SingleWindowSelection::rebuild(const std::vector<WindowDescription>& frontFirst) {
    if (!closed_) model_.rebuild(frontFirst);
}

WindowListChanges SingleWindowSelection::update(const std::vector<WindowDescription>& frontFirst) {
    return closed_ ? WindowListChanges{} : model_.update(frontFirst);
}

std::optional<std::uint32_t> SingleWindowSelection::nextPreviewWindow() {
    return closed_ ? std::nullopt : model_.nextPreviewWindow();
}

bool SingleWindowSelection::previewFinished(std::uint32_t windowID, std::optional<WindowPixels> pixels) {
    return !closed_ && model_.previewFinished(windowID, std::move(pixels));
}

// Uses the same placement test as recordListedWindow, so a row that passes here is refused there
// only if its entry or the screens have changed since.
std::optional<std::string> SingleWindowSelection::refusal(std::size_t flatIndex,
                                                          const std::vector<Rect>& screens) const {
    if (flatIndex >= model_.count()) return localizedString("SingleWindow_NothingSelected");
    if (!windowRecordPlacement(model_.row(flatIndex).entry.windowRect, screens))
        return localizedString("SingleWindow_WindowOnNoScreen");
    return std::nullopt;
}

Status SingleWindowSelection::record(std::size_t flatIndex, const std::vector<Rect>& screens) {
    if (flatIndex >= model_.count()) return Status::failure(localizedString("SingleWindow_NothingSelected"));
    return recordListedWindow(application_, defaults_, model_.row(flatIndex).entry, screens);
}

// The placement is worked out first, so a window on no screen neither changes the stored title nor
// starts anything.
Status recordListedWindow(RecordWindowApplication& application, UserDefaults& defaults,
                          const WindowListEntry& entry, const std::vector<Rect>& screens) {
    const std::optional<WindowRecordPlacement> placement = windowRecordPlacement(entry.windowRect, screens);
    if (!placement) return Status::failure(localizedString("SingleWindow_WindowOnNoScreen"));
    // The recording starts even if the title cannot be stored; that failure is only logged.
    if (Status stored = defaults.set("lastRecordedWindowTitle", PropertyList(entry.windowName)); !stored)
        logMessage(stored.error());
    application.startRecordSingleWindow(entry.windowID, placement->rect, entry.ownerPID,
                                        placement->screenIndex);
    // Success means the start was handed to the application, not that a recording is running.
    return Status::success();
}

} // namespace vtl
