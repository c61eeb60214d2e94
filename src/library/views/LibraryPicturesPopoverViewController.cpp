/*
 * Shows the photo albums and the groups of a scanned pictures folder in a source list, with the
 * contents of the chosen row in a thumbnail browser. popoverView builds the view and starts the
 * scan on a background queue; its result comes back on the main queue and becomes rows. Choosing a
 * row fills all_, a search fills matching_ from it, and the browser reads the entries by index.
 * Album changes arrive through an observer that rebuilds the list and reads the shown album again.
 * freeResources cuts off the scan, the observer and the browser.
 */
#include "library/views/LibraryPicturesPopoverViewController.h"

#include "library/LibraryInsertion.h"
#include "library/LibrarySearch.h"
#include "library/LibrarySplitRules.h"
#include "library/views/LibraryDragData.h"
#include "library/views/LibraryPopoverView.h"
#include "mainwindow/CompositionMainWindowController.h"
#include "mainwindow/views/OverviewFilterModel.h"
#include "platform/filetypes/FileTypes.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/SpinningProgressIndicator.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QShortcut>
#include <QSlider>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace vtl {

namespace {

// Holds the row's SourceKind as an int; it decides what a click, an edit or a selection does with
// the row.
constexpr int kindRole = Qt::UserRole;
// Holds an album's uid, or the path of a media group or of the scanned folder. The albums heading
// has none. Rows are found again by kind and key, since their items do not survive a rebuild.
constexpr int keyRole = Qt::UserRole + 1;

QString picturesText(const char* key) {
    return QString::fromStdString(localizedString(key));
}

// The source list's "+" and "−" buttons, drawn.
QIcon sourceButtonIcon(bool add) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QPen(QColor(80, 80, 80), 2));
    painter.drawLine(QPointF(3, 8), QPointF(13, 8));
    if (add) painter.drawLine(QPointF(8, 3), QPointF(8, 13));
    return QIcon(pixmap);
}

// Typed words and titles both go through this key, so that they are compared in the same form.
std::string searchKeyOf(const std::string& text) {
    return overviewSearchKey(QString::fromStdString(text)).toStdString();
}

// Keeps the divider where the rules allow it, whatever moved it.
class SplitResizeWatcher : public QObject {
public:
    // `context` ends the calls not yet made when it goes.
    SplitResizeWatcher(QObject* parent, QObject* context, std::function<void()> resized)
        : QObject(parent)
        , context_(context)
        , resized_(std::move(resized)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // After the splitter has laid its panes out for the new size.
        if (event->type() == QEvent::Resize && context_)
            QMetaObject::invokeMethod(context_, resized_, Qt::QueuedConnection);
        // The event is passed on, never consumed: the splitter needs it for its own layout.
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QObject> context_;
    std::function<void()> resized_;
};

} // namespace

// albums_ refers into the resolved services_, not the parameter, which has been moved from by
// then. services_ must therefore stay declared before albums_.
LibraryPicturesPopoverViewController::LibraryPicturesPopoverViewController(
    CompositionMainWindowController& window, LibraryPopoverServices services)
    : window_(window)
    , services_(resolvedLibraryServices(std::move(services)))
    , albums_(*services_.albums) {}

LibraryPicturesPopoverViewController::~LibraryPicturesPopoverViewController() {
    freeResources();
}

QWidget* LibraryPicturesPopoverViewController::popoverView() {
    if (!view_) loadView();
    return view_;
}

// May run more than once, and the destructor runs it again: the observer token is exchanged for 0,
// and the other steps only repeat a null or a set flag. Before loadView there is nothing to undo.
void LibraryPicturesPopoverViewController::freeResources() {
    if (scanCancelled_) *scanCancelled_ = true;
    if (albumsObserver_) albums_.removeObserver(std::exchange(albumsObserver_, 0));
    if (browser_) {
        browser_->setDataSource(nullptr);
        browser_->setDelegate(nullptr);
        browser_->setDraggingDelegate(nullptr);
        browser_->loader().stopLoading();
    }
}

