#pragma once
// Keeps at most one popover of a composition window open: makes its content controller from the
// class name through the registry, shows it through the window's presenter, and tears it down
// (freeResources exactly once) whether it is closed by command, by a toggle or by the user. The
// window closes its popover before any sheet opens and before it goes, so a popover never outlives
// its window. Owned by the main window controller; presenter and defaults are not owned.

#include "mainwindow/CompositionViewController.h"
#include "model/CompositionObjectsContainer.h"

#include <functional>
#include <memory>
#include <string>

namespace vtl {

class CompositionMainWindowController;
class UserDefaults;

// The side of the anchor the popover opens on, in the anchor's coordinates (MinY is its bottom).
enum class PopoverEdge { MinX = 0, MinY = 1, MaxX = 2, MaxY = 3 };
enum class PopoverClosing { Transient, Semitransient };

// The window's side: shows and dismisses the one popover. The anchor is the window's own
// (the widget that was clicked), opaque here; null anchors at nothing.
class PopoverPresenter {
public:
    virtual ~PopoverPresenter();
    // False when the content cannot be shown (the popover then does not open).
    virtual bool presentPopover(CompositionViewController& content, const void* anchor, PopoverEdge edge,
                                PopoverClosing closing) = 0;
    // Closes the shown popover without reporting it back.
    virtual void dismissPopover() = 0;
    virtual bool windowHasAttachedSheet() const { return false; }
    // Takes the content of a popover that closed, once its resources are freed. The content may
    // have closed it from one of its own calls: a presenter on an event loop lets it go when that
    // call has returned, and at the latest as the presenter goes. This one lets it go at once.
    virtual void retire(std::unique_ptr<CompositionViewController> content);
};

using CompositionViewControllerFactory =
    std::function<std::unique_ptr<CompositionViewController>(CompositionMainWindowController& window)>;

// The content controllers by class name; registered by the subsystems that build them. A later
// registration of a name replaces the earlier one; an empty factory removes it.
void registerCompositionViewController(const std::string& className,
                                       CompositionViewControllerFactory factory);
std::unique_ptr<CompositionViewController>
makeCompositionViewController(const std::string& className, CompositionMainWindowController& window);

namespace popovers {
inline constexpr const char* videoLibrary = "LibraryVideoPopoverViewController";
inline constexpr const char* picturesLibrary = "LibraryPicturesPopoverViewController";
inline constexpr const char* videoEffects = "LibraryVideoEffectsPopoverViewController";
inline constexpr const char* audioEffects = "LibraryAudioEffectsPopoverViewController";
inline constexpr const char* animations = "AnimationsPopoverViewController";
inline constexpr const char* snippets = "SnippetsPopoverViewController";
inline constexpr const char* objectsOverview = "ObjectsOverviewViewController";
inline constexpr const char* chapterMarks = "ChaptermarkOverviewViewController";
inline constexpr const char* goToTime = "GoToTimeViewController";
inline constexpr const char* maskRelation = "VTLSequencerMaskRelationEstablishPopoverController";
inline constexpr const char* dependentTrack = "VTLSequencerDepentTrackGenerationPopoverController";
inline constexpr const char* snippetsScrollPositionKey = "SnippetsScrollPosition";
// Posted (no sender) when a drag out of an effect or animation popover begins: the window closes
// its popover.
inline constexpr const char* effectDragStartedNotification = "VistrelDidStartEffectDragNotification";
} // namespace popovers

// The toolbar's popover commands.
enum class PopoverLauncher {
    VideoLibrary,
    PicturesLibrary,
    VideoEffects,
    AudioEffects,
    Animations,
    Snippets
};

class PopoverManager {
public:
    explicit PopoverManager(CompositionMainWindowController& window);
    ~PopoverManager();
    PopoverManager(const PopoverManager&) = delete;
    PopoverManager& operator=(const PopoverManager&) = delete;

    void setPresenter(PopoverPresenter* presenter);
    // Null: the program's standard defaults.
    void setUserDefaults(UserDefaults* defaults) { defaults_ = defaults; }
    void setIgnoreOpeningSheets(bool ignore) { ignoreOpeningSheets_ = ignore; }

    // Stops playback; asking for the open popover's class again closes it; another class replaces
    // it. False when nothing opened (a toggle, an unregistered class, no presenter).
    bool showPopover(const std::string& className, const void* anchor, PopoverEdge edge,
                     PopoverClosing closing = PopoverClosing::Transient, const PopoverInfo& info = {});
    void closeCurrentPopover();
    // The user or the system closed the shown popover.
    void popoverDidClose();

    bool hasPopover() const { return content_ != nullptr; }
    const std::string& currentClassName() const { return className_; }
    CompositionViewController* currentController() const { return content_.get(); }

    // --- Launchers (anchored at the control that sends them, on its top edge)
    bool launch(PopoverLauncher launcher, const void* anchor);
    bool validateLauncher(PopoverLauncher launcher) const;
    // The timeline's pickers, with the candidates the timeline chose; "clips" holds them, "object"
    // the object.
    bool showMaskRelationPopover(const std::shared_ptr<CompositionBaseObject>& object,
                                 const ObjectList& clips, const void* anchor, PopoverEdge edge);
    bool showAddingDependentObjectPopover(const std::shared_ptr<CompositionBaseObject>& object,
                                          const ObjectList& clips, const void* anchor, PopoverEdge edge);

private:
    enum class ClosedBy { Command, User };
    void tearDown(ClosedBy closedBy);
    UserDefaults& defaults() const;

    CompositionMainWindowController& window_;
    PopoverPresenter* presenter_ = nullptr;
    UserDefaults* defaults_ = nullptr;
    std::unique_ptr<CompositionViewController> content_;
    std::string className_;
    bool ignoreOpeningSheets_ = false;
};

} // namespace vtl
