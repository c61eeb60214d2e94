#pragma once
// The library's thumbnail grid: square image cells with a title under each, scrolling vertically,
// fed by a data source that hands out item identifiers, titles and images or image file paths.
// Files load on the browser's loader (newest request first, off the main thread) into a cache
// bounded in bytes; until an image is there, or when its file cannot be read, the cell shows a
// dashed placeholder. The user selects with clicks (Ctrl adds, Shift extends) and the arrow keys,
// opens an item with a double click, drags the selection out as file paths, and drops files or
// reorders through the dragging delegate. Grid, selection and drawing are worked out by the
// Qt-free ImageBrowserLayout, ImageBrowserSelection and paint plan; this class feeds them events
// and paints. Owned by its parent widget; data source and delegates are not owned. Main thread.

#include "library/ImageBrowserLayout.h"
#include "library/ImageBrowserPaintPlan.h"
#include "library/ImageBrowserSelection.h"
#include "library/ImageLoadQueue.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QStaticText>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QMenu;
class QMimeData;
class QPen;

namespace vtl {

class MRImageBrowser;

class MRImageBrowserDataSource {
public:
    struct ItemImage {
        // A ready image, or else the path of an image file to load.
        QImage image;
        std::string path;
    };
    virtual std::size_t numberOfItemsInImageBrowser(MRImageBrowser& browser) = 0;
    // The cache and loader key: the same for the same picture across reloads.
    virtual std::string itemIDAtIndex(MRImageBrowser& browser, std::size_t index) = 0;
    virtual ItemImage imageOrPathOfItemAtIndex(MRImageBrowser& browser, std::size_t index) = 0;
    // The item's file, for drags out.
    virtual std::string urlOfItemAtIndex(MRImageBrowser& browser, std::size_t index) = 0;
    virtual std::string titleOfItemAtIndex(MRImageBrowser& browser, std::size_t index) = 0;
    // Optional; false changes nothing.
    virtual bool removeItemsAtIndexes(MRImageBrowser& /*browser*/, const IndexSet& /*indexes*/) {
        return false;
    }
    virtual bool moveItemsAtIndexes(MRImageBrowser& /*browser*/, const IndexSet& /*indexes*/,
                                    std::size_t /*to*/) {
        return false;
    }
    // Puts the dragged items on the drag's data; false when it wrote nothing.
    virtual bool writeItemsAtIndexes(MRImageBrowser& /*browser*/, const IndexSet& /*indexes*/,
                                     QMimeData& /*data*/) {
        return false;
    }

protected:
    ~MRImageBrowserDataSource() = default;
};

class MRImageBrowserDelegate {
public:
    virtual void itemWasDoubleClickedAtIndex(MRImageBrowser& /*browser*/, std::size_t /*index*/) {}
    // Whether the delegate has context menus at all; without, a right click changes nothing.
    virtual bool providesMenus() const { return false; }
    // A key the browser does not use; true when the delegate took it, else it goes on to the window.
    virtual bool keyPressed(MRImageBrowser& /*browser*/, int /*qtKey*/) { return false; }
    // The context menu (owned by the caller of exec); null for none.
    virtual QMenu* menuForEvent(MRImageBrowser& /*browser*/, const QPoint& /*globalPosition*/) {
        return nullptr;
    }

protected:
    ~MRImageBrowserDelegate() = default;
};

// Receives drags from elsewhere; the browser shows where they would go while this accepts them.
class MRImageBrowserDraggingDelegate {
public:
    virtual Qt::DropAction draggingEntered(MRImageBrowser& browser, const QMimeData& data) = 0;
    virtual Qt::DropAction draggingUpdated(MRImageBrowser& browser, const QMimeData& data) {
        return draggingEntered(browser, data);
    }
    virtual void draggingExited(MRImageBrowser& /*browser*/) {}
    virtual bool performDragOperation(MRImageBrowser& browser, const QMimeData& data) = 0;

protected:
    ~MRImageBrowserDraggingDelegate() = default;
};

class MRImageBrowser : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr const char* internalDragType = "ImageBrowserInternalDragDropType";

    explicit MRImageBrowser(QWidget* parent = nullptr);
    // Thumbnails made by `decoder` (tests hand in their own).
    MRImageBrowser(ImageLoadQueue::Decoder decoder, QWidget* parent);
    ~MRImageBrowser() override;

    void setDataSource(MRImageBrowserDataSource* dataSource) { dataSource_ = dataSource; }
    void setDelegate(MRImageBrowserDelegate* delegate) { delegate_ = delegate; }
    void setDraggingDelegate(MRImageBrowserDraggingDelegate* delegate) { draggingDelegate_ = delegate; }

    bool allowsDeleting() const { return allowsDeleting_; }
    void setAllowsDeleting(bool allows) { allowsDeleting_ = allows; }
    bool allowsReordering() const { return allowsReordering_; }
    void setAllowsReordering(bool allows) { allowsReordering_ = allows; }
    bool lazyImageLoading() const { return lazyImageLoading_; }
    void setLazyImageLoading(bool lazy) { lazyImageLoading_ = lazy; }
    ImageBrowserSelection& selectionRules() { return selection_; }

