#pragma once
// The composition window's toolbar as data: the item identifiers, the allowed and default lists,
// what each item is (kind, label key, image, action, size) and when it is enabled; and the zoom
// menu's tags. The window's views build the toolbar from it. Qt-free.

#include "model/CompositionObjectsContainer.h"
#include "model/VisualCapability.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Result.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace vtl {

namespace toolbar {
inline constexpr const char* textTool = "ToolbarItemTextToolIdentifier";
inline constexpr const char* shapeTool = "ToolbarItemShapeToolIdentifier";
inline constexpr const char* alignObjects = "ToolbarItemAlignObjectsIdentifier";
inline constexpr const char* exportItem = "ToolbarItemExportItemIdentifier";
inline constexpr const char* videoLibrary = "ToolbarItemVideoLibraryItemIdentifier";
inline constexpr const char* generatedSpeech = "ToolbarItemGeneratedSpeechItemIdentifier";
inline constexpr const char* languageChooser = "ToolbarItemLanguageChooserItemIdentifier";
inline constexpr const char* videoEffects = "ToolbarItemVideoEffectsChooserItemIdentifier";
inline constexpr const char* audioEffects = "ToolbarItemAudioEffectsChooserItemIdentifier";
inline constexpr const char* animations = "ToolbarItemAnimationsChooserItemIdentifier";
inline constexpr const char* snippets = "ToolbarItemSnippetsItemIdentifier";
inline constexpr const char* audioRecord = "ToolbarItemAudioRecordItemIdentifier";
inline constexpr const char* zoomPopup = "ToolbarItemZoomPopupItemIdentifier";
inline constexpr const char* picturesLibrary = "ToolbarItemPicturesLibraryItemIdentifier";
inline constexpr const char* flexibleSpace = "ToolbarFlexibleSpaceItemIdentifier";
inline constexpr const char* space = "ToolbarSpaceItemIdentifier";

// Where the language chooser goes while the composition uses more than one language.
inline constexpr int languageChooserIndex = 5;
// Where the pictures library goes when the media library is there.
inline constexpr int picturesLibraryIndex = 2;
} // namespace toolbar

enum class ToolbarItemKind {
    Button,                   // image-only button, 32 × 23
    ButtonWithMenuForm,       // the same, with a menu item standing for it in a text-only toolbar
    PullDownMenu,             // pull-down pop-up button, 44 × 23
    PullDownMenuWithMenuForm, // the same, with a submenu standing for it
    PopUpMenu,                // pop-up button showing the chosen item, 64 × 23
    LanguageChooser,          // the language pop-up, 160 × 24
    FlexibleSpace,
    Space,
};

struct ToolbarItemSpec {
    const char* identifier;
    ToolbarItemKind kind;
    // Localized-string key of the label ("" for spaces).
    const char* labelKey;
    // Image resource name ("" for none).
    const char* image;
    // The controller's action ("" when the item's menu carries the actions).
    const char* action;
};

// The size of an item of the kind (zero for spaces).
Size toolbarItemSize(ToolbarItemKind kind);

// In the allowed order; unknown identifiers give null.
const ToolbarItemSpec* toolbarItemSpec(std::string_view identifier);
std::vector<std::string> toolbarAllowedItemIdentifiers();
// Left to right; the pictures library only when the media library is there.
std::vector<std::string> toolbarDefaultItemIdentifiers(bool hasMediaLibrary);

// What the toolbar's enabling depends on.
struct ToolbarValidationState {
    bool playing = false;
    bool hasVisualSelection = false; // selected objects other than sound, speech and transitions
    bool hasAudioSelection = false;
    bool hasObjects = false;
    // Items whose command another part of the program supplies; disabled until it does.
    bool exportAvailable = false;
    bool voiceOverAvailable = false;
};

bool validateToolbarItem(std::string_view identifier, const ToolbarValidationState& state);

// The align menu's choice: the objects arranged at the time, as one undo step. Fails, changing
// nothing, when the composition cannot change now.
Status alignObjectsFromToolbar(CompositionObjectsContainer& container, const ObjectList& objects, double time,
                               ArrangeCriterion criterion);

// The zoom menu: tag 0 fits the canvas into the pane; otherwise the factor is tag × 0.001.
inline constexpr std::array<int, 6> zoomMenuTags{0, 250, 500, 1000, 2000, 4000};
inline constexpr int zoomFitTag = 0;
double zoomFactorForTag(int tag);

} // namespace vtl
