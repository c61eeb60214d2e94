#pragma once
// The single-window chooser without its window: the list it shows, the preview steps and the
// choice that starts the recording. Main thread only. Once closed it ignores list passes and
// previews that arrive late, so a capture finishing after the chooser closed changes nothing.

#include "platform/foundation/Result.h"
#include "recordui/RecordWindowApplication.h"
#include "recordui/WindowListModel.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vtl {

class UserDefaults;

// Remembers the window's title ("lastRecordedWindowTitle") and starts its recording on the screen
// holding most of it; fails, starting nothing, when the window lies on no screen. The chooser and
// the status menu both start window recordings through this.
Status recordListedWindow(RecordWindowApplication& application, UserDefaults& defaults,
                          const WindowListEntry& entry, const std::vector<Rect>& screens);

class SingleWindowSelection {
public:
    SingleWindowSelection(RecordWindowApplication& application, UserDefaults& defaults,
                          std::int64_t ownProcessID);

    const WindowListModel& model() const { return model_; }
    void rebuild(const std::vector<WindowDescription>& frontFirst);
    WindowListChanges update(const std::vector<WindowDescription>& frontFirst);

    std::optional<std::uint32_t> nextPreviewWindow();
    // True when a row took the picture (its preview needs drawing again).
    bool previewFinished(std::uint32_t windowID, std::optional<WindowPixels> pixels);

    // Why the row cannot be recorded (it lies on no screen); nullopt when it can. `screens` in the
    // window list's coordinates.
    std::optional<std::string> refusal(std::size_t flatIndex, const std::vector<Rect>& screens) const;
    // Remembers the window's title and starts its recording on the screen holding most of it.
    Status record(std::size_t flatIndex, const std::vector<Rect>& screens);

    void close() { closed_ = true; }
    bool closed() const { return closed_; }

private:
    RecordWindowApplication& application_;
    UserDefaults& defaults_;
    WindowListModel model_;
    bool closed_ = false;
};

} // namespace vtl