// Builds the widgets first, then connects them, and only then reads the albums and starts the
// scan, because the callbacks and startScan use the finished widgets. The connections to the list,
// the field, the slider and the splitter have context_ as their receiver and end with it.
void LibraryPicturesPopoverViewController::loadView() {
    auto* root = new LibraryPopoverView;
    view_ = root;
    view_->setObjectName(interfaceName);
    view_->resize(480, 560);
    auto* layout = new QVBoxLayout(view_);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);

    searchField_ = new QLineEdit(view_);
    searchField_->setObjectName("searchField");
    searchField_->setPlaceholderText(picturesText("PicturesLibrary_Search"));
    searchField_->setClearButtonEnabled(true);
    layout->addWidget(searchField_);

    split_ = new QSplitter(Qt::Vertical, view_);
    split_->setObjectName("photoBrowserSplitView");
    split_->setChildrenCollapsible(false);
    sourceList_ = new QTreeWidget(split_);
    sourceList_->setObjectName("photoBrowserSourceOutlineView");
    sourceList_->setColumnCount(2);
    sourceList_->setHeaderHidden(true);
    sourceList_->header()->setStretchLastSection(false);
    sourceList_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    sourceList_->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    sourceList_->header()->resizeSection(1, 24);
    sourceList_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    sourceList_->setSelectionMode(QAbstractItemView::SingleSelection);

    browserStack_ = new QStackedWidget(split_);
    browser_ = services_.thumbnailDecoder ? new MRImageBrowser(services_.thumbnailDecoder, browserStack_)
                                          : new MRImageBrowser(browserStack_);
    browser_->setObjectName("photoBrowserView");
    emptyLabel_ = new QLabel(picturesText("PicturesLibrary_Empty"), browserStack_);
    emptyLabel_->setObjectName("emptyLabel");
    emptyLabel_->setAlignment(Qt::AlignCenter);
    emptyLabel_->setAutoFillBackground(true);
    QPalette white = emptyLabel_->palette();
    white.setColor(QPalette::Window, Qt::white);
    emptyLabel_->setPalette(white);
    browserStack_->addWidget(browser_);
    browserStack_->addWidget(emptyLabel_);
    split_->addWidget(sourceList_);
    split_->addWidget(browserStack_);
    split_->setSizes({150, 330});
    layout->addWidget(split_, 1);

    slider_ = new QSlider(Qt::Horizontal, view_);
    slider_->setObjectName("imageBrowserImageWidthSlider");
    slider_->setRange(minimumItemWidth, maximumItemWidth);
    slider_->setValue(int(initialItemWidth));
    auto* sliderRow = new QHBoxLayout;
    sliderRow->addStretch(1);
    sliderRow->addWidget(slider_, 1);
    layout->addLayout(sliderRow);

    // The cover hides everything while the folder is read.
    cover_ = new QWidget(view_);
    cover_->setObjectName("mainViewsContainerView");
    cover_->setAutoFillBackground(true);
    cover_->setPalette(white);
    mainProgress_ = new SpinningProgressIndicator(Rect(0, 0, 32, 32));
    mainProgress_->setParent(cover_);
    mainProgress_->setObjectName("mainProgressIndicator");
    // The cover is in no layout, so its place is set by hand from the size given above: in a view
    // of 480 by 560 the indicator of 32 by 32 lands at (224, 264).
    cover_->setGeometry(view_->rect());
    mainProgress_->move((view_->width() - 32) / 2, (view_->height() - 32) / 2);
    // Raised above its siblings, so that the list and browser stay hidden until sourcesDidLoad
    // hides the cover.
    cover_->raise();

    browser_->setDraggingDelegate(this);
    browser_->setAllowsDeleting(true);
    browser_->setDataSource(this);
    browser_->setDelegate(this);
    browser_->setItemWidth(initialItemWidth);
    root->setInitialFocus(browser_);

    QObject::connect(sourceList_, &QTreeWidget::itemSelectionChanged, &context_,
                     [this] { selectionDidChange(); });
    QObject::connect(sourceList_, &QTreeWidget::itemClicked, &context_,
                     [this](QTreeWidgetItem* item, int column) { sourceListClicked(item, column); });
    QObject::connect(
        sourceList_, &QTreeWidget::itemChanged, &context_, [this](QTreeWidgetItem* item, int column) {
            // itemChanged reports any change of an item's data, not just typing. Only the name
            // column of an album, outside a rebuild, is taken as a rename.
            if (rebuilding_ || column != 0 || item->data(0, kindRole).toInt() != int(SourceKind::Album))
                return;
            const std::string uid = item->data(0, keyRole).toString().toStdString();
            if (Status renamed = albums_.renameAlbum(uid, item->text(0).toStdString()); !renamed)
                tellUser(picturesText("PicturesLibrary_AlbumNotChanged"),
                         QString::fromStdString(renamed.error()));
        });
    QObject::connect(searchField_, &QLineEdit::textChanged, &context_, [this] { searchFieldTyped(); });
    QObject::connect(slider_, &QSlider::valueChanged, &context_, [this](int width) {
        browser_->setItemWidth(width);
        browser_->reloadData();
    });
    QObject::connect(split_, &QSplitter::splitterMoved, &context_, [this] { constrainSplit(); });
    split_->installEventFilter(new SplitResizeWatcher(split_, &context_, [this] { constrainSplit(); }));

    // The menu's key closes the popover again (the window's menu does not see keys while it is open).
    auto* again = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+P")), view_);
    again->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(again, &QShortcut::activated, &context_,
                     [this] { window_.popovers().closeCurrentPopover(); });

    // The observer is in place before the refresh, so a change found there is not missed. The list
    // is then filled in any case, without relying on a notification.
    albumsObserver_ = albums_.addObserver([this] { albumsDidChange(); });
    albums_.refreshIfChanged();
    reloadSourceList();
    startScan();
}

