/*
 * Draws a scrolling grid of titled images and turns mouse, key and drag input into selection,
 * reordering and drops. The data source supplies count, identifiers, titles and images; geometry
 * comes from layout_, selection rules from selection_ and decoded pictures from loader_. Painting
 * drives the loading: a missing image is requested while the paint is planned, a placeholder is
 * drawn, and the loader's callback repaints that cell later. Input handlers pass the event to
 * selection_ and then signal and repaint if it reports a change. The item count is taken over in
 * reloadData, which has to run after the source's items change.
 */
#include "library/views/MRImageBrowser.h"

#include "library/ImageBrowserPaintPlan.h"
#include "library/LibraryThumbnails.h"
#include "platform/foundation/PropertyList.h"
#include "platform/graphics/Blur.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QScrollBar>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace vtl {

namespace {

QRectF toQRectF(const Rect& rect) {
    return QRectF(rect.minX(), rect.minY(), rect.width(), rect.height());
}

// Rounded at each corner by a curve whose two control points lie on the corner.
QPainterPath roundedCornersPath(const QRectF& rect, double radius) {
    // The radius is capped at half of the shorter side so that opposite corners can't overlap: a
    // 10 by 40 rectangle with radius 8 gets r = 5, and its short edges shrink to nothing between
    // the curves.
    const double r = std::min({radius, rect.width() / 2, rect.height() / 2});
    QPainterPath path;
    path.moveTo(rect.left() + r, rect.top());
    path.lineTo(rect.right() - r, rect.top());
    path.cubicTo(rect.topRight(), rect.topRight(), QPointF(rect.right(), rect.top() + r));
    path.lineTo(rect.right(), rect.bottom() - r);
    path.cubicTo(rect.bottomRight(), rect.bottomRight(), QPointF(rect.right() - r, rect.bottom()));
    path.lineTo(rect.left() + r, rect.bottom());
    path.cubicTo(rect.bottomLeft(), rect.bottomLeft(), QPointF(rect.left(), rect.bottom() - r));
    path.lineTo(rect.left(), rect.top() + r);
    path.cubicTo(rect.topLeft(), rect.topLeft(), QPointF(rect.left() + r, rect.top()));
    path.closeSubpath();
    return path;
}

// No pixels are copied: a QImage made on an existing buffer doesn't own it, so the BitmapImage has
// to outlive the result.
QImage wrapBitmapImage(const BitmapImage& image) {
    return QImage(image.data(), int(image.width()), int(image.height()), qsizetype(image.bytesPerRow()),
                  QImage::Format_ARGB32_Premultiplied);
}

// Converts to premultiplied ARGB first, the layout wrapBitmapImage later assumes when it reads the
// copy back. A null QImage ends as an empty bitmap before its pixels are touched.
BitmapImage copyToBitmapImage(const QImage& image) {
    const QImage converted = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    BitmapImage copy(std::size_t(converted.width()), std::size_t(converted.height()));
    if (copy.isEmpty()) return copy;
    // Copied row by row because the two images may pad their rows to different strides.
    for (int y = 0; y < converted.height(); ++y)
        std::memcpy(copy.mutableData() + std::size_t(y) * copy.bytesPerRow(), converted.constScanLine(y),
                    copy.bytesPerRow());
    return copy;
}

// Reads the rows as 32-bit QRgb values, so the image must be in a 32-bit ARGB format. It stops at
// the first pixel whose alpha isn't 255; an image without pixels counts as opaque.
bool hasTransparency(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(row[x]) != 255) return true;
    }
    return false;
}

