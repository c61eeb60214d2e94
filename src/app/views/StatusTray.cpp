/*
 * Keeps a tray icon and its menu in step with the recording state. A timer polls the state and
 * redraws the icon when it changes, while export progress redraws it directly. The menu is rebuilt
 * each time it opens: stop-style entries while recording, otherwise the screens and windows found
 * at that moment. Pictures are fetched only when a submenu opens, and a chosen entry ends in
 * perform(), which calls the matching callback.
 */
#include "app/views/StatusTray.h"

#include "app/DockProgress.h"
#include "platform/capture/FrontWindow.h"
#include "platform/capture/Screens.h"
#include "platform/capture/WindowList.h"

#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>

namespace vtl {

namespace {

constexpr int trayIconSide = 64;
constexpr int screenThumbnailSide = 100;
constexpr int windowThumbnailSide = 64;
constexpr int applicationIconSide = 32;

// Expects tightly packed rows of four bytes a pixel. The first QImage only borrows the buffer; the
// copy owns its pixels and may outlive it.
QImage imageOfPixels(const WindowPixels& pixels) {
    QImage image(pixels.bgra.data(), pixels.width, pixels.height, pixels.width * 4,
                 QImage::Format_ARGB32_Premultiplied);
    return image.copy();
}

QIcon scaledIcon(const QImage& image, int side) {
    if (image.isNull()) return {};
    return QIcon(QPixmap::fromImage(image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// The tray images, drawn here: a ring with a dot while idle, a red dot while recording.
QImage trayImage(bool recording) {
    QImage image(trayIconSide, trayIconSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Leaves 60 of the 64 pixels. The recording dot is then 44 wide; the idle ring is 52 along the
    // middle of its 6-wide pen, so 58 overall, around a dot of 20.
    const QRectF inner = QRectF(image.rect()).adjusted(2, 2, -2, -2);
    if (recording) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(214, 40, 40));
        painter.drawEllipse(inner.adjusted(8, 8, -8, -8));
    } else {
        painter.setPen(QPen(QColor(60, 60, 60), 6));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(inner.adjusted(4, 4, -4, -4));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(214, 40, 40));
        painter.drawEllipse(inner.adjusted(20, 20, -20, -20));
    }
    return image;
}

Bitmap bitmapOfImage(const QImage& source) {
    // Fixes the layout at four bytes a pixel, which the row copy below relies on. Rows are copied
    // one at a time because the two strides may differ.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    Bitmap bitmap(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(bitmap.data() + y * bitmap.bytesPerRow(), image.constScanLine(y),
                    static_cast<std::size_t>(image.width()) * 4);
    return bitmap;
}

QImage imageOfBitmap(const Bitmap& bitmap) {
    QImage image(bitmap.data(), bitmap.width(), bitmap.height(), static_cast<qsizetype>(bitmap.bytesPerRow()),
                 QImage::Format_ARGB32_Premultiplied);
    // Detached from the bitmap's memory, which the caller may release while the image is still in
    // use.
    return image.copy();
}

} // namespace

StatusMenuSources desktopStatusMenuSources() {
    StatusMenuSources sources;
    Result<DesktopSnapshot> desktop = desktopSnapshot();
    // Without a snapshot the lists stay empty and the menu is still built from them.
    if (!desktop) return sources;
    for (const ScreenDescription& s : desktop->screens) {
        std::optional<std::string> name;
        // Names are matched by display ID, not by position; a screen without a match keeps an
        // empty optional.
        for (const auto& [id, text] : desktop->screenNames)
            if (id == s.displayID) name = text;
        sources.screens.push_back({s.frame, name});
    }
    sources.windowGroups = groupWindowListEntries(windowListEntries(desktop->windows, currentProcessID()));
    return sources;
}

StatusTray::StatusTray(StatusTrayActions actions)
    : actions_(std::move(actions))
    , menu_(std::make_unique<QMenu>()) {
    // rebuildMenu() calls this without a check, so it must be set before the menu can open.
    if (!actions_.sources) actions_.sources = desktopStatusMenuSources;
    // The menu is the connection's context, so the lambda is not called once the menu is gone.
    QObject::connect(menu_.get(), &QMenu::aboutToShow, menu_.get(), [this] { rebuildMenu(); });
    // The state changes in many places; the image follows it within a moment.
    follow_.setInterval(250);
    QObject::connect(&follow_, &QTimer::timeout, menu_.get(), [this] { refresh(); });
    follow_.start();
    // Set before the icon is made, because currentIcon() draws from it.
    recording_ = actions_.state && trayShowsRecording(actions_.state());
    makeTrayIcon();
}

void StatusTray::makeTrayIcon() {
    tray_ = std::make_unique<QSystemTrayIcon>();
    tray_->setToolTip(QStringLiteral("Vistrel"));
    // The tray icon does not take ownership; the menu stays with this object.
    tray_->setContextMenu(menu_.get());
    // A left click opens the same menu.
    QObject::connect(tray_.get(), &QSystemTrayIcon::activated, menu_.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         // Only the plain click is handled here; the context click already opens
                         // the menu through setContextMenu().
                         if (reason == QSystemTrayIcon::Trigger) menu_->popup(QCursor::pos());
                     });
    tray_->setIcon(currentIcon());
    tray_->show();
}

