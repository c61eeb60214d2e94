/*
 * Turns one front-to-back list of the system's windows into the rows and groups a user can pick
 * from. windowListEntries filters with windowQualifiesForList and sorts what is left by
 * application name; groupWindowListEntries then cuts that sorted list into runs of equal names.
 * Nothing is kept between calls.
 */
#include "recordui/WindowListEntries.h"

#include <algorithm>
#include <cctype>

namespace vtl {

namespace {

// The bytes are compared as unsigned char because std::tolower is undefined for negative values.
// "Zoom" and "zoom" count as equal here, so the stable sort leaves them front first.
bool applicationNameBefore(const WindowListEntry& a, const WindowListEntry& b) {
    return std::lexicographical_compare(
        a.applicationName.begin(), a.applicationName.end(), b.applicationName.begin(),
        b.applicationName.end(),
        [](unsigned char x, unsigned char y) { return std::tolower(x) < std::tolower(y); });
}

} // namespace

bool windowQualifiesForList(const WindowDescription& window, std::int64_t ownProcessID) {
    using Type = WindowDescription::Type;
    switch (window.type) {
    case Type::Normal:
    case Type::Dialog:
    case Type::Utility:
    case Type::Toolbar:
    case Type::Splash:
        break;
    default:
        return false;
    }
    // An owner of 0 passes even when ownProcessID is 0 as well. The opacity test is exact: 0.99
    // keeps a window out.
    return window.windowID != 0 && window.opacity == 1.0 &&
           (window.ownerPID == 0 || window.ownerPID != ownProcessID) &&
           window.frame.width() >= windowListMinimumSidePoints &&
           window.frame.height() >= windowListMinimumSidePoints;
}

std::vector<WindowListEntry> windowListEntries(const std::vector<WindowDescription>& frontFirst,
                                               std::int64_t ownProcessID) {
    std::vector<WindowListEntry> entries;
    for (const WindowDescription& window : frontFirst) {
        if (!windowQualifiesForList(window, ownProcessID)) continue;
        entries.push_back({window.ownerName, window.title, window.windowID, window.frame, window.ownerPID});
    }
    std::stable_sort(entries.begin(), entries.end(), applicationNameBefore);
    return entries;
}

std::vector<WindowListGroup> groupWindowListEntries(const std::vector<WindowListEntry>& sorted) {
    std::vector<WindowListGroup> groups;
    for (const WindowListEntry& entry : sorted) {
        // Looks at the last group alone, so the input must be sorted already: A, B, A would give
        // three groups.
        if (groups.empty() || groups.back().applicationName != entry.applicationName)
            groups.push_back({entry.applicationName, {}, 0});
        groups.back().entries.push_back(entry);
        groups.back().ownerPID = entry.ownerPID;
    }
    return groups;
}

} // namespace vtl