// The shadow of `shape`'s alpha in the colour, blurred, on a transparent margin of `padding`.
QPixmap blurredShadow(const QImage& shape, const QColor& color, int padding, double sigma, qreal ratio) {
    // Sizes here are in pixels. The margin gives the blur room to fade out on each side: a 100 by
    // 80 shape with padding 6 gives a 112 by 92 shadow.
    QImage shadow(shape.width() + 2 * padding, shape.height() + 2 * padding,
                  QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    {
        QPainter painter(&shadow);
        painter.drawImage(padding, padding, shape);
        // SourceIn keeps the alpha already drawn and replaces the colour, so the shape's own
        // colours don't matter. The painter's scope ends before the blur works on the raw pixels.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(shadow.rect(), color);
    }
    gaussianBlurPixels(shadow.bits(), shadow.width(), shadow.height(), std::size_t(shadow.bytesPerLine()),
                       sigma);
    // The ratio is set last, since with it set earlier the painter above would have taken the
    // padding and the shape's position as points rather than pixels.
    shadow.setDevicePixelRatio(ratio);
    return QPixmap::fromImage(shadow);
}

// Both lengths are in points. The blur's sigma is half the radius, multiplied by the device pixel
// ratio where the shadow is made.
constexpr double shadowBlurRadius = 4;
constexpr double shadowOffsetDown = 2;

// Backspace maps to Delete and the Delete key to ForwardDelete. Keys that end up as Other, such as
// Escape and Space, can still reach the delegate through keyPressEvent.
ImageBrowserKey browserKey(int key) {
    switch (key) {
    case Qt::Key_Left:
        return ImageBrowserKey::Left;
    case Qt::Key_Right:
        return ImageBrowserKey::Right;
    case Qt::Key_Up:
        return ImageBrowserKey::Up;
    case Qt::Key_Down:
        return ImageBrowserKey::Down;
    case Qt::Key_Backspace:
        return ImageBrowserKey::Delete;
    case Qt::Key_Delete:
        return ImageBrowserKey::ForwardDelete;
    default:
        return ImageBrowserKey::Other;
    }
}

ImageBrowserModifiers browserModifiers(Qt::KeyboardModifiers eventModifiers) {
    // The keyboard as it is now: a modifier let go of before the event is handled no longer counts.
    const Qt::KeyboardModifiers now = QGuiApplication::queryKeyboardModifiers() | eventModifiers;
    return {now.testFlag(Qt::ControlModifier), now.testFlag(Qt::ShiftModifier)};
}

// Writes the indexes as a binary property list of integers, the form decodedIndexes reads back
// when the drag ends in a drop. A failed conversion gives an empty byte array.
QByteArray encodedIndexes(const IndexSet& indexes) {
    PlistArray items;
    for (std::size_t index : indexes)
        items.emplace_back(static_cast<std::int64_t>(index));
    Result<PlistBytes> bytes = PropertyList(std::move(items)).toBytes(PropertyListFormat::Binary);
    if (!bytes) return {};
    return QByteArray(reinterpret_cast<const char*>(bytes.value().data()), qsizetype(bytes.value().size()));
}

// The dragged indexes, each below the count; none when the data is not such a list.
std::optional<IndexSet> decodedIndexes(const QByteArray& bytes, std::size_t count) {
    Result<PropertyList> list =
        PropertyList::fromBytes(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (!list || !list.value().arrayValue()) return std::nullopt;
    IndexSet indexes;
    for (const PropertyList& item : *list.value().arrayValue()) {
        const std::optional<std::int64_t> index = item.integerValue();
        // One bad entry rejects the whole list, so a move isn't carried out in part: with a count
        // of 5, the list 1, 7 gives no result although 1 is valid.
        if (!index || *index < 0 || std::size_t(*index) >= count) return std::nullopt;
        indexes.insert(std::size_t(*index));
    }
    return indexes;
}

} // namespace

// The thumbnail side is worked out once, here, from the application's pixel ratio, rounded up to
// whole pixels. The decoder captures that number and not the widget. Without an application object
// the ratio counts as 1.
MRImageBrowser::MRImageBrowser(QWidget* parent)
    : MRImageBrowser(
          [side = int(
               std::ceil(libraryThumbnailSidePoints * std::max(1.0, qApp ? qApp->devicePixelRatio() : 1.0)))](
              const std::string& path, const std::atomic<bool>& cancelled) {
              return decodeLibraryThumbnail(path, side, cancelled);
          },
          parent) {}

MRImageBrowser::MRImageBrowser(ImageLoadQueue::Decoder decoder, QWidget* parent)
    : QAbstractScrollArea(parent) {
    // The callback holds a plain pointer to this browser, so the queue must not call it once the
    // browser is gone.
    loader_ = std::make_unique<ImageLoadQueue>(
        std::move(decoder), [this](const std::vector<ImageLoadQueue::Loaded>& items) { loaded(items); });
    applyDefaults();
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    // Qt no longer erases the viewport before a paint, which is why paintEvent has to fill the
    // dirty rectangle itself before it does anything else.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    updateGeometry();
}

MRImageBrowser::~MRImageBrowser() = default;

void MRImageBrowser::applyDefaults() {
    backgroundColor_ = Qt::white;
    selectionColor_ = palette().color(QPalette::Active, QPalette::Highlight);
    const QColor black(0, 0, 0);
    // The border is the selection colour with 15 percent black mixed in: a red part of 200 becomes
    // 170. It is computed once, so a later setSelectionColor leaves the border as it was.
    selectionBorderColor_ = QColor::fromRgbF(selectionColor_.redF() * 0.85f + black.redF() * 0.15f,
                                             selectionColor_.greenF() * 0.85f + black.greenF() * 0.15f,
                                             selectionColor_.blueF() * 0.85f + black.blueF() * 0.15f);
    shadowColor_ = QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.75f);
    titleFont_ = font();
    titleFont_.setPixelSize(12);
}

// A new cell size can change the number of columns and so the content's height, which is why this
// goes through updateGeometry and not just a repaint. The same holds for setImageWidth.
void MRImageBrowser::setItemWidth(double width) {
    layout_.setItemWidth(width);
    updateGeometry();
}

void MRImageBrowser::setImageWidth(double width) {
    layout_.setImageWidth(width);
    updateGeometry();
}

