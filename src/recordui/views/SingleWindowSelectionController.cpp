/*
 * Shows a live grid of windows, lets the user pick one and starts its recording. A repeating timer
 * reads the window list and a single-shot timer takes one preview after another; both reads, and
 * the icon reads, run on detached threads that post their results back to the main thread through
 * a queued call. Results go into the selection model first, then the grid lays itself out again or
 * redraws the one cell or header concerned. The grid reports a changed selection or list to
 * selectionChanged(), which sets the button and the reason text. Once the selection is closed,
 * late results are dropped.
 */
#include "recordui/views/SingleWindowSelectionController.h"

#include "platform/capture/FrontWindow.h"
#include "platform/capture/Screens.h"
#include "platform/capture/WindowList.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>

namespace vtl {

namespace {

// Longest side of a kept preview in pixels, so one preview takes at most 256 × 256 × 4 = 262144
// bytes.
constexpr int previewSide = 256;
// Serves both timers: the period of list reads and the pause after each preview. Previews
// therefore come at no more than about ten a second for the whole grid, however many windows it
// has.
constexpr int listIntervalMs = 100;

// Wraps the pixels without copying them: the image is valid only while the given buffer lives and
// stays unchanged. Callers that keep the result must copy it, as iconRead() does.
QImage imageOfWindowPixels(const WindowPixels& pixels) {
    // A buffer that is too short gives a null image instead of reads past its end. A 10 × 10
    // picture needs 400 bytes; the product is formed in size_t so that large sizes do not overflow
    // int.
    if (pixels.width <= 0 || pixels.height <= 0 ||
        pixels.bgra.size() <
            static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height) * 4)
        return {};
    return QImage(pixels.bgra.data(), pixels.width, pixels.height, pixels.width * 4,
                  QImage::Format_ARGB32_Premultiplied);
}

// Rounds outwards to whole pixels, so that nothing of the layout's rectangle is cut off: x from
// 10.4 to 30.4 becomes 10 to 31, a width of 21.
QRect qRect(const Rect& r) {
    return QRectF(r.minX(), r.minY(), r.width(), r.height()).toAlignedRect();
}

// Row counts in the model's group order. The grid relies on this order: header g of the layout
// belongs to group g, and cell i to flat row i of the model.
std::vector<std::size_t> groupSizes(const WindowListModel& model) {
    std::vector<std::size_t> sizes;
    for (const WindowListModelGroup& group : model.groups())
        sizes.push_back(group.rows.size());
    return sizes;
}

} // namespace

// A picture that already fits, or whose buffer is malformed, comes back unchanged. Otherwise the
// longer side becomes `side` and the proportions stay: 1024 × 512 with 256 gives 256 × 128.
WindowPixels fitWindowPreview(const WindowPixels& full, int side) {
    const QImage image = imageOfWindowPixels(full);
    if (image.isNull() || (full.width <= side && full.height <= side)) return full;
    // Smooth scaling may return another pixel format, so the result is converted back to the one
    // imageOfWindowPixels() assumes.
    const QImage scaled = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    WindowPixels out;
    out.width = scaled.width();
    out.height = scaled.height();
    out.bgra.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4);
    // Copied row by row, so the result is packed at width × 4 bytes per row whatever stride the
    // scaled image has. imageOfWindowPixels() depends on that packing.
    for (int y = 0; y < out.height; ++y)
        std::memcpy(out.bgra.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width) * 4,
                    scaled.constScanLine(y), static_cast<std::size_t>(out.width) * 4);
    return out;
}

// --- The grid

SingleWindowBrowserView::SingleWindowBrowserView(SingleWindowSelectionController& controller)
    : controller_(controller) {
    setObjectName("SingleWindowBrowser");
    // Qt does not clear the background for an opaque widget, so paintEvent() has to fill the whole
    // exposed area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    relayout();
}

