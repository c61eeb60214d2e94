/*
 * Connects the snippet catalog to the popover manager, the document's generation handler and the
 * text presets' change notice. A generation request finds the document's window, asks for a name
 * in a sheet and, once that has closed, builds the snippet from the objects captured at the start.
 * Window pointers are checked again at each later step, since the window may be gone by then.
 */
#include "snippets/views/SnippetBrowserRegistration.h"

#include "document/CompositionDocument.h"
#include "inspector/TextVisualizationController.h"
#include "mainwindow/PopoverManager.h"
#include "mainwindow/views/CompositionMainWindow.h"
#include "platform/foundation/Localization.h"
#include "snippets/CustomSnippetGeneration.h"
#include "snippets/views/SnippetNamingSheet.h"
#include "snippets/views/SnippetsPopoverViewController.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

namespace vtl {

namespace {

// Matches by address, not by content, and gives null when no top-level window shows this document.
CompositionMainWindow* windowOfDocument(const CompositionDocument& document) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = dynamic_cast<CompositionMainWindow*>(widget);
            window && &window->document() == &document)
            return window;
    return nullptr;
}

// The naming sheet on the document's window; its OK makes the snippet once the sheet is gone.
void askForSnippetName(CompositionDocument& document, ObjectList objects, SnippetManager& catalog) {
    CompositionMainWindow* window = windowOfDocument(document);
    if (!window) return;
    // One naming sheet per document.
    for (QObject* child : window->children())
        if (auto* open = dynamic_cast<SnippetNamingSheet*>(child); open && open->isVisible()) return;
    // Comes after both early returns, because each begin needs the matching end that the sheet's
    // callback makes, on Cancel as well as on OK.
    window->controller().windowWillBeginSheet();
    // Turns null when the window is destroyed, which the callbacks below test before using it.
    QPointer<CompositionMainWindow> shown(window);
    auto* sheet = new SnippetNamingSheet(
        [shown, objects = std::move(objects), &catalog](std::optional<std::string> name) {
            if (!shown) return;
            shown->controller().windowDidEndSheet();
            if (!name) return;
            // A zero delay runs this on a later pass of the event loop, after the callback has
            // returned. With the window as context, Qt drops the call if the window dies first.
            QTimer::singleShot(0, shown.data(), [shown, objects, &catalog, name = *name] {
                if (!shown) return;
                generateCustomSnippet(shown->document(), objects, name, catalog,
                                      [shown](Result<std::shared_ptr<SnippetItem>> made) {
                                          // Only a failure is reported, and only while the window
                                          // still exists.
                                          if (!made && shown)
                                              shown->showMessage(
                                                  localizedString("_Snippet_Generation_Failed_Title"),
                                                  made.error());
                                      });
            });
        },
        window);
    sheet->begin();
}

} // namespace

// The handlers hold the catalog by reference, so it must outlive them. The static token is set
// once: a second call would add no second observer.
void installSnippetBrowser(SnippetManager& catalog) {
    registerCompositionViewController(
        popovers::snippets, [&catalog](CompositionMainWindowController& window) {
            return std::make_unique<SnippetsPopoverViewController>(window, catalog);
        });
    CompositionDocument::setSnippetGenerationHandler(
        [&catalog](CompositionDocument& document, const ObjectList& objects) {
            askForSnippetName(document, objects, catalog);
        });
    // Kept for the life of the program, as the store is.
    static const ObservableObject::Token presetsObserved =
        TextVisualizationController::sharedInstance().addObserver(
            "visualizations", KeyValueObservingOptions::none, &catalog,
            [](const KeyValueChange&) { SnippetPreviewCache::forgetEveryDocumentsPreviews(); });
    (void)presetsObserved;
}

} // namespace vtl