void MRImageBrowser::setBackgroundColor(const QColor& color) {
    backgroundColor_ = color;
    viewport()->update();
}

void MRImageBrowser::setSelectionColor(const QColor& color) {
    selectionColor_ = color;
    viewport()->update();
}

void MRImageBrowser::setSelectionBorderColor(const QColor& color) {
    selectionBorderColor_ = color;
    viewport()->update();
}

void MRImageBrowser::setSelectionBorderThickness(double thickness) {
    selectionBorderThickness_ = thickness;
    viewport()->update();
}

void MRImageBrowser::setSelectionIncludesTitle(bool includes) {
    selectionIncludesTitle_ = includes;
    viewport()->update();
}

void MRImageBrowser::setTitleFont(const QFont& font) {
    titleFont_ = font;
    // The cached layouts were shortened and measured with the old font, and their key is the title
    // alone, so they would be used again if they stayed.
    titles_.clear();
    viewport()->update();
}

// Takes over the source's item count, zero without a source. The count comes first, since the
// selection is then trimmed against it: with items 0 to 9 cut to 6, selected indexes from 6 up are
// dropped. Listeners to the signal already see the new count. Cached images stay, as they belong
// to identifiers and not to positions.
void MRImageBrowser::reloadData() {
    layout_.setNumberOfItems(dataSource_ ? dataSource_->numberOfItemsInImageBrowser(*this) : 0);
    if (selection_.dropIndexesFrom(layout_.numberOfItems())) emit selectionDidChange();
    // A file that failed may have been replaced: one more try per reload.
    loader_->forgetFailures();
    updateGeometry();
}

// Recomputes the scroll range from the viewport's size and repaints. The width goes to the layout
// first because the content's height depends on it. Content 1000 high in a viewport of 400 scrolls
// from 0 to 600; content that fits gives the range 0 to 0. It hides QWidget's function of the same
// name, so a call through a QWidget pointer doesn't come here.
void MRImageBrowser::updateGeometry() {
    layout_.setViewWidth(viewport()->width());
    const int visible = viewport()->height();
    const int content = int(layout_.contentHeight(visible));
    verticalScrollBar()->setRange(0, std::max(0, content - visible));
    verticalScrollBar()->setPageStep(visible);
    verticalScrollBar()->setSingleStep(std::max(1, int(layout_.cellHeight() / 4)));
    viewport()->update();
}

void MRImageBrowser::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateGeometry();
}

// Moves the pixels already drawn, so that a scroll step repaints just the uncovered strip instead
// of the whole viewport.
void MRImageBrowser::scrollContentsBy(int dx, int dy) {
    viewport()->scroll(dx, dy);
}

// Viewport and content coordinates differ by the vertical scroll alone: with the bar at 200, a
// click at y 30 lies at content y 230.
Point MRImageBrowser::contentPoint(QPoint viewportPoint) const {
    return {double(viewportPoint.x()), double(viewportPoint.y() + verticalScrollBar()->value())};
}

// Rounds outward to whole pixels, so a repaint of the result also covers partly touched edges.
QRect MRImageBrowser::viewportRect(const Rect& contentRect) const {
    return toQRectF(contentRect.offsetBy(0, -verticalScrollBar()->value())).toAlignedRect();
}

Rect MRImageBrowser::visibleContentRect() const {
    return Rect(0, verticalScrollBar()->value(), viewport()->width(), viewport()->height());
}

std::optional<std::size_t> MRImageBrowser::indexFromPoint(QPoint viewportPoint) const {
    return layout_.indexFromPoint(contentPoint(viewportPoint));
}

// Gives null for an index past the count taken at the last reload, without asking the source about
// it. Null can also mean that the image is still being loaded.
const BitmapImage* MRImageBrowser::imageAtIndex(std::size_t index) {
    if (!dataSource_ || index >= layout_.numberOfItems()) return nullptr;
    return imageForID(index, dataSource_->itemIDAtIndex(*this, index));
}

// Looks for the image in order of cost: the loader's cache, then the source, then a decode. It
// needs a data source, which imageAtIndex and paintEvent check beforehand. The returned pointer
// refers to the loader's cache, so it is for use at once and not for keeping.
const BitmapImage* MRImageBrowser::imageForID(std::size_t index, const std::string& id) {
    if (const BitmapImage* cached = loader_->image(id)) return cached;
    // Without this test each paint would ask the source again for an item that is already queued
    // or has failed. reloadData clears the failures.
    if (loader_->isLoading(id) || loader_->hasFailed(id)) return nullptr;
    MRImageBrowserDataSource::ItemImage item = dataSource_->imageOrPathOfItemAtIndex(*this, index);
    if (!item.image.isNull()) {
        loader_->cacheImage(id, copyToBitmapImage(item.image));
        return loader_->image(id);
    }
    if (item.path.empty()) return nullptr;
    // With lazy loading the request is queued and the caller gets null for now; loaded() repaints
    // the cell when the image is there. Otherwise the file is decoded right here, and the caller
    // waits for it.
    if (lazyImageLoading_) {
        loader_->load({id, item.path, index});
        return nullptr;
    }
    Result<BitmapImage> decoded =
        decodeLibraryThumbnail(item.path, int(std::ceil(libraryThumbnailSidePoints * devicePixelRatioF())),
                               std::atomic<bool>(false));
    if (!decoded) return nullptr;
    loader_->cacheImage(id, std::move(decoded).value());
    return loader_->image(id);
}