// Takes a fresh snapshot of the model's groups. It must follow each change of the model or the
// width, because painting and hit testing use the stored layout.
void SingleWindowBrowserView::relayout() {
    layout_ = layoutSingleWindowGrid(groupSizes(controller_.selection().model()), std::max(width(), 200));
    // The scroll area fits this widget to its viewport but not below its minimum height; this is
    // what makes a long grid scroll.
    setMinimumHeight(static_cast<int>(layout_.height));
    update();
}

void SingleWindowBrowserView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

// Indexes shift when windows come and go, so the selection is found again by window ID. If the
// selected window was at index 2 and one before it closes, it is now selected at index 1. If it is
// gone itself, both fields are cleared and it is not selected again should it return.
void SingleWindowBrowserView::reload() {
    const WindowListModel& model = controller_.selection().model();
    selected_ = selectedWindow_ ? model.flatIndexOf(*selectedWindow_) : std::nullopt;
    if (!selected_) selectedWindow_.reset();
    relayout();
    controller_.selectionChanged();
}

// An index beyond the list counts as no selection. The index and the window ID are set together,
// since reload() restores the first from the second.
void SingleWindowBrowserView::setSelectedIndex(std::optional<std::size_t> index) {
    const WindowListModel& model = controller_.selection().model();
    if (index && *index >= model.count()) index.reset();
    selected_ = index;
    selectedWindow_ = index ? std::optional<std::uint32_t>(model.row(*index).entry.windowID) : std::nullopt;
    update();
    controller_.selectionChanged();
}

// An index the layout does not know gives an empty rectangle, and updating that redraws nothing.
QRect SingleWindowBrowserView::cellRectForIndex(std::size_t index) const {
    return index < layout_.cells.size() ? qRect(layout_.cells[index]) : QRect();
}

QRect SingleWindowBrowserView::headerRectForGroup(std::size_t group) const {
    return group < layout_.headers.size() ? qRect(layout_.headers[group]) : QRect();
}

void SingleWindowBrowserView::paintEvent(QPaintEvent* event) {
    // Previews arrive one at a time and each redraws only its cell: skip what was not exposed.
    const QRect exposed = event->rect();
    QPainter p(this);
    p.fillRect(exposed, palette().window());
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const WindowListModel& model = controller_.selection().model();
    const auto& groups = model.groups();
    QFont headerFont = font();
    headerFont.setPointSizeF(headerFont.pointSizeF() * 1.3);
    // Bounded by the model and the layout alike, as the layout is a snapshot from the last
    // relayout().
    for (std::size_t g = 0; g < groups.size() && g < layout_.headers.size(); ++g) {
        const QRect header = qRect(layout_.headers[g]);
        if (!header.intersects(exposed)) continue;
        // The first paint of a header starts the read of its icon and gets a null image;
        // iconRead() has the header painted again once there is one.
        const QImage icon = controller_.iconForGroup(g);
        const int iconSide = static_cast<int>(single_window_grid::iconSide);
        const QRect iconRect(header.left(), header.top() + (header.height() - iconSide) / 2, iconSide,
                             iconSide);
        if (!icon.isNull()) p.drawImage(iconRect, icon);
        p.setFont(headerFont);
        p.setPen(palette().windowText().color());
        p.drawText(header.adjusted(iconSide + 10, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   QString::fromStdString(groups[g].applicationName));
    }
    p.setFont(font());
    const QString unnamed = QString::fromStdString(localizedString("Unnamed_Window"));
    // Follows which group flat row i belongs to; groupEnd is the index just past that group's last
    // row. With groups of 2 and 3 rows it starts at 2, and at i = 2 the group becomes 1 and
    // groupEnd 5.
    std::size_t group = 0, groupEnd = groups.empty() ? 0 : groups[0].rows.size();
    for (std::size_t i = 0; i < model.count() && i < layout_.cells.size(); ++i) {
        // Runs before the exposure test, so that skipped cells still advance the group. A loop,
        // not a single step, because a group without rows has to be passed over too.
        while (i >= groupEnd && group + 1 < groups.size())
            groupEnd += groups[++group].rows.size();
        const WindowListRow& row = model.row(i);
        const QRect cell = qRect(layout_.cells[i]);
        if (!cell.intersects(exposed)) continue;
        if (selected_ == i) {
            p.setPen(Qt::NoPen);
            p.setBrush(palette().highlight().color().lighter(150));
            p.drawRoundedRect(cell, 6, 6);
        }
        if (row.preview) {
            const QImage picture = imageOfWindowPixels(*row.preview);
            const QRectF target =
                qRect(singleWindowPictureRect(layout_.cells[i], Size{static_cast<double>(picture.width()),
                                                                     static_cast<double>(picture.height())}));
            // The shadow: a few soft steps below and to the right of the picture.
            p.setPen(Qt::NoPen);
            // Drawn from the farthest step to the nearest, each darker than the last: offsets down
            // of 3, 2 and 1 pixels with alpha 22, 44 and 66.
            for (int step = 3; step >= 1; --step) {
                p.setBrush(QColor(0, 0, 0, 22 * (4 - step)));
                p.drawRoundedRect(target.translated(step * 0.7, step), 2, 2);
            }
            p.drawImage(target, picture);
        } else {
            // Until a picture of the window has been read: its program's icon, never an empty frame.
            const QImage icon = controller_.iconForGroup(group);
            if (!icon.isNull()) {
                const QRectF box = qRect(singleWindowPictureRect(layout_.cells[i], Size{1, 1}));
                // The icon is never drawn larger than 64 pixels, the box or its own width: a 48
                // pixel icon in a 100 pixel box stays at 48.
                const double side = std::min({64.0, box.width(), static_cast<double>(icon.width())});
                p.drawImage(QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), icon);
            }
        }
        const QRect title(cell.left() + 2, cell.bottom() - static_cast<int>(single_window_grid::titleHeight),
                          cell.width() - 4, static_cast<int>(single_window_grid::titleHeight));
        const QString text =
            row.entry.windowName.empty() ? unnamed : QString::fromStdString(row.entry.windowName);
        p.setPen(palette().windowText().color());
        // Shortened in the middle, so both the start and the end of a long title stay readable.
        p.drawText(title, Qt::AlignCenter, p.fontMetrics().elidedText(text, Qt::ElideMiddle, title.width()));
    }
}

