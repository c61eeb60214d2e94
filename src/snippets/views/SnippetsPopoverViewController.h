#pragma once
// The snippet browser popover: a search field over the sectioned grid of the catalog, live
// previews of the built-in snippets that scrub under the pointer, and the custom snippets' stored
// pictures with their action menu (rename, delete). A built-in snippet picked opens its
// configuration sheet on the window; a custom one opens the insert popover, whose OK inserts it
// and closes the browser. Made by the popover manager by its class name; the window controller
// and the catalog outlive it. Main thread only.

#include "mainwindow/CompositionViewController.h"
#include "mainwindow/views/PopoverContentView.h"
#include "platform/ui/PopoverDelegate.h"
#include "snippets/views/SnippetGridItemView.h"
#include "snippets/views/SnippetGridView.h"
#include "snippets/views/SnippetItemInsertPopover.h"

#include <QLineEdit>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QScrollArea>
#include <memory>
#include <string>

namespace vtl {

class CompositionMainWindowController;
class Popover;
class SnippetBrowserModel;
class SnippetManager;
class SnippetPreviewPipeline;

class SnippetsPopoverViewController : public CompositionViewController,
                                      public PopoverContentView,
                                      public SnippetGridDataSource,
                                      public SnippetPreviewRenderer,
                                      public PopoverDelegate {
public:
    static constexpr const char* interfaceName = "SnippetsPopover";
    // Room for three columns beside the scroll bar.
    static constexpr int popoverWidth = 820;
    static constexpr int popoverHeight = 560;

    SnippetsPopoverViewController(CompositionMainWindowController& window, SnippetManager& catalog);
    ~SnippetsPopoverViewController() override;

    void setDocument(CompositionDocument* document) override;
    QWidget* popoverView() override;
    void freeResources() override;
    double scrollPositionToRemember() const override;
    void restoreScrollPosition(double position) override;

    // --- Actions
    void insertSnippetItem(SnippetGridItemView& view);
    void renameSnippet(SnippetGridItemView& view);
    void deleteSnippet(SnippetGridItemView& view);
    void searchFieldSearched();

    QLineEdit* searchField() const { return searchField_; }
    QScrollArea* scrollArea() const { return scroll_; }
    SnippetGridView* grid() const { return grid_; }
    SnippetBrowserModel* model() const { return model_.get(); }
    SnippetPreviewPipeline* previews() const { return previews_.get(); }
    // The open insert or rename popover's content, or null.
    QWidget* openChildPopover() const;
    SnippetItemInsertPopover* insertPopover() const { return insertView_; }

    // --- SnippetGridDataSource
    std::size_t numberOfSectionsInGrid() override;
    std::string identifierForSection(std::size_t index) override;
    std::string titleOfSectionWithID(const std::string& sectionID) override;
    std::size_t numberOfItemsInSectionWithID(const std::string& sectionID) override;
    SnippetGridItemView* viewForSectionWithID(const std::string& sectionID, std::size_t index) override;

    // --- SnippetPreviewRenderer
    void mouseEnteredPreview(SnippetGridItemView& view) override;
    void mouseExitedPreview(SnippetGridItemView& view) override;
    void previewPointerMoved(SnippetGridItemView& view, double relativePosition) override;
    void previewNeeded(SnippetGridItemView& view) override;

    // --- PopoverDelegate (the insert and rename popovers)
    void popoverDidClose(Popover& popover) override;

private:
    void loadView();
    void stillReady(const std::string& identifier);
    void hoverFrameReady(const std::string& identifier, double time, const QImage& frame);
    void stopHover();
    void showChildPopover(QWidget* content, SnippetGridItemView& view);
    void closeChildPopover();
    void insertCustomSnippet(const std::shared_ptr<SnippetItem>& item, const SnippetInsertChoice& choice);

    CompositionMainWindowController& window_;
    SnippetManager& catalog_;
    std::unique_ptr<SnippetBrowserModel> model_;
    std::unique_ptr<SnippetPreviewPipeline> previews_;
    QPointer<QWidget> view_;
    QPointer<QLineEdit> searchField_;
    QPointer<QScrollArea> scroll_;
    QPointer<SnippetGridView> grid_;
    QPointer<QMenu> contextMenu_;
    QPointer<SnippetGridItemView> currentlyAnimatingView_;
    std::shared_ptr<Popover> childPopover_;
    QPointer<SnippetItemInsertPopover> insertView_;
    // Deferred work is bound to it, so that none runs once the browser is gone.
    std::unique_ptr<QObject> lifetime_;
    double restoredScrollPosition_ = 0;
    bool resourcesFreed_ = false;
};

} // namespace vtl