// The rectangle is empty until the image has been loaded, because its proportions come from the
// decoded pixels. currentDragImage uses this to leave out such items.
Rect MRImageBrowser::imageRectForIndex(std::size_t index) {
    const BitmapImage* image = imageAtIndex(index);
    if (!image) return {};
    return ImageBrowserLayout::fittedImageRect(layout_.imageAreaForIndex(index),
                                               {double(image->width()), double(image->height())});
}

// The index dates from the moment of the request. A reload may have shortened the list since, so
// indexes past the current count are skipped.
void MRImageBrowser::loaded(const std::vector<ImageLoadQueue::Loaded>& items) {
    // Each finished item repaints only its own cell; Qt joins them into one paint per pass.
    for (const ImageLoadQueue::Loaded& item : items)
        if (item.index < layout_.numberOfItems())
            viewport()->update(viewportRect(layout_.rectForIndex(item.index)));
}

// The margin in device pixels, three sigmas of the blur: 3 * 4 / 2 = 6 at ratio 1, and 7.5 rounded
// up to 8 at ratio 1.25. paintEvent divides by the ratio to get back to points.
double MRImageBrowser::shadowPadding() const {
    return std::ceil(3 * shadowBlurRadius / 2 * devicePixelRatioF());
}

// Opaque images of one pixel size cast the same shadow, so they share a pixmap. The key holds the
// width in its upper 32 bits and the height in the lower, which keeps 200 by 100 apart from 100 by
// 200.
const QPixmap& MRImageBrowser::opaqueShadow(QSize size) {
    const quint64 key = (quint64(quint32(size.width())) << 32) | quint32(size.height());
    auto found = opaqueShadows_.find(key);
    if (found != opaqueShadows_.end()) return *found;
    if (opaqueShadows_.size() > 64) opaqueShadows_.clear();
    QImage shape(size, QImage::Format_ARGB32_Premultiplied);
    // Any opaque colour would do, since blurredShadow uses just the alpha.
    shape.fill(Qt::black);
    return *opaqueShadows_.insert(key, blurredShadow(shape, shadowColor_, int(shadowPadding()),
                                                     shadowBlurRadius / 2 * devicePixelRatioF(),
                                                     devicePixelRatioF()));
}

// Returns the image scaled to the target's device pixels, with its own shadow if it has
// transparent parts; an empty shadow tells paintEvent to use opaqueShadow. Null means there is no
// image yet. The pointer leads into thumbnails_, which a later call may empty, so it is to be used
// before the next call.
const MRImageBrowser::Thumbnail* MRImageBrowser::thumbnailFor(std::size_t index, const std::string& id,
                                                              const QRect& target) {
    const BitmapImage* image = imageAtIndex(index);
    if (!image) return nullptr;
    const qreal ratio = devicePixelRatioF();
    // A target of 100 by 50 points at ratio 1.5 becomes 150 by 75 pixels. The lower bound of 1
    // keeps a very thin image from scaling to nothing.
    const QSize pixels(std::max(1, int(std::lround(target.width() * ratio))),
                       std::max(1, int(std::lround(target.height() * ratio))));
    auto found = thumbnails_.find(id);
    // An entry holds only for the same pixel buffer and the same size, so a changed zoom, screen
    // ratio or reloaded image makes a new thumbnail under the same identifier.
    if (found != thumbnails_.end() && found->second.source == image->data() && found->second.size == pixels)
        return &found->second;
    // Scaled once per size: painting then copies pixels one to one.
    if (thumbnails_.size() > 1024) thumbnails_.clear();
    Thumbnail& thumbnail = thumbnails_[id];
    QImage scaled = wrapBitmapImage(*image).scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    thumbnail.source = image->data();
    thumbnail.size = pixels;
    // The shadow is made before the ratio is set on the scaled image. With a ratio of 2 already
    // set, the painter would draw a 200 pixel wide shape only 100 pixels wide into the shadow.
    thumbnail.shadow = hasTransparency(scaled) ? blurredShadow(scaled, shadowColor_, int(shadowPadding()),
                                                               shadowBlurRadius / 2 * ratio, ratio)
                                               : QPixmap();
    scaled.setDevicePixelRatio(ratio);
    thumbnail.pixmap = QPixmap::fromImage(std::move(scaled));
    return &thumbnail;
}

