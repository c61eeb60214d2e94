#pragma once
// The pictures library popover: a source list on top (the user's own photo albums under
// "Vistrel", then the Pictures folder with its subfolders) and the thumbnails of the chosen album
// or folder below, with a search field and a size slider. A double click adds the picture (or a
// folder's movie) at the editing time; pictures drag out onto the canvas; picture files dropped on
// an album are copied into it; Delete removes pictures from an album; "+" makes an album and "−"
// deletes one. The folder is scanned on a worker each time the popover opens; the albums come
// from the one album store, which this popover follows while it is open.
// Owned by the popover manager; the window controller outlives it. Main thread.

#include "library/PhotoAlbumStore.h"
#include "library/PicturesFolder.h"
#include "library/views/LibraryPopovers.h"
#include "library/views/MRImageBrowser.h"
#include "mainwindow/CompositionViewController.h"
#include "mainwindow/views/PopoverContentView.h"

#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QSlider>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeWidget>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vtl {

class CompositionMainWindowController;
class SpinningProgressIndicator;

class LibraryPicturesPopoverViewController : public CompositionViewController,
                                             public PopoverContentView,
                                             public MRImageBrowserDataSource,
                                             public MRImageBrowserDelegate,
                                             public MRImageBrowserDraggingDelegate {
public:
    static constexpr const char* interfaceName = "PicturesLibraryPopover";
    static constexpr double initialItemWidth = 80;
    static constexpr int minimumItemWidth = 60;
    static constexpr int maximumItemWidth = 212;
    // Source-list item kinds (stored under Qt::UserRole).
    enum class SourceKind { AlbumsGroup = 1, Album, MediaSource, MediaGroup };

    LibraryPicturesPopoverViewController(CompositionMainWindowController& window,
                                         LibraryPopoverServices services);
    ~LibraryPicturesPopoverViewController() override;

    QWidget* popoverView() override;
    void freeResources() override;

    // --- For the window and tests
    bool sourcesLoaded() const { return root_ != nullptr; }
    MRImageBrowser* browser() const { return browser_; }
    QTreeWidget* sourceList() const { return sourceList_; }
    QLineEdit* searchField() const { return searchField_; }
    QSlider* sizeSlider() const { return slider_; }
    QSplitter* splitView() const { return split_; }
    QWidget* loadingCover() const { return cover_; }
    QLabel* emptyLabel() const { return emptyLabel_; }
    bool showsAlbum() const { return shown_ == Shown::Album; }
    const std::string& shownAlbum() const { return albumUid_; }
    // The row of an album, of the albums group, or of a folder group (by its path).
    QTreeWidgetItem* albumsGroupItem() const;
    QTreeWidgetItem* itemForAlbum(const std::string& uid) const;
    QTreeWidgetItem* itemForGroupPath(const std::string& path) const;
    // What the source list's second column does on a click ("+" on the albums group, "−" on an album).
    void sourceListClicked(QTreeWidgetItem* item, int column);

    // --- MRImageBrowserDataSource
    std::size_t numberOfItemsInImageBrowser(MRImageBrowser& browser) override;
    std::string itemIDAtIndex(MRImageBrowser& browser, std::size_t index) override;
    ItemImage imageOrPathOfItemAtIndex(MRImageBrowser& browser, std::size_t index) override;
    std::string urlOfItemAtIndex(MRImageBrowser& browser, std::size_t index) override;
    std::string titleOfItemAtIndex(MRImageBrowser& browser, std::size_t index) override;
    bool removeItemsAtIndexes(MRImageBrowser& browser, const IndexSet& indexes) override;
    bool writeItemsAtIndexes(MRImageBrowser& browser, const IndexSet& indexes, QMimeData& data) override;
    // --- MRImageBrowserDelegate
    void itemWasDoubleClickedAtIndex(MRImageBrowser& browser, std::size_t index) override;
    // --- MRImageBrowserDraggingDelegate
    Qt::DropAction draggingEntered(MRImageBrowser& browser, const QMimeData& data) override;
    bool performDragOperation(MRImageBrowser& browser, const QMimeData& data) override;

private:
    enum class Shown { Nothing, Album, MediaGroup };
    struct Entry {
        std::string path;
        std::string title;
        LibraryMediaType mediaType = LibraryMediaType::Image;
    };

    void loadView();
    void startScan();
    void sourcesDidLoad(std::shared_ptr<const LibraryMediaGroup> root);
    void reloadSourceList();
    void addGroupItems(QTreeWidgetItem* parent, const LibraryMediaGroup& group);
    void selectionDidChange();
    void albumsDidChange();
    void showAlbum(const std::string& uid);
    void searchFieldTyped();
    void reloadBrowser();
    void constrainSplit();
    // The shown entries (after the search), in order.
    const std::vector<Entry>& entries() const { return searching_ ? matching_ : all_; }
    const Entry* entry(std::size_t index) const;
    std::vector<std::string> droppedPictures(const QMimeData& data) const;
    void tellUser(const QString& title, const QString& text);

    CompositionMainWindowController& window_;
    LibraryPopoverServices services_;
    PhotoAlbumStore& albums_;
    // The context of every connection to the view: they end with this controller, while the
    // view itself goes only once its popover window has been let go of.
    QObject context_;
    QPointer<QWidget> view_;
    QPointer<QLineEdit> searchField_;
    QPointer<QSplitter> split_;
    QPointer<QTreeWidget> sourceList_;
    QPointer<QStackedWidget> browserStack_;
    QPointer<MRImageBrowser> browser_;
    QPointer<QLabel> emptyLabel_;
    QPointer<QSlider> slider_;
    QPointer<QWidget> cover_;
    QPointer<SpinningProgressIndicator> mainProgress_;
    std::shared_ptr<std::atomic<bool>> scanCancelled_;
    std::shared_ptr<const LibraryMediaGroup> root_;
    Shown shown_ = Shown::Nothing;
    std::string albumUid_;
    const LibraryMediaGroup* group_ = nullptr;
    std::vector<Entry> all_;
    std::vector<Entry> matching_;
    bool searching_ = false;
    bool rebuilding_ = false;
    std::uint64_t albumsObserver_ = 0;
};

} // namespace vtl