// Turns the rules' position for the upper pane into sizes for both, keeping their sum: if 150 of
// 480 had to become 200, the panes would get 200 and 280. Sizes that already fit are left alone.
void LibraryPicturesPopoverViewController::constrainSplit() {
    if (!split_) return;
    const QList<int> sizes = split_->sizes();
    if (sizes.size() != 2) return;
    const int height = sizes[0] + sizes[1];
    const int wanted = int(constrainLibrarySplitPosition(sizes[0], height));
    if (wanted != sizes[0]) split_->setSizes({wanted, height - wanted});
}

// Reads the folder on a background queue. The flag is shared, so it outlives the controller, and
// the folder is copied, so the worker does not reach into services_. On the way back the
// controller is used only after the flag has been checked on the main queue, the thread on which
// freeResources has to set it.
void LibraryPicturesPopoverViewController::startScan() {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    scanCancelled_ = cancelled;
    mainProgress_->startAnimation();
    const std::filesystem::path folder = services_.picturesFolder;
    DispatchQueue::globalQueue()->async([this, cancelled, folder] {
        auto root = std::make_shared<const LibraryMediaGroup>(scanPicturesFolder(folder, *cancelled));
        DispatchQueue::mainQueue()->async([this, cancelled, root = std::move(root)] {
            // Set on the main thread before this controller goes: then it is not touched.
            if (*cancelled) return;
            sourcesDidLoad(root);
        });
    });
}

// The list has to be made anew before a row is looked for, as the group rows exist only once root_
// is set. Making the row current then goes through selectionDidChange, which fills the browser.
void LibraryPicturesPopoverViewController::sourcesDidLoad(std::shared_ptr<const LibraryMediaGroup> root) {
    root_ = std::move(root);
    reloadSourceList();
    if (mainProgress_) mainProgress_->stopAnimation();
    if (cover_) cover_->hide();
    // Opening shows the folder's own pictures.
    if (!root_->childGroups.empty())
        if (QTreeWidgetItem* own = itemForGroupPath(root_->childGroups.front().path))
            sourceList_->setCurrentItem(own);
}

