#pragma once
// What the pane needs to build one inspector group: the content's nib name, the controller class,
// the title key, the title-bar option bits, the key of the group in the collapse record and, for
// effect groups, the effect it shows. Plain data, made by the plan functions and read by the pane
// and the group registry.

#include <cstddef>
#include <cstdint>
#include <string>

namespace vtl {

// Title-bar option bits of a group (the stored meaning of each bit is fixed).
namespace inspector_option {
inline constexpr std::uint32_t NoTitleBar = 0x1;
inline constexpr std::uint32_t EditCenter = 0x2;
inline constexpr std::uint32_t EditMask = 0x4;
inline constexpr std::uint32_t Presets = 0x8;
inline constexpr std::uint32_t Remove = 0x10;
inline constexpr std::uint32_t ProgressSpinner = 0x20;
inline constexpr std::uint32_t EndMarker = 0x40;
inline constexpr std::uint32_t EndMarkerActive = 0x80;
inline constexpr std::uint32_t MoveUp = 0x100;
inline constexpr std::uint32_t MoveDown = 0x200;
inline constexpr std::uint32_t RemoveEffect = 0x400;
} // namespace inspector_option

struct InspectorGroupSpec {
    std::string nibName;
    std::string controllerClass;
    // Looked up in the inspector strings table; the document groups use the main table.
    std::string titleKey;
    std::uint32_t options = 0;
    std::string serializationKey;
    bool isEffect = false;
    std::string effectName;
    // Effect groups: the effect's place in the object's list (audio units: in the track's chain).
    std::size_t effectIndex = 0;
    // Speech-text groups: the unlocalized language name after "Speech_".
    std::string objectTextKey;

    bool operator==(const InspectorGroupSpec&) const = default;
};

} // namespace vtl
