#pragma once
// The single-window chooser's list, kept current by diffing the window manager's list ten times a
// second. One structure only: groups in order, each holding its rows, and every row carries its
// entry, its browser identity and its last preview, so the flat index, the group ranges and the
// browser items can never disagree. Also the queue of windows whose preview is due. Main thread
// only; the preview worker is handed a window number and hands back pixels.

#include "recordui/WindowListEntries.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace vtl {

struct WindowListRow {
    WindowListEntry entry;
    std::string imageUID; // unique for the row's life; a browser redraws by it
    std::optional<WindowPixels> preview;
    std::int64_t imageVersion = 0; // grows with every new preview
};

struct WindowListRange {
    std::size_t location = 0;
    std::size_t length = 0;
    friend bool operator==(const WindowListRange&, const WindowListRange&) = default;
};

struct WindowListModelGroup {
    std::string applicationName;
    std::vector<WindowListRow> rows;
    WindowListRange range;     // in the flat order
    std::int64_t ownerPID = 0; // the last row's
};

struct WindowListInsertion {
    std::size_t index = 0;
    bool needsInsertion = true; // no element has exactly this name
    friend bool operator==(const WindowListInsertion&, const WindowListInsertion&) = default;
};

// Where `name` goes among `names` (kept in case-insensitive order): the first exact match, else
// between the neighbours it sorts strictly between, else at the end.
WindowListInsertion windowListInsertionIndex(const std::string& name, const std::vector<std::string>& names);

struct WindowListChanges {
    std::vector<std::uint32_t> removed;
    std::vector<std::uint32_t> renamed;
    std::vector<std::uint32_t> added; // in the order they were inserted
    bool any() const { return !removed.empty() || !renamed.empty() || !added.empty(); }
};

class WindowListModel {
public:
    explicit WindowListModel(std::int64_t ownProcessID);

    // Rebuilds from scratch; every listed window's preview becomes due, front window first.
    void rebuild(const std::vector<WindowDescription>& frontFirst);
    // Drops rows whose window left the screen, renames rows whose title changed, inserts new
    // qualifying windows at the front of their group and queues their previews first.
    WindowListChanges update(const std::vector<WindowDescription>& frontFirst);

    std::size_t count() const;
    const std::vector<WindowListModelGroup>& groups() const { return groups_; }
    // Rows in the flat order (the groups' rows one group after the other).
    const WindowListRow& row(std::size_t flatIndex) const;
    std::optional<std::size_t> flatIndexOf(std::uint32_t windowID) const;

    // The window whose preview to take next, skipping numbers no longer listed; refills the queue
    // in list order when it ran dry. nullopt while the list is empty.
    std::optional<std::uint32_t> nextPreviewWindow();
    // A preview came back: stored on the row when the window is still listed (true), dropped
    // otherwise. Either way the number leaves the queue.
    bool previewFinished(std::uint32_t windowID, std::optional<WindowPixels> pixels);
    const std::deque<std::uint32_t>& previewQueue() const { return queue_; }

private:
    WindowListRow* findRow(std::uint32_t windowID);
    WindowListRow makeRow(const WindowListEntry& entry);
    void insertRow(WindowListRow row);
    void recomputeRanges();

    std::int64_t ownProcessID_;
    std::uint64_t nextUID_ = 1;
    std::vector<WindowListModelGroup> groups_;
    std::deque<std::uint32_t> queue_;
};

// The screen holding the largest part of the window, and the window relative to it; nullopt when
// the window lies on no screen at all (it cannot be recorded). `screens` in the window's
// coordinates.
struct WindowRecordPlacement {
    Rect rect;
    int screenIndex = 0;
    friend bool operator==(const WindowRecordPlacement&, const WindowRecordPlacement&) = default;
};
std::optional<WindowRecordPlacement> windowRecordPlacement(const Rect& windowRect,
                                                           const std::vector<Rect>& screens);

} // namespace vtl