StatusTray::~StatusTray() {
    // No further poll may touch the icon while the members are being destroyed.
    follow_.stop();
    if (tray_) tray_->hide();
}

QIcon StatusTray::currentIcon() const {
    QImage image = trayImage(recording_);
    if (progressShown_) {
        // Progress is drawn over the image for the current state; if nothing comes back, the plain
        // image is used.
        if (const BitmapRef drawn = exportProgressImage(bitmapOfImage(image), progress_))
            image = imageOfBitmap(*drawn);
    }
    return QIcon(QPixmap::fromImage(image));
}

void StatusTray::refresh() {
    const bool recording = actions_.state && trayShowsRecording(actions_.state());
    // Most polls end here, so the icon is redrawn only on a real change.
    if (recording == recording_) return;
    recording_ = recording;
    // An open menu was built for the previous state, so its entries no longer fit.
    if (menu_->isVisible()) menu_->close();
    tray_->setIcon(currentIcon());
}

void StatusTray::setExportProgress(double progress, bool show) {
    progressShown_ = show;
    progress_ = progress;
    tray_->setIcon(currentIcon());
}

void StatusTray::rebuildMenu() {
    // The poll may lag by up to 250 ms; the choice of menu below needs the state as it is now.
    refresh();
    menu_->clear();
    std::vector<StatusMenuItem> items;
    if (recording_) {
        items = buildDockMenu();
    } else {
        const StatusMenuSources sources = actions_.sources();
        items = buildStatusMenu(sources.screens, sources.windowGroups, {});
    }
    addItems(menu_.get(), items);
}

// Turns each item into exactly one action: a disabled heading, a submenu filled by recursion, or
// an entry that calls perform(). fillThumbnails() pairs actions with items by position, so an item
// that adds no action, or two, would shift the pictures onto the wrong entries.
void StatusTray::addItems(QMenu* menu, const std::vector<StatusMenuItem>& items) {
    for (const StatusMenuItem& item : items) {
        if (item.submenu.empty() && item.action == StatusMenuAction::None && !item.iconPID) {
            // A heading without entries (no windows, no screens) stays, disabled.
            QAction* empty = menu->addAction(QString::fromStdString(item.title));
            empty->setEnabled(false);
            continue;
        }
        if (!item.submenu.empty() || item.iconPID) {
            QMenu* sub = menu->addMenu(QString::fromStdString(item.title));
            addItems(sub, item.submenu);
            // Pictures only for the submenu being opened.
            auto children = std::make_shared<std::vector<StatusMenuItem>>(item.submenu);
            QObject::connect(sub, &QMenu::aboutToShow, sub,
                             [this, sub, children] { fillThumbnails(sub, *children); });
            if (item.iconPID && !item.submenu.empty()) {
                // Remembers the group's last window, from which fillThumbnails() later gets the
                // icon. 0 stands for no window and leaves the submenu without one.
                const std::uint32_t lastWindow =
                    item.submenu.back().window ? item.submenu.back().window->windowID : 0;
                sub->setProperty("vistrelIconWindow", lastWindow);
            }
            continue;
        }
        QAction* action = menu->addAction(QString::fromStdString(item.title));
        // An entry whose callback is missing stays visible but cannot be chosen.
        if (item.action == StatusMenuAction::RecordWindow && !actions_.recordWindow)
            action->setEnabled(false);
        if (item.action == StatusMenuAction::RecordArea && !actions_.recordArea) action->setEnabled(false);
        // The item is captured by value because the list it came from does not last until the
        // click.
        QObject::connect(action, &QAction::triggered, menu_.get(), [this, item] { perform(item); });
    }
}

