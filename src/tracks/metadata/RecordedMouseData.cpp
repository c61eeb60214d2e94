/*
 * Reads the property list of recorded pointer data and builds the snapshots of a
 * PreparedMouseMetadata. prepareRecordingMouseMetadata fetches the file and scale and hands them
 * to prepareMouseMetadata, which runs readList once per list with a small reader that either
 * returns a typed entry or refuses it. One counter of refused entries runs through all these
 * calls. Events and focus rectangles must be ascending before preparedMouseEvents and
 * thinnedFocusRects see them, because both work on the gaps between neighbours. The remaining
 * functions work on finished lists: one selects clicks by the switch, the others turn entries back
 * into dictionaries.
 */
#include "tracks/metadata/RecordedMouseData.h"

#include "platform/foundation/Log.h"
#include "tracks/reader/VistrelRecording.h"

#include <cmath>
#include <utility>

namespace vtl {

namespace {

// A finite "time" of an entry, or nothing.
std::optional<double> timeOf(const PropertyList& entry) {
    std::optional<double> time = entry.numberForKey("time");
    // A NaN compares false with everything, so letting one through would break the ordering test,
    // the sorts and the gap arithmetic further down.
    if (!time || !std::isfinite(*time)) return std::nullopt;
    return time;
}

std::optional<Point> pointOf(const PropertyList& entry, std::string_view key) {
    const std::string* text = entry.stringForKey(key);
    if (!text) return std::nullopt;
    std::optional<Point> point = parsePoint(*text);
    // Points are stored as text; a missing key, text that does not parse and a non-finite
    // coordinate all give the same empty result, so callers test only once.
    if (!point || !std::isfinite(point->x) || !std::isfinite(point->y)) return std::nullopt;
    return point;
}

std::optional<Rect> rectOf(const PropertyList& entry, std::string_view key) {
    const std::string* text = entry.stringForKey(key);
    if (!text) return std::nullopt;
    std::optional<Rect> rect = parseRect(*text);
    // Only finiteness is checked; zero or negative sizes pass through unchanged.
    if (!rect || !std::isfinite(rect->origin.x) || !std::isfinite(rect->origin.y) ||
        !std::isfinite(rect->size.width) || !std::isfinite(rect->size.height))
        return std::nullopt;
    return rect;
}

// Reads the entries of one list of the file, counting those that `read` refuses.
template <typename Entry, typename Read>
std::vector<Entry> readList(const PropertyList* file, std::string_view key, std::size_t& dropped, Read read) {
    std::vector<Entry> entries;
    const PlistArray* raw = file ? file->arrayForKey(key) : nullptr;
    // A missing list is not damage: it gives an empty result and leaves the counter alone.
    if (!raw) return entries;
    entries.reserve(raw->size());
    for (const PropertyList& item : *raw) {
        // Items that are not dictionaries never reach `read`, yet count as dropped like those it
        // refuses. The counter is added to, never reset, so one variable can total several lists.
        std::optional<Entry> entry = item.isDictionary() ? read(item) : std::nullopt;
        if (entry)
            entries.push_back(std::move(*entry));
        else
            ++dropped;
    }
    return entries;
}

bool ascending(const auto& entries) {
    // Starting at 1 makes empty and single-entry lists ascending; equal times pass too, so they
    // trigger no sort.
    for (std::size_t i = 1; i < entries.size(); ++i)
        if (entries[i].time < entries[i - 1].time) return false;
    return true;
}

} // namespace

std::vector<MouseClickEntry> preparedMouseEvents(const std::vector<MouseClickEntry>& events) {
    std::vector<MouseClickEntry> clicks;
    for (const MouseClickEntry& event : events)
        if (event.eventType == 1) clicks.push_back(event);
    std::size_t first = 0;
    // Stops at the first click within the limit, so later clicks are not tested: times 10 and 8000
    // both stay.
    while (first < clicks.size() && clicks[first].time > latestFirstClickSeconds)
        ++first;
    clicks.erase(clicks.begin(), clicks.begin() + static_cast<std::ptrdiff_t>(first));
    // front() below needs at least one click.
    if (clicks.empty()) return clicks;
    std::uint32_t clickCount = 0;
    std::uint32_t clickID = 0;
    // Starting from the first click's own time makes its gap 0, so it takes the else branch and
    // gets count 1 and ID 0.
    double previous = clicks.front().time;
    for (MouseClickEntry& click : clicks) {
        // The gap is measured from the previous click, not from the start of the run, and exactly
        // 0.5 s still continues it. Times 1.0, 1.4, 1.8, 3.0 get counts 1, 2, 3, 1 and IDs 0, 0,
        // 0, 1.
        if (click.time - previous > clickRunGapSeconds) {
            clickCount = 1;
            ++clickID;
        } else {
            ++clickCount;
        }
        click.clickCount = clickCount;
        click.clickID = clickID;
        previous = click.time;
    }
    return clicks;
}

std::vector<FocusRectEntry> thinnedFocusRects(std::vector<FocusRectEntry> entries) {
    if (entries.size() < 2) return entries;
    std::vector<FocusRectEntry> kept;
    kept.reserve(entries.size());
    for (std::size_t i = 0; i + 1 < entries.size(); ++i) {
        // Each entry is compared with its neighbour in the input, not with the last one kept, so a
        // quick series leaves only its final rectangle. Times 0, 0.3, 0.6, 2.0 keep 0.6 and 2.0; a
        // gap of exactly 0.5 s keeps the entry.
        if (entries[i + 1].time - entries[i].time >= focusThinningSeconds) kept.push_back(entries[i]);
    }
    // The last entry has no successor and always stays, so a non-empty list never becomes empty.
    kept.push_back(entries.back());
    return kept;
}

PreparedMouseMetadata prepareMouseMetadata(const PropertyList* file, double contentScale) {
    if (!std::isfinite(contentScale) || contentScale == 0) contentScale = 1.0;
    // A root that is not a dictionary is treated like a missing file: all lists come out empty and
    // nothing is counted as dropped.
    if (file && !file->isDictionary()) file = nullptr;
    PreparedMouseMetadata prepared;
    std::size_t dropped = 0;

    std::vector<MouseClickEntry> events = readList<MouseClickEntry>(
        file, "mouseEvents", dropped, [](const PropertyList& item) -> std::optional<MouseClickEntry> {
            auto time = timeOf(item);
            auto point = pointOf(item, "point");
            if (!time || !point) return std::nullopt;
            MouseClickEntry event;
            event.time = *time;
            event.point = *point;
            // Without an event type the entry gets 0, which is not a press: it still counts as a
            // recorded event but yields no click.
            event.eventType = item.integerForKey("eventType").value_or(0);
            event.button = item.integerForKey("button").value_or(0);
            return event;
        });
    // Taken before the clicks are filtered, so a recording with wheel turns but no presses still
    // reports events.
    prepared.hasRecordedEvents = !events.empty();
    if (!ascending(events))
        std::stable_sort(events.begin(), events.end(),
                         [](const auto& a, const auto& b) { return a.time < b.time; });

    // Wheel deltas come from the same entries; an entry without them turns nothing.
    std::vector<MouseWheelEntry> wheels;
    if (const PlistArray* raw = file ? file->arrayForKey("mouseEvents") : nullptr) {
        for (const PropertyList& item : *raw) {
            // Button −1 marks a wheel entry; a missing button compares unequal and is skipped as
            // well. Refused entries are not counted here, since the first pass over the same list
            // already did.
            if (!item.isDictionary() || item.integerForKey("button") != -1) continue;
            auto time = timeOf(item);
            auto point = pointOf(item, "point");
            if (!time || !point) continue;
            MouseWheelEntry wheel{*time, *point, item.numberForKey("wheelX").value_or(0),
                                  item.numberForKey("wheelY").value_or(0)};
            if (!std::isfinite(wheel.wheelX)) wheel.wheelX = 0;
            if (!std::isfinite(wheel.wheelY)) wheel.wheelY = 0;
            wheels.push_back(wheel);
        }
    }
    prepared.clicks = makeMetadataSnapshot(preparedMouseEvents(events));
    prepared.wheelEvents = makeMetadataSnapshot(std::move(wheels));

    prepared.locations = makeMetadataSnapshot(readList<MouseLocationEntry>(
        file, "mousePositions", dropped, [](const PropertyList& item) -> std::optional<MouseLocationEntry> {
            auto time = timeOf(item);
            auto point = pointOf(item, "point");
            if (!time || !point) return std::nullopt;
            return MouseLocationEntry{*time, *point};
        }));

    std::vector<FocusRectEntry> focus = readList<FocusRectEntry>(
        file, "focusWindowRects", dropped, [](const PropertyList& item) -> std::optional<FocusRectEntry> {
            auto time = timeOf(item);
            auto rect = rectOf(item, "focusRect");
            if (!time || !rect) return std::nullopt;
            return FocusRectEntry{*time, *rect};
        });
    if (!ascending(focus))
        std::stable_sort(focus.begin(), focus.end(),
                         [](const auto& a, const auto& b) { return a.time < b.time; });
    // Must follow the sort: a step back in time would give a negative gap and remove an entry
    // wrongly.
    focus = thinnedFocusRects(std::move(focus));
    // The recorder stores the origin in points and the size in pixels.
    for (FocusRectEntry& entry : focus) {
        // With a scale of 2, an origin of (100, 50) becomes (200, 100) while an 800 by 600 size
        // stays as it is.
        entry.focusRect.origin.x *= contentScale;
        entry.focusRect.origin.y *= contentScale;
    }
    prepared.focusRects = makeMetadataSnapshot(std::move(focus));

    prepared.cursorImages = makeMetadataSnapshot(readList<CursorImageEntry>(
        file, "mouseCursorImages", dropped, [](const PropertyList& item) -> std::optional<CursorImageEntry> {
            auto time = timeOf(item);
            auto hotspot = pointOf(item, "hotspot");
            const PlistBytes* data = item.dataForKey("mouseTIFFData");
            if (!time || !hotspot || !data) return std::nullopt;
            // The image bytes are copied into shared ownership, so the entry outlives the property
            // list it was read from. Without a visibility flag the cursor counts as visible.
            return CursorImageEntry{*time, std::make_shared<const PlistBytes>(*data), *hotspot,
                                    item.boolForKey("cursorVisible").value_or(true)};
        }));

    prepared.droppedEntries = dropped;
    if (dropped > 0)
        logMessage("The pointer data of the recording has " + std::to_string(dropped) +
                   " damaged entries; they were left out.");
    return prepared;
}

PreparedMouseMetadata prepareRecordingMouseMetadata(const VistrelRecording* recording) {
    if (!recording) return prepareMouseMetadata(nullptr, 1.0);
    const std::optional<PropertyList> file = recording->metaDataWithPath("mouse");
    // The pointer refers to the local optional, which lives until the call returns.
    return prepareMouseMetadata(file ? &*file : nullptr, recording->recordingContentsScale());
}

std::vector<MouseClickEntry> clicksToVisualize(const RecordedMetadataList<MouseClickEntry>& clicks,
                                               const ClickVisualizationSwitch& clickSwitch) {
    if (!clickSwitch.animated) return clickSwitch.on ? clicks.entries() : std::vector<MouseClickEntry>{};
    std::vector<std::pair<double, double>> spans;
    // A switch already on at the start opens a span at time 0.
    bool isOpen = clickSwitch.on;
    double openedAt = 0.0;
    for (const ClickSwitchKeyframe& keyframe : clickSwitch.keyframes) {
        if (keyframe.on) {
            // A repeated "on" keeps the earlier opening time. Starting off, with on at 1, on at 2,
            // off at 3, on at 5 and a duration of 8, the spans are 1 to 3 and 5 to 8.
            if (!isOpen) openedAt = keyframe.time;
            isOpen = true;
        } else if (isOpen) {
            if (keyframe.time > 0.0) spans.emplace_back(openedAt, keyframe.time);
            isOpen = false;
        }
    }
    if (isOpen) spans.emplace_back(openedAt, clickSwitch.duration);
    std::vector<MouseClickEntry> visualized;
    for (const MouseClickEntry& click : clicks.entries()) {
        for (const auto& [from, to] : spans) {
            if (click.time >= from && click.time <= to) {
                visualized.push_back(click);
                // Spans can share an end, such as 0 to 2 and 2 to 5; stopping at the first match
                // keeps a click at 2 from appearing twice.
                break;
            }
        }
    }
    return visualized;
}

PlistArray plistArrayOfClicks(const RecordedMetadataList<MouseClickEntry>& clicks) {
    PlistArray array;
    array.reserve(clicks.size());
    for (const MouseClickEntry& click : clicks.entries()) {
        array.push_back(PropertyList(PlistDictionary{{"time", PropertyList(click.time)},
                                                     {"point", PropertyList(stringFromPoint(click.point))},
                                                     {"eventType", PropertyList(click.eventType)},
                                                     {"button", PropertyList(click.button)},
                                                     {"clickCount", PropertyList(click.clickCount)},
                                                     {"clickID", PropertyList(click.clickID)}}));
    }
    return array;
}

PlistArray plistArrayOfLocations(const RecordedMetadataList<MouseLocationEntry>& locations) {
    PlistArray array;
    array.reserve(locations.size());
    for (const MouseLocationEntry& location : locations.entries()) {
        array.push_back(
            PropertyList(PlistDictionary{{"time", PropertyList(location.time)},
                                         {"point", PropertyList(stringFromPoint(location.point))}}));
    }
    return array;
}

PlistArray plistArrayOfFocusRects(const RecordedMetadataList<FocusRectEntry>& focusRects) {
    PlistArray array;
    array.reserve(focusRects.size());
    for (const FocusRectEntry& entry : focusRects.entries()) {
        // Rectangles from prepareMouseMetadata already have scaled origins, so reading this form
        // back through it would scale them again.
        array.push_back(
            PropertyList(PlistDictionary{{"time", PropertyList(entry.time)},
                                         {"focusRect", PropertyList(stringFromRect(entry.focusRect))}}));
    }
    return array;
}

} // namespace vtl
