/*
 * Ties each attribute kind to two strings through one table, read in both directions: from an
 * attribute name to its kind, and from a kind to its inspector class name. Both lookups scan the
 * table from the top and report a miss in their return value.
 */
#include "snippets/SnippetConfiguration.h"

#include <array>
#include <utility>

namespace vtl {

namespace {

struct AttributeKindName {
    SnippetAttributeKind kind;
    const char* attributeName;
    const char* inspectorClass;
};

// The array length is written out, so a new kind needs both a row here and a larger count.
constexpr std::array<AttributeKindName, 11> attributeKindNames{{
    {SnippetAttributeKind::Color, "color", "SnippetAttributeInspectorColor"},
    {SnippetAttributeKind::Font, "font", "SnippetAttributeInspectorFont"},
    {SnippetAttributeKind::BackgroundColor, "backgroundColor", "SnippetAttributeInspectorBackgroundColor"},
    {SnippetAttributeKind::Frame, "frame", "SnippetAttributeInspectorFrame"},
    {SnippetAttributeKind::Timing, "timing", "SnippetAttributeInspectorTiming"},
    {SnippetAttributeKind::Angle, "angle", "SnippetAttributeInspectorAngle"},
    {SnippetAttributeKind::Text, "text", "SnippetAttributeInspectorText"},
    {SnippetAttributeKind::Number, "number", "SnippetAttributeInspectorNumber"},
    {SnippetAttributeKind::Point, "point", "SnippetAttributeInspectorPoint"},
    {SnippetAttributeKind::Hotkey, "hotkey", "SnippetAttributeInspectorHotkey"},
    {SnippetAttributeKind::Track, "track", "SnippetAttributeInspectorTrack"},
}};

} // namespace

// The comparison is exact and case-sensitive: "backgroundColor" is found, "BackgroundColor" gives
// no value.
std::optional<SnippetAttributeKind> snippetAttributeKindNamed(std::string_view attributeName) {
    for (const auto& entry : attributeKindNames)
        if (attributeName == entry.attributeName) return entry.kind;
    return std::nullopt;
}

// A kind without a row yields an empty string.
std::string snippetInspectorClassName(SnippetAttributeKind kind) {
    for (const auto& entry : attributeKindNames)
        if (entry.kind == kind) return entry.inspectorClass;
    return {};
}

} // namespace vtl