void LibraryPicturesPopoverViewController::reloadSourceList() {
    if (!sourceList_) return;
    // Whatever was chosen is chosen again after the list is made anew.
    const QTreeWidgetItem* current = sourceList_->currentItem();
    // Kind and key are copied out because clear() deletes the items, and `current` must not be
    // used after it. A kind of 0 also stands for no current row.
    const int kind = current ? current->data(0, kindRole).toInt() : 0;
    const QString key = current ? current->data(0, keyRole).toString() : QString();
    rebuilding_ = true;
    // Blocks the list's signals to the end of the function, so choosing the old row again neither
    // empties the search field nor reloads the browser. Where the row is gone, the last line calls
    // selectionDidChange directly, which works only because rebuilding_ is false again by then.
    const QSignalBlocker blocker(sourceList_);
    sourceList_->clear();
    QFont bold = sourceList_->font();
    bold.setBold(true);

    auto* albumsGroup = new QTreeWidgetItem(sourceList_, {picturesText("Vistrel")});
    albumsGroup->setData(0, kindRole, int(SourceKind::AlbumsGroup));
    // Enabled but not selectable: a click on the heading's \"+\" leaves the chosen row as it is.
    albumsGroup->setFlags(Qt::ItemIsEnabled);
    albumsGroup->setFont(0, bold);
    albumsGroup->setIcon(1, sourceButtonIcon(true));
    albumsGroup->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    for (const PhotoAlbum& album : albums_.albums()) {
        auto* item = new QTreeWidgetItem(albumsGroup, {QString::fromStdString(album.name)});
        item->setData(0, kindRole, int(SourceKind::Album));
        item->setData(0, keyRole, QString::fromStdString(album.uid));
        // Editable, unlike the headings and folder groups; an edit reaches renameAlbum through
        // itemChanged.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        item->setIcon(1, sourceButtonIcon(false));
    }
    if (root_) {
        auto* source = new QTreeWidgetItem(sourceList_, {QString::fromStdString(root_->name)});
        source->setData(0, kindRole, int(SourceKind::MediaSource));
        source->setData(0, keyRole, QString::fromStdString(root_->path));
        source->setFlags(Qt::ItemIsEnabled);
        source->setFont(0, bold);
        for (const LibraryMediaGroup& group : root_->childGroups)
            addGroupItems(source, group);
    }
    sourceList_->expandAll();
    QTreeWidgetItem* again = nullptr;
    if (kind == int(SourceKind::Album))
        again = itemForAlbum(key.toStdString());
    else if (kind == int(SourceKind::MediaGroup))
        again = itemForGroupPath(key.toStdString());
    if (again) sourceList_->setCurrentItem(again);
    rebuilding_ = false;
    // The chosen row may be gone (an album deleted elsewhere).
    if (!again && kind) selectionDidChange();
}

// Adds the group's row and then, by recursion, its subgroups beneath it, so the tree in the list
// mirrors the scanned one.
void LibraryPicturesPopoverViewController::addGroupItems(QTreeWidgetItem* parent,
                                                         const LibraryMediaGroup& group) {
    auto* item = new QTreeWidgetItem(parent, {QString::fromStdString(group.name)});
    item->setData(0, kindRole, int(SourceKind::MediaGroup));
    item->setData(0, keyRole, QString::fromStdString(group.path));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    for (const LibraryMediaGroup& child : group.childGroups)
        addGroupItems(item, child);
}

// The albums heading is the first row reloadSourceList adds, so it is top-level item 0. Null
// before the first fill.
QTreeWidgetItem* LibraryPicturesPopoverViewController::albumsGroupItem() const {
    return sourceList_ && sourceList_->topLevelItemCount() > 0 ? sourceList_->topLevelItem(0) : nullptr;
}

// Compares uids, not names, so albums of the same name are told apart. Null if the list has no
// such row.
QTreeWidgetItem* LibraryPicturesPopoverViewController::itemForAlbum(const std::string& uid) const {
    QTreeWidgetItem* group = albumsGroupItem();
    for (int i = 0; group && i < group->childCount(); ++i)
        if (group->child(i)->data(0, keyRole).toString().toStdString() == uid) return group->child(i);
    return nullptr;
}

// Walks the list from the top, and the first group row with the path is returned.
QTreeWidgetItem* LibraryPicturesPopoverViewController::itemForGroupPath(const std::string& path) const {
    if (!sourceList_) return nullptr;
    // The folder's own files share its path with the source row: only group rows count.
    for (QTreeWidgetItemIterator it(sourceList_); *it; ++it)
        if ((*it)->data(0, kindRole).toInt() == int(SourceKind::MediaGroup) &&
            (*it)->data(0, keyRole).toString().toStdString() == path)
            return *it;
    return nullptr;
}

