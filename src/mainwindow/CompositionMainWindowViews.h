#pragma once
// What the main window controller asks of the widgets of its window: the popover, the toolbar,
// the transport bar, the timeline, the preview, alerts and the window frame. The window's views
// implement it; without one (tools, tests) the defaults do nothing. Not owned by the controller.

#include "document/CompositionDocumentWindow.h"
#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/Geometry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vtl {

class CompositionBaseState;
class CompositionChapterMark;

class CompositionMainWindowViews {
public:
    virtual ~CompositionMainWindowViews();

    virtual void closeCurrentPopover() {}
    // The inspector stops following the selection while the snippets popover is open.
    virtual void stopInspectorObserving() {}
    virtual void resumeInspectorObserving() {}
    // The toolbar's language chooser at its place, offering these languages with one chosen; or
    // none.
    virtual void showLanguageChooser(const std::vector<std::int32_t>& /*languageCodes*/,
                                     std::int32_t /*selected*/) {}
    virtual void hideLanguageChooser() {}
    // The toolbar items and menu items whose enabling follows the editing state.
    virtual void revalidateToolbarItems() {}
    // The transport bar.
    virtual void setTransportMaxTime(double /*seconds*/) {}
    virtual void setPlaybackFPS(double /*framesPerSecond*/) {}
    virtual void showCopyMediaProgress() {}
    virtual void hideCopyMediaProgress() {}
    virtual void prepareToShowAudioExtractionProgress() {}
    virtual void showAudioExtractionProgress(double /*fraction*/) {}
    // The timeline and the preview.
    virtual void updateSequencerView() {}
    // The time scale read from the document's package (not yet checked).
    virtual void setSequencerPixelsPerSecond(double /*pixelsPerSecond*/) {}
    virtual void updatePreviewView() {}
    virtual void animatedScrollToObjects(const ObjectList& /*objects*/) {}
    // The canvas resize sheet, opened from elsewhere than the menu (the inspector).
    virtual void openResizeCanvasSheet() {}
    // An effect dragged over the canvas that the object's keyframe cannot take: the timeline says so
    // at the object's clip.
    virtual void showEffectCantBeAddedToState(const std::string& /*effectName*/,
                                              const std::shared_ptr<CompositionBaseObject>& /*object*/,
                                              const std::shared_ptr<CompositionBaseState>& /*state*/) {}
    // The timeline's name editor for a chapter mark just made.
    virtual void showEditorForChapterMark(const std::shared_ptr<CompositionChapterMark>& /*mark*/) {}
    virtual void takeValuesFromInspector() {}
    // The same before a save: the typing in the inspector goes on as the user left it.
    virtual void takeValuesFromInspectorForSave() { takeValuesFromInspector(); }
    virtual void setGuides(const std::vector<double>& /*horizontal*/,
                           const std::vector<double>& /*vertical*/) {}
    virtual void contentViewDidAddToSuperView() {}
    // Questions and the hover menus.
    virtual DocumentAlertAnswer runAlert(const DocumentAlert& /*alert*/) { return {}; }
    virtual void beep() {}
    virtual void hideAllMenus() {}
    // The export sheets of the window's composition.
    virtual void startExport() {}
    // While work runs beside the main thread: a modal progress sheet over the window, or (a save)
    // its input held until the end; the window's close waits for the end. Nested.
    virtual void beginProgressSheet(const std::string& /*titleKey*/) {}
    virtual void endProgressSheet() {}
    virtual void beginHoldingInput() {}
    virtual void endHoldingInput() {}
    // A save that waits for a file another program holds: a modal sheet over the window says which,
    // and its Cancel cancels the save, until the wait is over.
    virtual void beginSaveWait(const SaveWait& /*wait*/) {}
    virtual void endSaveWait() {}
    // The window's frame and its screen.
    virtual Rect windowFrame() const { return {}; }
    virtual Size screenSize() const { return {}; }
    virtual void setWindowFrame(const Rect& /*frame*/) {}
    virtual void resizeWindowToGoodInitialSize() {}
};

} // namespace vtl