const QPixmap& MRImageBrowser::placeholderPixmap(Size size, const ImageBrowserPaintPlan& plan,
                                                 const QPen& pen) {
    // Every placeholder of a grid has one size: the dashes are stroked once, then copied.
    const qreal ratio = devicePixelRatioF();
    // The stroke is centred on its path and reaches outside it, so the pixmap has a margin of one
    // line width on each side. A placeholder 100 wide with a line of 2 at ratio 1.5 takes (100 +
    // 4) * 1.5 = 156 pixels. paintEvent moves the pixmap back by the same margin.
    const double margin = plan.placeholderLineWidth;
    const QSize pixels(int(std::ceil((size.width + 2 * margin) * ratio)),
                       int(std::ceil((size.height + 2 * margin) * ratio)));
    if (placeholder_.size() == pixels && placeholderRatio_ == ratio) return placeholder_;
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(ratio);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.strokePath(
            roundedCornersPath(QRectF(margin, margin, size.width, size.height), plan.cornerRadius), pen);
    }
    placeholder_ = QPixmap::fromImage(std::move(image));
    placeholderRatio_ = ratio;
    return placeholder_;
}

// Returns the title shortened to the given width together with its measured width. The cache is
// emptied before the lookup, so the reference returned is good until the next call.
const MRImageBrowser::Title& MRImageBrowser::titleLayout(const std::string& title, int width) {
    // Cells of one grid differ in width by a pixel from column to column: each title keeps the
    // layout for its own column's width.
    if (titles_.size() > 4096) titles_.clear();
    Title& layout = titles_[title];
    if (layout.bandWidth == width) return layout;
    const QFontMetrics metrics(titleFont_);
    layout.bandWidth = width;
    layout.text.setText(metrics.elidedText(QString::fromStdString(title), Qt::ElideMiddle, width));
    layout.text.setTextFormat(Qt::PlainText);
    layout.text.prepare(QTransform(), titleFont_);
    layout.width = metrics.horizontalAdvance(layout.text.text());
    return layout;
}

void MRImageBrowser::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.fillRect(event->rect(), backgroundColor_);
    if (!dataSource_ || layout_.numberOfItems() == 0) return;
    const double scroll = verticalScrollBar()->value();

    // The items on screen follow one another: their identifiers are asked for once a paint.
    const std::vector<std::size_t> visible = imageBrowserIndexesMeeting(layout_, visibleContentRect());
    // Identifiers are collected for the whole viewport even if a small part is being repainted,
    // because the loader has to know what is on screen and not just what is dirty.
    std::vector<std::string> visibleIds;
    visibleIds.reserve(visible.size());
    for (std::size_t index : visible)
        visibleIds.push_back(dataSource_->itemIDAtIndex(*this, index));
    // What is on screen is spared by the cache; requests scrolled away are dropped first.
    if (visibleIds != visibleIds_) {
        loader_->setVisibleItems(visibleIds);
        visibleIds_ = visibleIds;
    }
    const std::size_t first = visible.empty() ? 0 : visible.front();
    // Works out the position by subtraction: if the first visible index is 12, index 14 is entry
    // 2. An index outside that run is asked of the source.
    auto idOf = [&](std::size_t index) -> std::string {
        if (index >= first && index - first < visibleIds.size()) return visibleIds[index - first];
        return dataSource_->itemIDAtIndex(*this, index);
    };

    ImageBrowserPaintInput input;
    input.layout = &layout_;
    input.selection = &selection_.selectedIndexes();
    // Asking for a size is also what starts the loading of an image that isn't cached. This must
    // come after setVisibleItems, so that the requests made by this paint aren't measured against
    // the previous screenful.
    input.imageSize = [&](std::size_t index) -> std::optional<Size> {
        const BitmapImage* image = imageForID(index, idOf(index));
        if (!image) return std::nullopt;
        return Size{double(image->width()), double(image->height())};
    };
    input.dropIndex = dropIndex_;
    input.selectionIncludesTitle = selectionIncludesTitle_;
    input.selectionBorderThickness = selectionBorderThickness_;
    const QRect dirty = event->rect();
    // The dirty rectangle is in viewport coordinates and the plan in content coordinates, hence
    // the added scroll. The translation below undoes it for drawing, so the cell rectangles can be
    // used as they are.
    const ImageBrowserPaintPlan plan =
        planImageBrowserPaint(input, Rect(dirty.x(), dirty.y() + scroll, dirty.width(), dirty.height()));

    painter.translate(0, -scroll);
    painter.setFont(titleFont_);
    painter.setPen(Qt::black);
    QPen placeholderPen(Qt::darkGray, plan.placeholderLineWidth);
    // Qt counts dash lengths in pen widths, so a dash of 6 points with a line of 2 is given as 3.
    placeholderPen.setDashPattern({plan.placeholderDashLength / plan.placeholderLineWidth,
                                   plan.placeholderDashLength / plan.placeholderLineWidth});
    const QPen borderPen(selectionBorderColor_, plan.selectionBorderThickness);
    const double padding = shadowPadding() / devicePixelRatioF();
    for (const ImageBrowserCellPaint& cell : plan.cells) {
        if (cell.selection) {
            const QPainterPath path = roundedCornersPath(toQRectF(*cell.selection), plan.cornerRadius);
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.fillPath(path, selectionColor_);
            painter.strokePath(path, borderPen);
            painter.setRenderHint(QPainter::Antialiasing, false);
        }
        // Centred when it fits; else shortened in the middle from the band's left edge.
        const Title& title =
            titleLayout(dataSource_->titleOfItemAtIndex(*this, cell.index), int(cell.title.width()));
        // A title 60 wide in a band of 100 starts 20 from the band's left edge. Both coordinates
        // are then rounded down to whole points.
        const double x = title.width <= cell.title.width()
                             ? cell.title.minX() + (cell.title.width() - title.width) / 2
                             : cell.title.minX();
        const double y = cell.title.minY() + (cell.title.height() - title.text.size().height()) / 2;
        painter.drawStaticText(QPointF(std::floor(x), std::floor(y)), title.text);
        if (cell.image) {
            const QRect target = toQRectF(*cell.image).toAlignedRect();
            // Even when the plan has an image rectangle the thumbnail can be missing; the cell
            // then falls through to the placeholder below.
            if (const Thumbnail* thumbnail = thumbnailFor(cell.index, idOf(cell.index), target)) {
                const QPixmap& shadow =
                    thumbnail->shadow.isNull() ? opaqueShadow(thumbnail->size) : thumbnail->shadow;
                // The shadow pixmap is larger than the image by the padding on each side, so it
                // starts that much further up and left, then moves down by its offset. It is drawn
                // first so that the image covers its middle.
                painter.drawPixmap(QPointF(target.x() - padding, target.y() - padding + shadowOffsetDown),
                                   shadow);
                painter.drawPixmap(target.topLeft(), thumbnail->pixmap);
                continue;
            }
        }
        const QPixmap& placeholder = placeholderPixmap(cell.placeholder.size, plan, placeholderPen);
        const double margin = plan.placeholderLineWidth;
        painter.drawPixmap(QPointF(cell.placeholder.minX() - margin, cell.placeholder.minY() - margin),
                           placeholder);
    }
    // Drawn after the cells so that the bar and its circles lie on top of them.
    if (plan.dropIndicator) {
        const ImageBrowserDropIndicator& bar = *plan.dropIndicator;
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawLine(QPointF(bar.lineStart.x, bar.lineStart.y), QPointF(bar.lineEnd.x, bar.lineEnd.y));
        painter.drawEllipse(toQRectF(bar.topCircle));
        painter.drawEllipse(toQRectF(bar.bottomCircle));
    }
}

