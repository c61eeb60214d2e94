/*
 * Describes the window's toolbar as data and holds the rules around it. One table supplies the
 * spec lookup and the list of allowed items, while the default layout is a separate list naming a
 * selection of the same identifiers. Validation depends only on an identifier and a state
 * snapshot, so it has to be asked again when playback or selection changes. Aligning is the one
 * operation here that edits the composition, and it does so inside an edit transaction.
 */
#include "mainwindow/MainWindowToolbar.h"

#include "editing/EditTransaction.h"

namespace vtl {

namespace {

using Kind = ToolbarItemKind;

// The array size is fixed at 16 and has to grow with each new entry. The row order is also the
// order of the allowed identifiers. An empty last column means that the item names no action.
constexpr std::array<ToolbarItemSpec, 16> toolbarItemSpecs{{
    {toolbar::textTool, Kind::Button, "Text", "Toolbar_Text", "addText"},
    {toolbar::shapeTool, Kind::PullDownMenu, "Shape", "Toolbar_Shape", ""},
    {toolbar::alignObjects, Kind::PullDownMenu, "Align", "Toolbar_Align", ""},
    {toolbar::exportItem, Kind::PullDownMenuWithMenuForm, "Export", "Toolbar_Export", ""},
    {toolbar::videoLibrary, Kind::Button, "_Video_Library", "Toolbar_Video_Library", "showVideoLibrary"},
    {toolbar::generatedSpeech, Kind::Button, "Generated Speech", "Toolbar_Speech", "addGeneratedSpeech"},
    {toolbar::languageChooser, Kind::LanguageChooser, "Language", "", "languageSelected"},
    {toolbar::videoEffects, Kind::Button, "_Video_Effects", "Toolbar_Video_Effects", "showVideoEffects"},
    {toolbar::audioEffects, Kind::Button, "_Audio_Effects", "Toolbar_Audio_Effects", "showAudioEffects"},
    {toolbar::animations, Kind::Button, "_Animations", "Toolbar_Animations", "showAnimations"},
    {toolbar::snippets, Kind::Button, "_Snippets", "Toolbar_Snippets", "showSnippets"},
    {toolbar::audioRecord, Kind::ButtonWithMenuForm, "Voice Over", "Toolbar_Mic", "addAudioAnnotation"},
    {toolbar::zoomPopup, Kind::PopUpMenu, "Zoom", "", ""},
    {toolbar::picturesLibrary, Kind::Button, "_Pictures_Library", "Toolbar_Pictures_Library",
     "showPicturesLibrary"},
    {toolbar::flexibleSpace, Kind::FlexibleSpace, "", "", ""},
    {toolbar::space, Kind::Space, "", "", ""},
}};

} // namespace

// Both spaces share the zero size after the switch. With no default case, compilers can warn when
// a new kind is not handled.
Size toolbarItemSize(ToolbarItemKind kind) {
    switch (kind) {
    case Kind::Button:
    case Kind::ButtonWithMenuForm:
        return Size{32, 23};
    case Kind::PullDownMenu:
    case Kind::PullDownMenuWithMenuForm:
        return Size{44, 23};
    case Kind::PopUpMenu:
        return Size{64, 23};
    case Kind::LanguageChooser:
        return Size{160, 24};
    case Kind::FlexibleSpace:
    case Kind::Space:
        break;
    }
    return Size{0, 0};
}

// Compares by content and returns a pointer into the constant table, so it stays valid while the
// program runs; an unknown identifier gives null.
const ToolbarItemSpec* toolbarItemSpec(std::string_view identifier) {
    for (const ToolbarItemSpec& spec : toolbarItemSpecs)
        if (identifier == spec.identifier) return &spec;
    return nullptr;
}

std::vector<std::string> toolbarAllowedItemIdentifiers() {
    std::vector<std::string> identifiers;
    for (const ToolbarItemSpec& spec : toolbarItemSpecs)
        identifiers.emplace_back(spec.identifier);
    return identifiers;
}

// The flexible space is listed three times, so these identifiers are not unique. The language
// chooser is allowed but not part of the default set.
std::vector<std::string> toolbarDefaultItemIdentifiers(bool hasMediaLibrary) {
    std::vector<std::string> identifiers{
        toolbar::snippets,        toolbar::videoLibrary, toolbar::textTool,      toolbar::shapeTool,
        toolbar::generatedSpeech, toolbar::alignObjects, toolbar::flexibleSpace, toolbar::videoEffects,
        toolbar::audioEffects,    toolbar::animations,   toolbar::flexibleSpace, toolbar::zoomPopup,
        toolbar::flexibleSpace,   toolbar::audioRecord,  toolbar::space,         toolbar::exportItem,
    };
    // The index counts positions in the list above, so reordering or shortening that list can move
    // the pictures item, and an index past its end would be undefined behaviour.
    if (hasMediaLibrary)
        identifiers.insert(identifiers.begin() + toolbar::picturesLibraryIndex, toolbar::picturesLibrary);
    return identifiers;
}

bool validateToolbarItem(std::string_view identifier, const ToolbarValidationState& state) {
    // Playback disables every item, whatever is selected, so this test comes before the others.
    if (state.playing) return false;
    if (identifier == toolbar::videoEffects || identifier == toolbar::animations ||
        identifier == toolbar::alignObjects)
        return state.hasVisualSelection;
    if (identifier == toolbar::audioEffects) return state.hasAudioSelection;
    if (identifier == toolbar::exportItem) return state.exportAvailable && state.hasObjects;
    if (identifier == toolbar::audioRecord) return state.voiceOverAvailable;
    // Items without a rule of their own, and unknown identifiers too, are enabled whenever nothing
    // plays.
    return true;
}

// Tags hold thousandths because a menu tag is a whole number: 250 gives 0.25 and 1000 gives 1.
double zoomFactorForTag(int tag) {
    return tag * 0.001;
}

// Runs the arrangement as a single step of a transaction named "Align".
Status alignObjectsFromToolbar(CompositionObjectsContainer& container, const ObjectList& objects, double time,
                               ArrangeCriterion criterion) {
    EditTransaction edit(container, "Align");
    edit.step([&] {
        container.arrangeObjects(objects, time, criterion);
        return Status{};
    });
    // The step itself always reports a default Status, so what the caller learns is the outcome of
    // the commit.
    return edit.commit();
}

} // namespace vtl