// A click that hits no cell passes an empty index on and so clears the selection.
void SingleWindowBrowserView::mousePressEvent(QMouseEvent* event) {
    setSelectedIndex(singleWindowCellAt(layout_, Point{event->position().x(), event->position().y()}));
}

void SingleWindowBrowserView::mouseDoubleClickEvent(QMouseEvent* event) {
    const std::optional<std::size_t> hit =
        singleWindowCellAt(layout_, Point{event->position().x(), event->position().y()});
    if (!hit) return;
    // Selected before recording, because record() takes its window from the grid's selection.
    setSelectedIndex(hit);
    controller_.record();
}

// --- The controller

SingleWindowSelectionController::SingleWindowSelectionController(RecordWindowApplication& application,
                                                                 UserDefaults& defaults,
                                                                 RecordWindowController* controller)
    : BaseRecordWindowPopoverController(controller)
    , selection_(application, defaults, currentProcessID()) {
    // Each worker keeps its connection (and the preview its picture buffer) from pass to pass;
    // list and preview run side by side, so each has its own.
    struct Reader {
        // Held for a whole read, since copies of the reading function share this one connection.
        std::mutex mutex;
        std::unique_ptr<WindowListReader> reader;
        WindowPixels picture;
        // Opens the connection at first use, on the calling thread, and tries again at the next
        // call if that failed. Null means there is no connection now. The caller must hold the
        // mutex.
        WindowListReader* get() {
            if (!reader)
                if (Result<std::unique_ptr<WindowListReader>> opened = WindowListReader::open())
                    reader = std::move(opened.value());
            return reader.get();
        }
    };
    // The shared pointer lets each copy of the function use the same connection and keeps it alive
    // for a worker that outlasts the controller. An empty optional means the read failed, which
    // listRead() treats differently from a list without windows.
    readList_ = [list = std::make_shared<Reader>()]() -> std::optional<std::vector<WindowDescription>> {
        const std::lock_guard lock(list->mutex);
        WindowListReader* reader = list->get();
        if (!reader) return std::nullopt;
        Result<std::vector<WindowDescription>> windows = reader->listWindows();
        if (!windows) {
            list->reader.reset(); // a lost connection is made again next time
            return std::nullopt;
        }
        return std::move(windows.value());
    };
    readImage_ = [image = std::make_shared<Reader>()](std::uint32_t window) -> std::optional<WindowPixels> {
        const std::lock_guard lock(image->mutex);
        WindowListReader* reader = image->get();
        if (!reader || !reader->windowImage(window, image->picture)) return std::nullopt;
        // Fitted here, so the full-size buffer stays for the next window.
        return fitWindowPreview(image->picture, previewSide);
    };
    // Called on the main thread at each selection change and each start, so the frames are
    // current. A failed read gives an empty list.
    readScreens_ = [] {
        std::vector<Rect> frames;
        if (Result<std::vector<ScreenDescription>> screens = listScreens())
            for (const ScreenDescription& screen : screens.value())
                frames.push_back(screen.frame);
        return frames;
    };
    listTimer_.setInterval(listIntervalMs);
    // The timer is its own context object and a member, so the lambda cannot run after the
    // controller is destroyed.
    QObject::connect(&listTimer_, &QTimer::timeout, &listTimer_, [this] { startListRead(); });
    // Rearmed after each result, so the next grab begins 100 ms after the last one came back and
    // slow grabs do not pile up.
    previewTimer_.setSingleShot(true);
    previewTimer_.setInterval(listIntervalMs);
    QObject::connect(&previewTimer_, &QTimer::timeout, &previewTimer_, [this] { updateNextImage(); });
}