// --- Selection

void MRImageBrowser::selectionChanged() {
    emit selectionDidChange();
    viewport()->update();
}

void MRImageBrowser::setSelectedIndexes(const IndexSet& indexes) {
    if (selection_.setSelectedIndexes(indexes)) selectionChanged();
}

void MRImageBrowser::clearSelection() {
    if (selection_.clearSelection()) selectionChanged();
}

void MRImageBrowser::selectAll() {
    if (selection_.selectAll(layout_.numberOfItems())) selectionChanged();
}

// The source removes the items first and may refuse, in which case the selection stays. The
// indexes are copied beforehand, so a source that reloads the browser during the call doesn't
// alter the set it was given. The item count isn't updated here; that takes a reloadData.
void MRImageBrowser::deleteSelectedItems() {
    if (!canDeleteSelection() || !dataSource_) return;
    const IndexSet indexes = selectedIndexes();
    if (!dataSource_->removeItemsAtIndexes(*this, indexes)) return;
    selection_.selectionWasDeleted();
    selectionChanged();
}

// Scrolls just far enough to show the rectangle with 20 points to spare. In a viewport 400 high at
// scroll 0, a cell from 450 to 550 grows to 570 and scrolls to 170. The top edge is tested first,
// and the scroll bar limits the value to its range.
void MRImageBrowser::scrollToRect(const Rect& rect) {
    const Rect grown = rect.insetBy(-20, -20);
    const int top = verticalScrollBar()->value();
    const int height = viewport()->height();
    if (grown.minY() < top)
        verticalScrollBar()->setValue(int(std::floor(grown.minY())));
    else if (grown.maxY() > top + height)
        verticalScrollBar()->setValue(int(std::ceil(grown.maxY())) - height);
}

// --- Mouse and keys

void MRImageBrowser::pressAt(QPoint viewportPoint) {
    if (selection_.mouseDown(indexFromPoint(viewportPoint), layout_.numberOfItems(),
                             browserModifiers(Qt::NoModifier)))
        selectionChanged();
}