void LibraryPicturesPopoverViewController::sourceListClicked(QTreeWidgetItem* item, int column) {
    // Column 1 holds the \"+\" and \"−\" icons. Clicks on a name are left to selection and
    // editing.
    if (!item || column != 1) return;
    const auto kind = SourceKind(item->data(0, kindRole).toInt());
    if (kind == SourceKind::Album) {
        // The uid is copied before the album is deleted: a change notice rebuilds the list and
        // deletes `item`, which is not touched again below.
        const std::string uid = item->data(0, keyRole).toString().toStdString();
        if (Status deleted = albums_.deleteAlbum(uid); !deleted) {
            tellUser(picturesText("PicturesLibrary_AlbumNotDeleted"),
                     QString::fromStdString(deleted.error()));
            return;
        }
        // Drops what is still held of the deleted album, so that the reload does not show its
        // pictures.
        if (albumUid_ == uid) {
            shown_ = Shown::Nothing;
            albumUid_.clear();
            all_.clear();
            matching_.clear();
        }
        sourceList_->clearSelection();
        reloadBrowser();
    } else if (kind == SourceKind::AlbumsGroup) {
        Result<std::string> made = albums_.createAlbum(localizedString("New Album"));
        if (!made) {
            tellUser(picturesText("PicturesLibrary_AlbumNotMade"), QString::fromStdString(made.error()));
            return;
        }
        // The new row is there only if the observer has already rebuilt the list. Otherwise the
        // lookup gives null and the selection stays as it was.
        if (QTreeWidgetItem* album = itemForAlbum(made.value())) {
            sourceList_->setCurrentItem(album);
            sourceList_->scrollToItem(album);
        }
    }
}

void LibraryPicturesPopoverViewController::albumsDidChange() {
    // The list comes first: if the shown album's row is gone, rebuilding it ends in
    // selectionDidChange, which resets shown_, and the next step is skipped. If the row is still
    // there, its pictures are read again and a running search is kept.
    reloadSourceList();
    if (shown_ == Shown::Album) showAlbum(albumUid_);
}

// Starts from nothing on each change of row: the search ends and the old entries are dropped
// before the new row's are read. With no row chosen, or one that is no longer found, the browser
// is left empty.
void LibraryPicturesPopoverViewController::selectionDidChange() {
    if (rebuilding_ || !sourceList_) return;
    searching_ = false;
    if (searchField_) {
        // Without the blocker, clearing the field would run searchFieldTyped and reload the
        // browser with the previous row's entries.
        const QSignalBlocker blocker(searchField_);
        searchField_->clear();
    }
    const QList<QTreeWidgetItem*> selected = sourceList_->selectedItems();
    shown_ = Shown::Nothing;
    albumUid_.clear();
    group_ = nullptr;
    all_.clear();
    matching_.clear();
    if (!selected.isEmpty()) {
        QTreeWidgetItem* item = selected.front();
        const auto kind = SourceKind(item->data(0, kindRole).toInt());
        const std::string key = item->data(0, keyRole).toString().toStdString();
        if (kind == SourceKind::Album) {
            showAlbum(key);
            return;
        }
        if (kind == SourceKind::MediaGroup && root_) {
            // Found by path in the scan the list was made from.
            std::vector<const LibraryMediaGroup*> pending{root_.get()};
            // Walks the tree with a stack instead of recursion and stops at the first match. With
            // root children P and Q and the key of Q, P is pushed, then Q matches and ends the
            // walk. The root itself is never compared, only children are.
            while (!pending.empty() && !group_) {
                const LibraryMediaGroup* group = pending.back();
                pending.pop_back();
                for (const LibraryMediaGroup& child : group->childGroups) {
                    // group_ points into the tree that root_ owns, so it holds only as long as
                    // root_ keeps this scan.
                    if (child.path == key && &child != root_.get()) {
                        // The folder's own files come first among its namesakes.
                        group_ = &child;
                        break;
                    }
                    pending.push_back(&child);
                }
            }
            if (group_) {
                shown_ = Shown::MediaGroup;
                for (const LibraryMediaObject& object : group_->mediaObjects)
                    all_.push_back({object.path, object.name, object.mediaType});
            }
        }
    }
    reloadBrowser();
}