// Call this before the content view is created, which already reads the first list. None may be
// empty, as they are called unchecked. A worker already running keeps its copy of the old
// function.
void SingleWindowSelectionController::setReaders(ListReader list, ImageReader image, ScreensReader screens) {
    readList_ = std::move(list);
    readImage_ = std::move(image);
    readScreens_ = std::move(screens);
}

// The grid, the label and the button must exist before reload() at the end, because
// selectionChanged() does nothing without the button and the grid.
void SingleWindowSelectionController::createContentView() {
    auto* content = new QWidget;
    content->setObjectName("SingleWindowSelection");
    auto* layout = new QVBoxLayout(content);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    browser_ = new SingleWindowBrowserView(*this);
    scroll->setWidget(browser_);
    layout->addWidget(scroll, 1);
    auto* buttons = new QHBoxLayout;
    reasonLabel_ = new QLabel;
    reasonLabel_->setWordWrap(true);
    buttons->addWidget(reasonLabel_, 1);
    auto* cancelButton = new QPushButton(QObject::tr("Cancel"));
    cancelButton->setObjectName("SingleWindowCancel");
    recordButton_ =
        new QPushButton(QString::fromStdString(localizedString("_RecordWindow_SingleWindowButtonLabel")));
    recordButton_->setObjectName("SingleWindowRecord");
    recordButton_->setDefault(true);
    // Stays disabled until selectionChanged() finds a selected window that is not refused.
    recordButton_->setEnabled(false);
    QObject::connect(cancelButton, &QPushButton::clicked, content, [this] { cancel(); });
    QObject::connect(recordButton_, &QPushButton::clicked, content, [this] { record(); });
    buttons->addWidget(cancelButton);
    buttons->addWidget(recordButton_);
    layout->addLayout(buttons);
    content->resize(600, 460);
    contentView_ = content;

    // The first list is read here so the popover opens with its windows; later passes are diffed.
    if (std::optional<std::vector<WindowDescription>> windows = readList_()) selection_.rebuild(*windows);
    builtOnce_ = true;
    // Done even when the first read failed: the grid then shows the model as it is, and the list
    // timer tries again.
    browser_->reload();
    listTimer_.start();
    updateNextImage();
}