void MRImageBrowser::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // Cleared on each left press and set when a drag begins, so one press starts at most one drag.
    // The press point is kept to measure the drag distance and to place the drag picture under the
    // pointer.
    hasWrittenDataToPasteboard_ = false;
    pressed_ = true;
    mouseDownPoint_ = event->position().toPoint();
    if (selection_.mouseDown(indexFromPoint(mouseDownPoint_), layout_.numberOfItems(),
                             browserModifiers(event->modifiers())))
        selectionChanged();
}

void MRImageBrowser::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // The second press of a double click: a press as any other, then the item opens.
    mousePressEvent(event);
    // Qt sends this event in place of the second press, hence the call above. Clearing the flag
    // keeps a small movement before the release from starting a drag of the item that was just
    // opened.
    pressed_ = false;
    if (delegate_)
        if (std::optional<std::size_t> index = selection_.doubleClickedIndex())
            delegate_->itemWasDoubleClickedAtIndex(*this, *index);
}

void MRImageBrowser::mouseReleaseEvent(QMouseEvent* event) {
    pressed_ = false;
    if (event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void MRImageBrowser::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_ || !(event->buttons() & Qt::LeftButton) || hasWrittenDataToPasteboard_) return;
    const QPoint now = event->position().toPoint();
    // A drag needs a selection and enough distance from the press point, which isDrag decides;
    // until then the movement is ignored.
    if (selectedIndexes().empty() ||
        !ImageBrowserSelection::isDrag({double(mouseDownPoint_.x()), double(mouseDownPoint_.y())},
                                       {double(now.x()), double(now.y())}))
        return;
    hasWrittenDataToPasteboard_ = true;
    startDrag();
}

// Collects the data for the selected items and runs the drag. With reordering on, the internal
// index list is enough for a drag to start; otherwise the source must have written something.
void MRImageBrowser::startDrag() {
    const IndexSet indexes = selectedIndexes();
    auto data = std::make_unique<QMimeData>();
    bool wrote = dataSource_ && dataSource_->writeItemsAtIndexes(*this, indexes, *data);
    if (allowsReordering_) {
        data->setData(QString::fromLatin1(internalDragType), encodedIndexes(indexes));
        wrote = true;
    }
    if (!wrote) return;
    QList<QUrl> urls;
    for (std::size_t index : indexes) {
        const std::string path = dataSource_ ? dataSource_->urlOfItemAtIndex(*this, index) : std::string();
        if (!path.empty()) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
    }
    // Set after the source has written its data, so file paths found here replace a URL list the
    // source put there itself.
    if (!urls.isEmpty()) data->setUrls(urls);
    auto* drag = new QDrag(this);
    // The drag takes ownership of the data, hence the release.
    drag->setMimeData(data.release());
    QPoint topLeft;
    const QPixmap picture = currentDragImage(&topLeft);
    if (!picture.isNull()) {
        drag->setPixmap(picture);
        // The hot spot is the press point within the picture: a press at (120, 80) with the
        // picture's corner at (100, 50) gives (20, 30), so the picture starts exactly over the
        // cells.
        drag->setHotSpot(mouseDownPoint_ - topLeft);
    }
    // Cleared before exec, which returns when the drag is over, because the release that ends a
    // drag need not arrive here as a mouse event. IgnoreAction is zero and so adds nothing to the
    // allowed actions.
    pressed_ = false;
    drag->exec(Qt::CopyAction | (allowsReordering_ ? Qt::MoveAction : Qt::IgnoreAction), Qt::CopyAction);
}

QPixmap MRImageBrowser::currentDragImage(QPoint* topLeft) {
    // Only what is on screen: a selection of hundreds would make a picture taller than the screen.
    const Rect visible = visibleContentRect();
    Rect united;
    std::vector<std::pair<std::size_t, Rect>> images;
    for (std::size_t index : selectedIndexes()) {
        const Rect cell = layout_.rectForIndex(index);
        if (!cell.intersects(visible)) continue;
        const Rect image = imageRectForIndex(index);
        if (image.isEmpty()) continue;
        // The picture spans whole cells although only the images are drawn, and its corner,
        // returned through topLeft, is that of the joined cells. Without a loaded image on screen
        // the pixmap is null and topLeft stays untouched.
        united = united.unionWith(cell);
        images.emplace_back(index, image);
    }
    if (images.empty()) return {};
    const QRect area = viewportRect(united);
    if (topLeft) *topLeft = area.topLeft();
    QPixmap picture(area.size() * devicePixelRatioF());
    picture.setDevicePixelRatio(devicePixelRatioF());
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const auto& [index, rect] : images)
        if (const BitmapImage* image = imageAtIndex(index))
            painter.drawImage(toQRectF(rect.offsetBy(-united.minX(), -united.minY())),
                              wrapBitmapImage(*image));
    return picture;
}

