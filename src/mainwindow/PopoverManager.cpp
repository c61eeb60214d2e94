/*
 * Runs the life of a window's single popover, from a registry of content factories to teardown. A
 * launcher or picker call ends in showPopover, which closes what is open, makes the content, has
 * the presenter show it and only then keeps it. Closing by command and closing by the user meet in
 * one teardown, which differs in whether the presenter must dismiss anything. The snippets popover
 * carries extra state: its scroll position is stored in the defaults, and inspector observing is
 * paused while it is open.
 */
#include "mainwindow/PopoverManager.h"

#include "document/CompositionDocument.h"
#include "document/UsageStatistics.h"
#include "mainwindow/CompositionMainWindowController.h"
#include "model/CompositionBaseObject.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "tracks/CompositionAudioTrackObject.h"

#include <unordered_map>
#include <utility>

namespace vtl {

namespace {

// The map is built on first use, so a registration made while other static objects are still being
// initialised finds it ready.
std::unordered_map<std::string, CompositionViewControllerFactory>& viewControllerFactories() {
    static std::unordered_map<std::string, CompositionViewControllerFactory> factories;
    return factories;
}

} // namespace

PopoverPresenter::~PopoverPresenter() = default;

void PopoverPresenter::retire(std::unique_ptr<CompositionViewController> content) {
    content.reset();
}

void registerCompositionViewController(const std::string& className,
                                       CompositionViewControllerFactory factory) {
    if (factory)
        viewControllerFactories()[className] = std::move(factory);
    else
        viewControllerFactories().erase(className);
}

std::unique_ptr<CompositionViewController>
makeCompositionViewController(const std::string& className, CompositionMainWindowController& window) {
    auto found = viewControllerFactories().find(className);
    if (found == viewControllerFactories().end()) return nullptr;
    return found->second(window);
}

PopoverManager::PopoverManager(CompositionMainWindowController& window)
    : window_(window) {}

// Closing here still calls the presenter and the window, so both must outlive the manager, or the
// presenter be set to null beforehand.
PopoverManager::~PopoverManager() {
    closeCurrentPopover();
}

void PopoverManager::setPresenter(PopoverPresenter* presenter) {
    if (presenter == presenter_) return;
    // The popover has to be closed through the presenter that showed it, so this comes before the
    // pointer changes.
    closeCurrentPopover();
    presenter_ = presenter;
}

UserDefaults& PopoverManager::defaults() const {
    return defaults_ ? *defaults_ : UserDefaults::standard();
}

bool PopoverManager::showPopover(const std::string& className, const void* anchor, PopoverEdge edge,
                                 PopoverClosing closing, const PopoverInfo& info) {
    if (window_.isPlaying()) window_.stopPlay();
    if (content_) {
        // Compared before closing, because the teardown empties className_.
        const bool same = className_ == className;
        closeCurrentPopover();
        if (same) return false;
    }
    if (!presenter_) return false;
    std::unique_ptr<CompositionViewController> content = makeCompositionViewController(className, window_);
    if (!content) {
        logMessage("No popover content is registered as " + className + ".");
        return false;
    }
    content->setDocument(window_.document());
    if (!presenter_->presentPopover(*content, anchor, edge, closing)) return false;
    // Ownership is taken only once the presenter has accepted, so a refusal leaves the manager
    // without a popover and the content is destroyed on return.
    content_ = std::move(content);
    className_ = className;
    content_->setupWithInfo(info);
    if (className == popovers::snippets)
        content_->restoreScrollPosition(defaults().doubleForKey(popovers::snippetsScrollPositionKey));
    if (CompositionDocument* document = window_.document())
        if (UsageStatistics* statistics = document->statistics())
            statistics->count("OpenPopover_" + className);
    return true;
}

void PopoverManager::closeCurrentPopover() {
    if (!content_) return;
    tearDown(ClosedBy::Command);
}

// The presenter's report that the popover is already gone, so it is not asked to dismiss it. After
// a close by command content_ is empty, and a late report does nothing.
void PopoverManager::popoverDidClose() {
    if (!content_) return;
    tearDown(ClosedBy::User);
}

void PopoverManager::tearDown(ClosedBy closedBy) {
    // Taken out first: whatever freeResources or the presenter set off finds no popover to close
    // a second time.
    std::unique_ptr<CompositionViewController> content = std::move(content_);
    const std::string className = std::exchange(className_, {});
    const bool snippets = className == popovers::snippets;
    // The scroll position is read while the content still has its resources. A failed store is
    // only logged and does not stop the closing.
    if (snippets) {
        if (Status stored = defaults().set(popovers::snippetsScrollPositionKey,
                                           PropertyList(content->scrollPositionToRemember()));
            !stored)
            logMessage(stored.error());
    }
    content->freeResources();
    if (closedBy == ClosedBy::Command && presenter_) presenter_->dismissPopover();
    if (presenter_)
        presenter_->retire(std::move(content));
    else
        content.reset();
    if (!snippets) return;
    const bool sheetAttached = presenter_ && presenter_->windowHasAttachedSheet();
    // Observing resumes only when no sheet is attached. A close by command also leaves it paused
    // while ignoreOpeningSheets_ is set; a close by the user disregards that flag.
    if (closedBy == ClosedBy::Command ? !ignoreOpeningSheets_ && !sheetAttached : !sheetAttached)
        window_.resumeInspectorObserving();
}

bool PopoverManager::launch(PopoverLauncher launcher, const void* anchor) {
    switch (launcher) {
    case PopoverLauncher::VideoLibrary:
        return showPopover(popovers::videoLibrary, anchor, PopoverEdge::MaxY, PopoverClosing::Semitransient);
    case PopoverLauncher::PicturesLibrary:
        return showPopover(popovers::picturesLibrary, anchor, PopoverEdge::MaxY,
                           PopoverClosing::Semitransient);
    case PopoverLauncher::VideoEffects:
        return showPopover(popovers::videoEffects, anchor, PopoverEdge::MaxY);
    case PopoverLauncher::AudioEffects:
        return showPopover(popovers::audioEffects, anchor, PopoverEdge::MaxY);
    case PopoverLauncher::Animations:
        return showPopover(popovers::animations, anchor, PopoverEdge::MaxY);
    case PopoverLauncher::Snippets:
        // Snippets act on nothing selected, and the inspector must not follow their preview.
        window_.setSelectedObjects({}, false, SelectionScope::DeselectEverythingElse);
        // Stopped before showPopover, whose teardown may start it again: with snippets already
        // open this call toggles them shut, and the teardown resumes observing under its usual
        // conditions. Moving the stop after the call would leave it paused with no popover open.
        window_.stopInspectorObserving();
        return showPopover(popovers::snippets, anchor, PopoverEdge::MaxY);
    }
    return false;
}

// Effects and animations need at least one object in the container's cached list, audio effects
// need an audio track object, and the remaining launchers are enabled even without a document.
bool PopoverManager::validateLauncher(PopoverLauncher launcher) const {
    CompositionDocument* document = window_.document();
    const CompositionObjectsContainer* container = document ? document->objectsContainer().get() : nullptr;
    switch (launcher) {
    case PopoverLauncher::VideoEffects:
    case PopoverLauncher::Animations:
        return container && !container->cachedOnlyObjects().empty();
    case PopoverLauncher::AudioEffects:
        if (!container) return false;
        // The cached object lists leave the audio clips out. The kind is asked before the cast,
        // which costs far more when it fails.
        for (const auto& object : container->allObjects())
            if (object->isAudioObject() && std::dynamic_pointer_cast<CompositionAudioTrackObject>(object))
                return true;
        return false;
    default:
        return true;
    }
}

bool PopoverManager::showMaskRelationPopover(const std::shared_ptr<CompositionBaseObject>& object,
                                             const ObjectList& clips, const void* anchor, PopoverEdge edge) {
    // Without an object or a document nothing happens at all: playback goes on and an open popover
    // stays. Past this check, showPopover's toggle applies, so a second request closes the picker
    // even if it names another object.
    if (!object || !window_.document()) return false;
    return showPopover(popovers::maskRelation, anchor, edge, PopoverClosing::Transient,
                       PopoverInfo{{"clips", clips}, {"object", object}});
}

bool PopoverManager::showAddingDependentObjectPopover(const std::shared_ptr<CompositionBaseObject>& object,
                                                      const ObjectList& clips, const void* anchor,
                                                      PopoverEdge edge) {
    if (!object || !window_.document()) return false;
    return showPopover(popovers::dependentTrack, anchor, edge, PopoverClosing::Transient,
                       PopoverInfo{{"clips", clips}, {"object", object}});
}

} // namespace vtl