void SingleWindowSelectionController::popoverDidOpen() {
    // Named so the window manager's lists (and people reading them) can tell it apart.
    if (QWidget* window = popover().window()) window->setWindowTitle("Window Selection");
}

// Closing the selection makes listRead(), previewRead() and iconRead() drop what still arrives.
// Running threads are not joined, so closing does not wait for them.
void SingleWindowSelectionController::popoverWillCloseHook() {
    selection_.close();
    listTimer_.stop();
    previewTimer_.stop();
}

void SingleWindowSelectionController::startListRead() {
    // Ticks that come during a read are skipped. If a read started at 0 ms takes 250 ms, the ticks
    // at 100 and 200 do nothing and the next read starts at 300.
    if (listReadInFlight_ || selection_.closed()) return;
    listReadInFlight_ = true;
    std::weak_ptr<BaseRecordWindowPopoverController> weak = weak_from_this();
    std::thread([weak, read = readList_] {
        std::optional<std::vector<WindowDescription>> windows = read();
        // The weak pointer is locked inside the queued call, on the main thread, so a worker never
        // holds the last reference and never destroys the controller and its widgets.
        QMetaObject::invokeMethod(
            qApp,
            [weak, windows = std::move(windows)]() mutable {
                if (auto self = std::static_pointer_cast<SingleWindowSelectionController>(weak.lock()))
                    self->listRead(std::move(windows));
            },
            Qt::QueuedConnection);
    }).detach();
}

void SingleWindowSelectionController::listRead(std::optional<std::vector<WindowDescription>> windows) {
    // Cleared before the early return: left set after a failed read, it would stop the polling for
    // good. On failure the old list stays in place.
    listReadInFlight_ = false;
    if (selection_.closed() || !windows) return;
    const WindowListChanges changes = selection_.update(*windows);
    if (changes.any() && browser_) browser_->reload();
    // A list that was empty wakes the preview loop.
    if (!changes.added.empty() && !previewInFlight_ && !previewTimer_.isActive()) updateNextImage();
}

// Called by the timer and also directly, when the content is built and when windows are added.
// Stopping the timer and testing the flag keep it to one grab at a time.
void SingleWindowSelectionController::updateNextImage() {
    previewTimer_.stop();
    if (selection_.closed() || previewInFlight_) return;
    const std::optional<std::uint32_t> next = selection_.nextPreviewWindow();
    if (!next) {
        // No window wants a picture now, so look again after the pause.
        previewTimer_.start();
        return;
    }
    previewInFlight_ = true;
    std::weak_ptr<BaseRecordWindowPopoverController> weak = weak_from_this();
    std::thread([weak, read = readImage_, window = *next] {
        std::optional<WindowPixels> pixels = read(window);
        // The default reader has already fitted its picture, which then passes through unchanged;
        // a reader given to setReaders() may return full-size pictures.
        if (pixels) pixels = fitWindowPreview(*pixels, previewSide);
        QMetaObject::invokeMethod(
            qApp,
            [weak, window, pixels = std::move(pixels)]() mutable {
                if (auto self = std::static_pointer_cast<SingleWindowSelectionController>(weak.lock()))
                    self->previewRead(window, std::move(pixels));
            },
            Qt::QueuedConnection);
    }).detach();
}

void SingleWindowSelectionController::previewRead(std::uint32_t windowID,
                                                  std::optional<WindowPixels> pixels) {
    previewInFlight_ = false;
    if (selection_.closed()) return;
    // Empty pixels are passed on too, so the model learns of a failed grab. The window may have
    // left the list meanwhile, hence the lookup by ID before its cell is redrawn.
    if (selection_.previewFinished(windowID, std::move(pixels)) && browser_) {
        if (std::optional<std::size_t> index = selection_.model().flatIndexOf(windowID))
            browser_->update(browser_->cellRectForIndex(*index));
    }
    // Rearmed whatever the result was; without this the loop would end at the first failed grab.
    previewTimer_.start();
}

