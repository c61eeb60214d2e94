/*
 * Defines the spelling of the keys and the numbers of the event types as compile-time constants.
 * They are part of the stored file: changing a value here, unlike renaming a constant, means that
 * files written earlier no longer match.
 */
#pragma once
// The keys of the package's "mouse" property list, for its writer (the mouse recorder) and its
// readers.

#include <string_view>

namespace vtl::mouse_keys {

inline constexpr std::string_view mouseVisible = "mouseVisible";
inline constexpr std::string_view eventsVisible = "eventsVisible";
inline constexpr std::string_view mousePositions = "mousePositions";
inline constexpr std::string_view mouseEvents = "mouseEvents";
inline constexpr std::string_view mouseCursorImages = "mouseCursorImages";
inline constexpr std::string_view focusWindowRects = "focusWindowRects";

inline constexpr std::string_view pointKey = "point";
inline constexpr std::string_view timeKey = "time";
inline constexpr std::string_view eventTypeKey = "eventType";
inline constexpr std::string_view buttonKey = "button";
inline constexpr std::string_view wheelXKey = "wheelX";
inline constexpr std::string_view wheelYKey = "wheelY";
inline constexpr std::string_view mouseTIFFData = "mouseTIFFData";
inline constexpr std::string_view hotspotKey = "hotspot";
inline constexpr std::string_view cursorVisibleKey = "cursorVisible";
inline constexpr std::string_view focusRectKey = "focusRect";

// "eventType" values.
inline constexpr int buttonDown = 1;
inline constexpr int buttonUp = 2;
// Does not follow on from the button values 1 and 2, so event types cannot be treated as a
// contiguous range or used as a table index.
inline constexpr int wheel = 10;

} // namespace vtl::mouse_keys