// Fills all_ from the album and shows it. An album that no longer exists empties the browser
// instead. albumsDidChange passes albumUid_ itself as `uid`, so `uid` must not be read after
// albumUid_ has been cleared or given another value.
void LibraryPicturesPopoverViewController::showAlbum(const std::string& uid) {
    const PhotoAlbum* album = albums_.album(uid);
    if (!album) {
        shown_ = Shown::Nothing;
        albumUid_.clear();
        all_.clear();
        matching_.clear();
        reloadBrowser();
        return;
    }
    shown_ = Shown::Album;
    albumUid_ = uid;
    all_.clear();
    for (const PhotoAlbumImage& image : album->images)
        all_.push_back({albums_.imagePath(uid, image).string(), image.name, LibraryMediaType::Image});
    // During a search matching_ still holds copies from the old contents, so the search runs
    // again; it reloads the browser itself.
    if (searching_)
        searchFieldTyped();
    else
        reloadBrowser();
}

// Rebuilds matching_ from all_, in the same order. Text that yields no words ends the search, and
// the whole row's contents show again.
void LibraryPicturesPopoverViewController::searchFieldTyped() {
    const std::vector<std::string> words =
        librarySearchWords(searchField_ ? searchField_->text().toStdString() : "");
    searching_ = !words.empty();
    matching_.clear();
    if (searching_) {
        std::vector<std::string> keys;
        for (const std::string& word : words)
            keys.push_back(searchKeyOf(word));
        for (std::size_t i = 0; i < all_.size(); ++i)
            if (libraryNameMatches(searchKeyOf(all_[i].title), keys)) matching_.push_back(all_[i]);
    }
    reloadBrowser();
}

void LibraryPicturesPopoverViewController::reloadBrowser() {
    if (!browser_) return;
    // The selection is by index, and the same index may now mean another picture, so it is dropped
    // before the reload.
    browser_->clearSelection();
    browser_->reloadData();
    // A folder with nothing to show says so; an album stays a place to drop pictures on.
    const bool empty = shown_ == Shown::MediaGroup && all_.empty();
    browserStack_->setCurrentWidget(empty ? static_cast<QWidget*>(emptyLabel_) : browser_);
}

// Null for an index past the end, which the callers below check. The pointer goes into the shown
// vector and is stale once all_ or matching_ is filled again.
const LibraryPicturesPopoverViewController::Entry*
LibraryPicturesPopoverViewController::entry(std::size_t index) const {
    const std::vector<Entry>& shown = entries();
    return index < shown.size() ? &shown[index] : nullptr;
}

// Without an alert service the message is dropped.
void LibraryPicturesPopoverViewController::tellUser(const QString& title, const QString& text) {
    if (services_.alert) services_.alert(view_, title, text);
}

// --- Browser data source and delegate

std::size_t LibraryPicturesPopoverViewController::numberOfItemsInImageBrowser(MRImageBrowser&) {
    return entries().size();
}

// The path serves as the ID, so a picture keeps its ID when a search or reload moves it to another
// index.
std::string LibraryPicturesPopoverViewController::itemIDAtIndex(MRImageBrowser&, std::size_t index) {
    const Entry* shown = entry(index);
    return shown ? shown->path : std::string();
}

MRImageBrowserDataSource::ItemImage
LibraryPicturesPopoverViewController::imageOrPathOfItemAtIndex(MRImageBrowser&, std::size_t index) {
    const Entry* shown = entry(index);
    // The image is left null and only the path is given. An index past the end gives an empty
    // path.
    return {QImage(), shown ? shown->path : std::string()};
}

std::string LibraryPicturesPopoverViewController::urlOfItemAtIndex(MRImageBrowser&, std::size_t index) {
    const Entry* shown = entry(index);
    return shown ? shown->path : std::string();
}

std::string LibraryPicturesPopoverViewController::titleOfItemAtIndex(MRImageBrowser&, std::size_t index) {
    const Entry* shown = entry(index);
    return shown ? shown->title : std::string();
}