    double itemWidth() const { return layout_.itemWidth(); }
    void setItemWidth(double width);
    double imageWidth() const { return layout_.imageWidth(); }
    void setImageWidth(double width);
    const ImageBrowserLayout& layout() const { return layout_; }

    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color);
    QColor selectionColor() const { return selectionColor_; }
    void setSelectionColor(const QColor& color);
    QColor selectionBorderColor() const { return selectionBorderColor_; }
    void setSelectionBorderColor(const QColor& color);
    double selectionBorderThickness() const { return selectionBorderThickness_; }
    void setSelectionBorderThickness(double thickness);
    bool selectionIncludesTitle() const { return selectionIncludesTitle_; }
    void setSelectionIncludesTitle(bool includes);
    void setTitleFont(const QFont& font);

    // Asks the data source again: count, grid, content height; failed files may load again.
    void reloadData();

    const IndexSet& selectedIndexes() const { return selection_.selectedIndexes(); }
    void setSelectedIndexes(const IndexSet& indexes);
    void clearSelection();
    void selectAll();
    // Removes the selected items through the data source (when deleting is allowed).
    void deleteSelectedItems();
    bool canDeleteSelection() const {
        return ImageBrowserSelection::canDelete(allowsDeleting_, selectedIndexes());
    }

    // In the view's content coordinates (top-down, not scrolled).
    Rect rectForIndex(std::size_t index) const { return layout_.rectForIndex(index); }
    // The fitted image's rectangle when its image is there; a zero rectangle otherwise.
    Rect imageRectForIndex(std::size_t index);
    std::optional<std::size_t> indexFromPoint(QPoint viewportPoint) const;
    // Scrolls so the rectangle (content coordinates), grown by 20 points, is visible.
    void scrollToRect(const Rect& rect);

    std::optional<std::size_t> currentDragDestinationIndex() const { return dropIndex_; }
    std::optional<std::size_t> indexOfItemForMenu() const { return indexOfItemForMenu_; }
    ImageLoadQueue& loader() { return *loader_; }
    // The image drawn for an item now: cached, given, or loaded at once when lazy loading is off.
    const BitmapImage* imageAtIndex(std::size_t index);

    // The picture a drag of the selection shows, and its top-left corner in the viewport.
    QPixmap currentDragImage(QPoint* topLeft);

signals:
    void selectionDidChange();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct Thumbnail {
        const std::uint8_t* source = nullptr;
        QSize size;
        QPixmap pixmap;
        // Only for pictures with transparency; opaque ones share one shadow per size.
        QPixmap shadow;
    };

    void applyDefaults();
    void loaded(const std::vector<ImageLoadQueue::Loaded>& loaded);
    void updateGeometry();
    void selectionChanged();
    void pressAt(QPoint viewportPoint);
    void startDrag();
    bool isReorder(const QDropEvent& event) const;
    Point contentPoint(QPoint viewportPoint) const;
    QRect viewportRect(const Rect& contentRect) const;
    Rect visibleContentRect() const;
    const Thumbnail* thumbnailFor(std::size_t index, const std::string& id, const QRect& target);
    const QPixmap& opaqueShadow(QSize size);
    struct Title {
        QStaticText text;
        int width = 0;
        int bandWidth = -1;
    };
    // The title shortened in the middle to the width, laid out once.
    const Title& titleLayout(const std::string& title, int width);
    const QPixmap& placeholderPixmap(Size size, const ImageBrowserPaintPlan& plan, const QPen& pen);
    const BitmapImage* imageForID(std::size_t index, const std::string& id);
    double shadowPadding() const;

    MRImageBrowserDataSource* dataSource_ = nullptr;
    MRImageBrowserDelegate* delegate_ = nullptr;
    MRImageBrowserDraggingDelegate* draggingDelegate_ = nullptr;
    ImageBrowserLayout layout_;
    ImageBrowserSelection selection_;
    std::unique_ptr<ImageLoadQueue> loader_;
    bool allowsDeleting_ = false;
    bool allowsReordering_ = false;
    bool lazyImageLoading_ = true;
    bool selectionIncludesTitle_ = false;
    double selectionBorderThickness_ = 2.5;
    QColor backgroundColor_;
    QColor selectionColor_;
    QColor selectionBorderColor_;
    QColor shadowColor_;
    QFont titleFont_;
    std::optional<std::size_t> dropIndex_;
    std::optional<std::size_t> indexOfItemForMenu_;
    QPoint mouseDownPoint_;
    bool pressed_ = false;
    bool hasWrittenDataToPasteboard_ = false;
    Qt::DropAction externalDragAction_ = Qt::IgnoreAction;
    std::unordered_map<std::string, Thumbnail> thumbnails_;
    QHash<quint64, QPixmap> opaqueShadows_;
    QPixmap placeholder_;
    qreal placeholderRatio_ = 0;
    std::unordered_map<std::string, Title> titles_;
    // What the last paint told the loader was on screen.
    std::vector<std::string> visibleIds_;
};

} // namespace vtl