// Runs during painting, so it must not block: it answers from the cache or returns null and leaves
// the reading to a worker.
QImage SingleWindowSelectionController::iconForGroup(std::size_t group) {
    const auto& groups = selection_.model().groups();
    if (group >= groups.size()) return {};
    const WindowListModelGroup& g = groups[group];
    auto known = icons_.find(g.applicationName);
    if (known != icons_.end()) return known->second;
    // Read on a worker: opening a connection and reading the icon can take tens of milliseconds.
    // Marked as known (null) meanwhile, so one read is asked for per application.
    icons_[g.applicationName] = QImage();
    if (g.rows.empty()) return {};
    std::weak_ptr<BaseRecordWindowPopoverController> weak = weak_from_this();
    // Name and window ID are copied, because the group may be gone from the model by the time the
    // worker runs.
    std::thread([weak, name = g.applicationName, window = g.rows.back().entry.windowID] {
        std::optional<WindowPixels> pixels = windowIcon(window);
        QMetaObject::invokeMethod(
            qApp,
            [weak, name, pixels = std::move(pixels)]() mutable {
                if (auto self = std::static_pointer_cast<SingleWindowSelectionController>(weak.lock()))
                    self->iconRead(name, std::move(pixels));
            },
            Qt::QueuedConnection);
    }).detach();
    return {};
}

void SingleWindowSelectionController::iconRead(const std::string& applicationName,
                                               std::optional<WindowPixels> pixels) {
    if (selection_.closed()) return;
    QImage icon;
    // Copied because the wrapped pixels are destroyed when this method returns, while the icon
    // stays in the cache.
    if (pixels) icon = imageOfWindowPixels(*pixels).copy();
    if (icon.isNull()) {
        // Without a window icon, the lower-cased application name is tried as a theme icon name:
        // "Terminal" looks for "terminal".
        QString name = QString::fromStdString(applicationName).toLower();
        if (QIcon::hasThemeIcon(name)) icon = QIcon::fromTheme(name).pixmap(64, 64).toImage();
    }
    // A null icon is stored as well, so an application without one is not read again at each
    // paint.
    icons_[applicationName] = icon;
    if (icon.isNull() || !browser_) return;
    const auto& groups = selection_.model().groups();
    for (std::size_t g = 0; g < groups.size(); ++g)
        if (groups[g].applicationName == applicationName) browser_->update(browser_->headerRectForGroup(g));
}

// Runs after each click and each reload. The button needs a selection without a refusal; with
// nothing selected it is disabled and the reason text is empty.
void SingleWindowSelectionController::selectionChanged() {
    if (!recordButton_ || !browser_) return;
    const std::optional<std::size_t> selected = browser_->selectedIndex();
    std::optional<std::string> why;
    if (selected) why = selection_.refusal(*selected, readScreens_());
    recordButton_->setEnabled(selected && !why);
    if (reasonLabel_) reasonLabel_->setText(why ? QString::fromStdString(*why) : QString());
}

void SingleWindowSelectionController::record() {
    if (!browser_ || !browser_->selectedIndex()) return;
    // The selection is checked again with fresh screen frames, since the window may have moved
    // after the button was enabled. When the start is refused the popover stays open with the
    // reason shown.
    if (Status started = selection_.record(*browser_->selectedIndex(), readScreens_()); !started) {
        if (reasonLabel_) reasonLabel_->setText(QString::fromStdString(started.error()));
        QApplication::beep();
        return;
    }
    if (countStatistic_) {
        // In the order of Source, which starts at 1, hence the minus 1 below: StatusMenu is 2,
        // takes names[1] and counts as "Record_SingleWindow_MenuItem". A new source needs its name
        // here at the matching place.
        static const char* const names[] = {"RecordWindow", "MenuItem", "HotKey"};
        countStatistic_(std::string("Record_SingleWindow_") + names[static_cast<int>(source_) - 1]);
    }
    close();
}

void SingleWindowSelectionController::cancel() {
    close();
}

} // namespace vtl

// The view's own header is not named after this file, so its meta-object code is made here.
#include "moc_SingleWindowBrowserView.cpp"