// Runs each time a submenu opens, so the pictures show the current contents. Window pictures are
// requested together first; screens and nested submenus follow one by one.
void StatusTray::fillThumbnails(QMenu* menu, const std::vector<StatusMenuItem>& items) {
    const QList<QAction*> actions = menu->actions();
    // The submenu's windows in one go; one that has closed since the list was made gets no picture.
    std::vector<std::uint32_t> windows;
    std::vector<QAction*> windowActions;
    for (qsizetype i = 0; i < actions.size() && i < static_cast<qsizetype>(items.size()); ++i) {
        const StatusMenuItem& item = items[static_cast<std::size_t>(i)];
        if (item.action != StatusMenuAction::RecordWindow || !item.window) continue;
        windows.push_back(item.window->windowID);
        // Kept parallel to the window IDs: picture i belongs to action i, even when other kinds of
        // items were skipped between them.
        windowActions.push_back(actions[i]);
    }
    if (!windows.empty()) {
        const std::vector<std::optional<WindowPixels>> pictures = windowImages(windows);
        for (std::size_t i = 0; i < pictures.size() && i < windowActions.size(); ++i)
            if (pictures[i])
                windowActions[i]->setIcon(scaledIcon(imageOfPixels(*pictures[i]), windowThumbnailSide));
    }
    for (qsizetype i = 0; i < actions.size() && i < static_cast<qsizetype>(items.size()); ++i) {
        const StatusMenuItem& item = items[static_cast<std::size_t>(i)];
        QAction* action = actions[i];
        if (item.action == StatusMenuAction::RecordScreen) {
            // A screen that has gone gets no picture.
            const QList<QScreen*> screens = QGuiApplication::screens();
            // The list may be older than the current set of screens, so the index is checked
            // before use.
            if (item.screenIndex >= 0 && item.screenIndex < screens.size()) {
                QScreen* screen = screens[item.screenIndex];
                // Window 0 means the whole screen.
                const QPixmap picture = screen->grabWindow(0);
                if (!picture.isNull()) action->setIcon(scaledIcon(picture.toImage(), screenThumbnailSide));
            }
        } else if (item.action == StatusMenuAction::RecordWindow && item.window) {
            continue; // below, all windows at once
        } else if (QMenu* sub = action->menu()) {
            // A submenu without the property reads as 0 and is skipped.
            const auto window = sub->property("vistrelIconWindow").toUInt();
            if (window)
                if (std::optional<WindowPixels> icon = windowIcon(window))
                    action->setIcon(scaledIcon(imageOfPixels(*icon), applicationIconSide));
        }
    }
}

// Every callback is optional, and an entry without one does nothing. The item comes from the time
// the menu was built, so its window may have closed since.
void StatusTray::perform(const StatusMenuItem& item) {
    switch (item.action) {
    case StatusMenuAction::RecordScreen:
        if (actions_.recordScreen) actions_.recordScreen(item.screenIndex);
        break;
    case StatusMenuAction::RecordWindow:
        if (actions_.recordWindow && item.window) actions_.recordWindow(*item.window);
        break;
    case StatusMenuAction::RecordArea:
        if (actions_.recordArea) actions_.recordArea();
        break;
    case StatusMenuAction::StopRecording:
        if (actions_.stop) actions_.stop();
        break;
    case StatusMenuAction::RecordIOSDevice:
    case StatusMenuAction::None:
        break;
    }
}

} // namespace vtl