// The selection model sees the key first and says what follows: a change to announce, a cell to
// reveal, a deletion, or that the key isn't its own. Such a key goes to the delegate, and an
// ignored event travels on to the parent widget.
void MRImageBrowser::keyPressEvent(QKeyEvent* event) {
    const ImageBrowserKeyResult result =
        selection_.keyDown(browserKey(event->key()), layout_.numberOfItems(), layout_.numberOfColumns(),
                           browserModifiers(event->modifiers()));
    if (result.selectionChanged) selectionChanged();
    if (result.reveal) {
        const Rect cell = layout_.rectForIndex(*result.reveal);
        if (!visibleContentRect().containsRect(cell)) scrollToRect(cell);
    }
    if (result.deleteSelection) deleteSelectedItems();
    if (!result.passOn) {
        event->accept();
        return;
    }
    if (delegate_ && delegate_->keyPressed(*this, event->key())) {
        event->accept();
        return;
    }
    // Escape and the rest go on to the window (a popover closes on Escape).
    event->ignore();
}

void MRImageBrowser::contextMenuEvent(QContextMenuEvent* event) {
    if (!delegate_ || !delegate_->providesMenus()) {
        event->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // menuClick returns the clicked item and not whether the selection changed, so the sets are
    // compared. This and indexOfItemForMenu_ are settled before the delegate builds its menu,
    // which can then rely on both.
    const IndexSet before = selectedIndexes();
    indexOfItemForMenu_ = selection_.menuClick(indexFromPoint(event->pos()), layout_.numberOfItems());
    if (selectedIndexes() != before) selectionChanged();
    if (QMenu* menu = delegate_->menuForEvent(*this, event->globalPos())) menu->exec(event->globalPos());
    event->accept();
}

// --- Drops

bool MRImageBrowser::isReorder(const QDropEvent& event) const {
    return event.source() == this && event.mimeData() &&
           event.mimeData()->hasFormat(QString::fromLatin1(internalDragType));
}

// Reorders are accepted at once. For other data the dragging delegate chooses the action, and
// without a delegate the drag is refused. The action starts from IgnoreAction so that nothing is
// left over from an earlier drag.
void MRImageBrowser::dragEnterEvent(QDragEnterEvent* event) {
    externalDragAction_ = Qt::IgnoreAction;
    if (isReorder(*event)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    const QMimeData* data = event->mimeData();
    if (draggingDelegate_ && data && !data->formats().isEmpty())
        externalDragAction_ = draggingDelegate_->draggingEntered(*this, *data);
    if (externalDragAction_ == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(externalDragAction_);
    event->accept();
}

void MRImageBrowser::dragMoveEvent(QDragMoveEvent* event) {
    const bool reorder = isReorder(*event);
    Qt::DropAction action = reorder ? Qt::MoveAction : Qt::IgnoreAction;
    // The delegate may change its mind as the pointer moves; the latest answer is kept, since
    // dropEvent reports it as the action performed.
    if (!reorder && draggingDelegate_ && event->mimeData())
        action = externalDragAction_ = draggingDelegate_->draggingUpdated(*this, *event->mimeData());
    const std::optional<std::size_t> before = dropIndex_;
    if (action == Qt::IgnoreAction) {
        dropIndex_.reset();
        event->ignore();
    } else {
        dropIndex_ = layout_.insertionIndex(contentPoint(event->position().toPoint()));
        event->setDropAction(action);
        event->accept();
    }
    // Move events come in quick succession, so a repaint is asked for only when the insertion bar
    // changes place.
    if (dropIndex_ != before) viewport()->update();
}

void MRImageBrowser::dragLeaveEvent(QDragLeaveEvent* event) {
    dropIndex_.reset();
    if (draggingDelegate_) draggingDelegate_->draggingExited(*this);
    viewport()->update();
    event->accept();
}

// A reorder is decoded, checked against the current count and handed to the source; if it agrees,
// the moved items become the selection at their new place. Other data goes to the delegate,
// provided the last move event was accepted and so left a dropIndex_.
void MRImageBrowser::dropEvent(QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    bool done = false;
    if (isReorder(*event)) {
        const std::size_t to = layout_.insertionIndex(contentPoint(event->position().toPoint()));
        const std::optional<IndexSet> moved =
            decodedIndexes(data->data(QString::fromLatin1(internalDragType)), layout_.numberOfItems());
        if (moved && dataSource_ && dataSource_->moveItemsAtIndexes(*this, *moved, to)) {
            selection_.selectMovedItems(to, moved->size(), layout_.numberOfItems());
            selectionChanged();
            done = true;
        }
    } else if (draggingDelegate_ && data && dropIndex_) {
        done = draggingDelegate_->performDragOperation(*this, *data);
    }
    // Cleared only after the delegate's call, which may still want the drop position, and on
    // failure too, so that the bar disappears either way.
    dropIndex_.reset();
    viewport()->update();
    if (done) {
        event->setDropAction(isReorder(*event) ? Qt::MoveAction : externalDragAction_);
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace vtl