bool LibraryPicturesPopoverViewController::removeItemsAtIndexes(MRImageBrowser&, const IndexSet& indexes) {
    // Refused during a search because an index among the matches is not the place in the album:
    // with images A, B and C and only C matching, index 0 would remove A. The album's row must
    // also still be there and selected.
    if (shown_ != Shown::Album || searching_ || !itemForAlbum(albumUid_) ||
        !itemForAlbum(albumUid_)->isSelected())
        return false;
    if (Status removed = albums_.removeImages(albumUid_, indexes); !removed) {
        tellUser(picturesText("PicturesLibrary_AlbumNotChanged"), QString::fromStdString(removed.error()));
        return false;
    }
    return true;
}

bool LibraryPicturesPopoverViewController::writeItemsAtIndexes(MRImageBrowser&, const IndexSet& indexes,
                                                               QMimeData& data) {
    std::vector<std::string> pictures, movies;
    for (std::size_t index : indexes)
        if (const Entry* shown = entry(index))
            (shown->mediaType == LibraryMediaType::Movie ? movies : pictures).push_back(shown->path);
    // The canvas adds pictures from the picture type; a movie would come to nothing there.
    if (pictures.empty() && !movies.empty())
        return writeLibraryDragData(data, LibraryDragKind::Movie, movies);
    return writeLibraryDragData(data, LibraryDragKind::Images, pictures);
}

void LibraryPicturesPopoverViewController::itemWasDoubleClickedAtIndex(MRImageBrowser&, std::size_t index) {
    const Entry* shown = entry(index);
    CompositionDocument* document = window_.document();
    if (!shown || !document) return;
    // Adding may open a sheet, which closes this popover: nothing of it is touched afterwards.
    const std::string path = shown->path;
    const bool movie = shown->mediaType == LibraryMediaType::Movie;
    // Copied along with the path and kind, because the beep comes after the movie has been added,
    // when the controller may be gone.
    const std::function<void()> beep = services_.beep;
    const double time = window_.editingState().currentTime();
    if (movie) {
        // An empty result means that no movie was added, and the beep tells the user so.
        if (addLibraryMovie(*document, path, time).empty() && beep) beep();
        return;
    }
    addLibraryPictures(*document, {path}, time);
}

// --- Drops onto an album

std::vector<std::string> LibraryPicturesPopoverViewController::droppedPictures(const QMimeData& data) const {
    // Keeps the order of the drop. URLs that are not local, files of unknown type and files that
    // are not images are left out without a message.
    std::vector<std::string> pictures;
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile()) continue;
        const std::string path = url.toLocalFile().toStdString();
        if (const std::optional<FileType> type = fileTypeAtPath(path);
            type && type->conformsTo(imageFileType))
            pictures.push_back(path);
    }
    return pictures;
}

// Accepts a copy only onto the selected album, outside a search, and with at least one picture in
// the drop. performDragOperation uses the same test.
Qt::DropAction LibraryPicturesPopoverViewController::draggingEntered(MRImageBrowser&, const QMimeData& data) {
    const QTreeWidgetItem* album = itemForAlbum(albumUid_);
    if (shown_ != Shown::Album || searching_ || !album || !album->isSelected()) return Qt::IgnoreAction;
    return droppedPictures(data).empty() ? Qt::IgnoreAction : Qt::CopyAction;
}

bool LibraryPicturesPopoverViewController::performDragOperation(MRImageBrowser& browser,
                                                                const QMimeData& data) {
    // Tested again at the drop, since the selection, the search or the files may have changed
    // since the drag came in.
    if (draggingEntered(browser, data) == Qt::IgnoreAction) return false;
    // A copy, because adding files can bring a change notice, and albumsDidChange may write
    // albumUid_ while the call still runs.
    const std::string uid = albumUid_;
    // Pictures go in at the drop position, or at the front when the browser has none.
    const PhotoAlbumAddition addition =
        albums_.addFiles(uid, droppedPictures(data), browser.currentDragDestinationIndex().value_or(0));
    // A drop may succeed in part: of three files with one failing, the user reads one line about
    // that file, and the drop still counts as done because two were added.
    if (!addition.failures.empty()) {
        QString text;
        for (const auto& [file, why] : addition.failures)
            text += QString::fromStdString(file + ": " + why + "\n");
        tellUser(picturesText("PicturesLibrary_CopyFailed"), text.trimmed());
    }
    return addition.added > 0;
}

} // namespace vtl
