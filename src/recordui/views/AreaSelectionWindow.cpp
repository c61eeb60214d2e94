/*
 * Runs the selection of a fixed recording area on one screen, from showing it to telling the
 * delegate of a start, a cancel or a change of display. The chosen rectangle lives in attributes_:
 * drags in the content view arrive through selectedRectChanged, typed numbers and presets go in
 * directly, and attributesChanged is the handler for changes. While the mouse is down the
 * magnifier window takes the inspector's place. The delegate ends the selection through
 * closeSelection, and closed_ then turns later starts, cancels and delayed calls into no-ops.
 */
#include "recordui/views/AreaSelectionWindow.h"

#include "drawing/views/ActivatablePanel.h"
#include "platform/capture/DesktopWindowHints.h"
#include "platform/capture/ScreenGrabber.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/KeyboardFocusGate.h"
#include "recordui/views/AreaSelectionMagnificationView.h"
#include "recordui/views/AreaSelectionMagnificationWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

namespace vtl {

namespace ra = record_area;

namespace {

QString text(const char* key) {
    return QString::fromStdString(localizedString(key));
}

// Without a QScreen the frame is flipped from y up to y down: with a primary height of 1080, a
// frame reaching up to y 900 gets its top at 180.
QRect qtGeometry(const AreaSelectionScreen& screen, double primaryHeight) {
    if (screen.screen) return screen.screen->geometry();
    const Rect& f = screen.frame;
    return QRect(int(f.minX()), int(primaryHeight - f.maxY()), int(f.width()), int(f.height()));
}

} // namespace

// screens_ must be declared before originalScreenRect_, and that before attributes_ and
// placement_, since members are initialised in order of declaration and each of these reads the
// earlier one. The at() call throws for an index out of range, so the plain indexing by
// screenIndex_ afterwards needs no check.
AreaSelectionWindow::AreaSelectionWindow(std::vector<AreaSelectionScreen> screens, int screenIndex,
                                         const Rect& rect, AreaSelectionDelegate* delegate,
                                         UserDefaults& defaults, std::shared_ptr<ScreenGrabber> grabber)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , screens_(std::move(screens))
    , screenIndex_(screenIndex)
    , delegate_(delegate)
    , defaults_(defaults)
    , grabber_(std::move(grabber))
    , originalScreenRect_(screens_.at(static_cast<std::size_t>(screenIndex)).frame)
    , attributes_(originalScreenRect_.size)
    , placement_(originalScreenRect_) {
    const AreaSelectionScreen& screen = screens_[static_cast<std::size_t>(screenIndex_)];
    setWindowTitle(text("_AreaSelection_WindowTitle"));
    // The first screen serves as the primary one: its height is what every flip between y up and y
    // down in this class is based on.
    setGeometry(qtGeometry(screen, screens_.front().frame.height()));
    translucent_ = grabber_ && grabber_->compositingManagerRuns();
    if (translucent_) setAttribute(Qt::WA_TranslucentBackground);

    content_ = new AreaSelectionWindowContentView(this, rect, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_);

    details_ = new QLabel;
    details_->setStyleSheet("color: white;");
    details_->setAlignment(Qt::AlignCenter);
    // Made without a parent; the magnifier window adopts it and the details label just below. The
    // callback uses this object, so the view must not paint after the selection is gone.
    magnifier_ = new AreaSelectionMagnificationView(
        nullptr, originalScreenRect_.size,
        [this](const std::vector<Rect>& r) { return picturesOfScreenRects(r); });
    magnifierWindow_ = std::make_unique<AreaSelectionMagnificationWindow>(magnifier_, details_);
    magnifierWindow_->setWindowTitle(text("_AreaSelection_MagnifierTitle"));

    if (const std::optional<PlistArray> stored = defaults_.arrayForKey(ra::customPresetsKey)) {
        const PropertyList list(*stored);
        attributes_.setCustomSettings(ra::presetsFromPlist(&list));
    }
    if (const std::optional<PlistArray> stored = defaults_.arrayForKey(ra::customAspectRatiosKey)) {
        const PropertyList list(*stored);
        attributes_.setCustomAspectRatios(ra::aspectRatiosFromPlist(&list));
    }
    buildInspector();
    // Installed after the inspector is built, so no change reported by the attributes reaches the
    // handler before its widgets exist. The given rectangle is set after preset 0 so that it has
    // the last word.
    attributes_.setChangeHandler([this] { attributesChanged(); });
    attributes_.setPreset(0);
    attributes_.setRecordRect(rect);

    // A QShortcut works by default while its own window is active, so the selection and the
    // inspector each need a full set. Return and the keypad's Enter are different keys to Qt.
    for (QWidget* window : {static_cast<QWidget*>(this), static_cast<QWidget*>(inspector_.get())}) {
        auto* start = new QShortcut(QKeySequence(Qt::Key_Return), window);
        connect(start, &QShortcut::activated, this, [this] { startRecord(); });
        auto* enter = new QShortcut(QKeySequence(Qt::Key_Enter), window);
        connect(enter, &QShortcut::activated, this, [this] { startRecord(); });
        auto* cancel = new QShortcut(QKeySequence(Qt::Key_Escape), window);
        connect(cancel, &QShortcut::activated, this, [this] { cancelRecord(); });
        // Neither window has a menu bar: the application's Quit is reached from here too.
        auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), window);
        connect(quit, &QShortcut::activated, this, [this] {
            // Copied before cancelRecord because the delegate may drop this window during that
            // call. The timer hangs on the application, not on this object, so the quit still runs
            // then.
            std::function<void()> quit = quit_;
            cancelRecord();
            if (quit) QTimer::singleShot(0, qApp, quit);
        });
    }
    // The window manager's close of the inspector (its title bar) cancels the selection as the
    // selection's own close does: neither stays on the screen without the other.
    inspector_->installEventFilter(this);
    // 20 milliseconds make 50 steps a second.
    animationTimer_.setInterval(20);
    connect(&animationTimer_, &QTimer::timeout, this, [this] { animateOneStep(); });
}

AreaSelectionWindow::~AreaSelectionWindow() {
    animationTimer_.stop();
}

QLineEdit* AreaSelectionWindow::field(RecordAreaField which) const {
    switch (which) {
    case RecordAreaField::X:
        return xField_;
    case RecordAreaField::Y:
        return yField_;
    case RecordAreaField::Width:
        return widthField_;
    case RecordAreaField::Height:
        return heightField_;
    }
    return nullptr;
}

// The result has one entry for each rectangle, with null images when there is no grabber, no
// display number or the grab fails. Callers may therefore index it, or take its front, without
// checking the size. The rectangles are relative to the selected screen.
std::vector<QImage> AreaSelectionWindow::picturesOfScreenRects(const std::vector<Rect>& rects) const {
    std::vector<QImage> images(rects.size());
    const AreaSelectionScreen& screen = screens_[static_cast<std::size_t>(screenIndex_)];
    if (!grabber_ || screen.displayID == 0) return images;
    Result<std::vector<std::shared_ptr<CaptureSurface>>> pictures = grabber_->grab(screen.displayID, rects);
    if (!pictures) return images;
    // Relies on the grab giving its surfaces in the order of the rectangles. A QImage made over
    // foreign memory does not own it, so copy() is needed: the surfaces are released when this
    // method returns.
    for (std::size_t i = 0; i < rects.size(); ++i)
        if (const std::shared_ptr<CaptureSurface>& surface = (*pictures)[i])
            images[i] = QImage(surface->baseAddress(), int(surface->width()), int(surface->height()),
                               int(surface->bytesPerRow()), QImage::Format_RGB32)
                            .copy();
    return images;
}

void AreaSelectionWindow::setShowRecordAreaWhileRecording(bool show) {
    attributes_.setShowRecordAreaWhileRecording(show);
}

void AreaSelectionWindow::present() {
    if (translucent_ || !grabber_) {
        showOverScreen();
        return;
    }
    // Without a compositing manager the window cannot show the live screen through itself: it
    // shows the screen as it was just before it opened, once the windows that made way for it
    // (the record window) are gone and what they covered is drawn again.
    QTimer::singleShot(150, this, [this] {
        // The selection may have been closed during the wait, and must not be shown again then.
        if (closed_) return;
        content_->setBackdrop(picturesOfScreenRects({Rect(Point{}, originalScreenRect_.size)}).front());
        showOverScreen();
    });
}

void AreaSelectionWindow::showOverScreen() {
    // Shown first, then marked for all desktops by its window number. The inspector comes last so
    // that it lies above this window and gets the focus.
    show();
    raise();
    keepWindowOnAllDesktops(static_cast<std::uint32_t>(winId()));
    showInspector();
    startAnimation();
}

void AreaSelectionWindow::showInspector() {
    if (closed_) return;
    // Must be read before show(), which creates the native window and sets the attribute. The
    // desktop hint is thus given once, at the first showing, and not after each drag.
    const bool first = !inspector_->testAttribute(Qt::WA_WState_Created);
    inspector_->show();
    if (first) keepWindowOnAllDesktops(static_cast<std::uint32_t>(inspector_->winId()));
    inspector_->raise();
    inspector_->activateWindow();
}

void AreaSelectionWindow::startAnimation() {
    if (!animationTimer_.isActive()) animationTimer_.start();
}

void AreaSelectionWindow::stopAnimation() {
    animationTimer_.stop();
}

void AreaSelectionWindow::animateOneStep() {
    content_->animateOneStep();
    // Redraws the magnifier even when the pointer rests, so that changes on the screen below it
    // appear during a drag.
    if (currentlyDragging_) magnifier_->justRedraw();
}

void AreaSelectionWindow::closeSelection() {
    if (closed_) return;
    // Set before the windows are closed, so that closeEvent and eventFilter let these closes
    // through and a second call does nothing.
    closed_ = true;
    stopAnimation();
    inspector_->close();
    magnifierWindow_->close();
    close();
}

void AreaSelectionWindow::closeEvent(QCloseEvent* event) {
    // A close made by the program is not spontaneous and goes ahead; one from the window system is
    // turned into a cancel.
    if (closed_ || !event->spontaneous()) return;
    // Asked by the window manager: the selection is cancelled, and its delegate closes it.
    event->ignore();
    // Put off to the event loop so that the delegate does not close or drop this window inside its
    // own close event.
    QTimer::singleShot(0, this, [this] { cancelRecord(); });
}

bool AreaSelectionWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close && watched == inspector_.get() && !closed_ && event->spontaneous()) {
        event->ignore();
        QTimer::singleShot(0, this, [this] { cancelRecord(); });
        // Returning true keeps the event from the inspector, and the ignore above leaves it open
        // until the delegate closes the selection.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void AreaSelectionWindow::paintEvent(QPaintEvent*) {
    // With compositing the old pixels are replaced by transparent ones, so the screen shows
    // through wherever the content view paints nothing. Without it there is nothing to clear.
    if (!translucent_) return;
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
}

// --- The delegate ---------------------------------------------------------------------------

void AreaSelectionWindow::startRecord() {
    if (closed_) return;
    // A number typed but not yet confirmed counts.
    for (RecordAreaField which :
         {RecordAreaField::X, RecordAreaField::Y, RecordAreaField::Width, RecordAreaField::Height})
        if (QLineEdit* edit = field(which); edit->isModified()) {
            // Cleared first, so that a second start does not enter the same text again. Text that
            // is no whole number reads as 0.
            edit->setModified(false);
            attributes_.endEditing(which, edit->text().toLongLong());
        }
    // The countdown comes next.
    keepKeysForOwnWindowComing(inspector_.get());
    inspector_->hide();
    magnifierWindow_->hide();
    if (const std::optional<std::string> key = ra::startStatisticsKey(sourceIdentifierForStats_);
        key && countStatistic_)
        countStatistic_(*key);
    // Comes last because the delegate may close the selection from here. closed_ is still false at
    // this point: starting hides the inspector and the magnifier, but this window stays until
    // closeSelection.
    if (delegate_) delegate_->fixedAreaRecordStart();
}

void AreaSelectionWindow::cancelRecord() {
    if (closed_) return;
    // The record window comes back.
    keepKeysForOwnWindowComing(inspector_.get());
    inspector_->hide();
    magnifierWindow_->hide();
    if (delegate_) delegate_->fixedAreaRecordCancelled();
}

// Ignores the -1 a combo box gives for no choice, and the display already in use. Nothing changes
// here: the delegate is asked to show the selection again on the other display.
void AreaSelectionWindow::displaySelectionChanged(int index) {
    if (closed_ || index < 0 || index == screenIndex_ || static_cast<std::size_t>(index) >= screens_.size())
        return;
    if (delegate_) delegate_->reshowAreaSelectionOnDisplayAtIndex(index);
}

// --- The content view ----------------------------------------------------------------------

std::optional<double> AreaSelectionWindow::lockedRatio() const {
    if (!attributes_.lockAspectRatio()) return std::nullopt;
    return attributes_.ratioOfSelectedAspectRatio();
}

void AreaSelectionWindow::repositionMagnificationWindowForMouseAtPoint(Point p) {
    // Placement is worked out with y running up, and setFrameOrigin does the flip. The window's
    // current size is passed each time.
    const Point origin =
        placement_.place(p, Size{double(magnifierWindow_->width()), double(magnifierWindow_->height())});
    magnifierWindow_->setFrameOrigin(origin, screens_.front().frame.height());
}

// The magnifier is moved before it is shown, so it does not appear at its previous place first.
// The flag makes animateOneStep redraw it until the mouse is released.
void AreaSelectionWindow::mouseDownInSelectionView(Point p) {
    currentlyDragging_ = true;
    repositionMagnificationWindowForMouseAtPoint(p);
    magnifierWindow_->show();
    magnifierWindow_->raise();
    inspector_->hide();
}

void AreaSelectionWindow::mouseDraggedInSelectionView(Point p) {
    repositionMagnificationWindowForMouseAtPoint(p);
    magnifier_->setMagnificationCenter(p);
}

// Given an area, the magnifier shows the spots of that rectangle; the overload without one shows
// the spot around the pointer.
void AreaSelectionWindow::mouseDraggedInSelectionView(Point p, const Rect& area) {
    repositionMagnificationWindowForMouseAtPoint(p);
    magnifier_->setMagnificationRect(area);
}

void AreaSelectionWindow::mouseUpInSelectionView() {
    magnifierWindow_->hide();
    showInspector();
    currentlyDragging_ = false;
}

// The position is in Qt's coordinates, hence the comparison with qtGeometry. The first screen
// containing it decides, and a point on the present screen or on none asks for nothing.
void AreaSelectionWindow::reselectDisplayWithPoint(QPoint globalPosition) {
    if (closed_) return;
    for (std::size_t i = 0; i < screens_.size(); ++i) {
        if (!qtGeometry(screens_[i], screens_.front().frame.height()).contains(globalPosition)) continue;
        if (static_cast<int>(i) != screenIndex_ && delegate_)
            delegate_->reshowAreaSelectionOnDisplayAtIndex(static_cast<int>(i));
        return;
    }
}

// Dragged rectangles carry a minimum side, unlike the starting rectangle set in the constructor.
void AreaSelectionWindow::selectedRectChanged(const Rect& rect) {
    attributes_.setRecordRect(rect, ra::minimumDragSide);
}

// --- Presets and ratios -----------------------------------------------------------------------

void AreaSelectionWindow::setFromPresetTag(std::int64_t tag, int customIndex) {
    // The custom tag stands for all saved presets, and customIndex picks one of them. An index
    // outside the list leaves the area as it is and does not fall through to setPreset.
    if (tag == ra::customPresetTag) {
        if (customIndex >= 0 && static_cast<std::size_t>(customIndex) < attributes_.customSettings().size())
            attributes_.setCustomPreset(attributes_.customSettings()[static_cast<std::size_t>(customIndex)]);
        return;
    }
    attributes_.setPreset(tag);
}

// Failures are logged and go no further: the presets in attributes_ stay usable for this
// selection.
void AreaSelectionWindow::writePresets() {
    logIfFailed(defaults_.set(ra::customPresetsKey, ra::plistFromPresets(attributes_.customSettings())),
                "The record area presets were not kept");
    logIfFailed(defaults_.synchronize(), "The record area presets were not saved yet");
}

void AreaSelectionWindow::writeAspectRatios() {
    logIfFailed(
        defaults_.set(ra::customAspectRatiosKey, ra::plistFromAspectRatios(attributes_.customAspectRatios())),
        "The aspect ratios were not kept");
    logIfFailed(defaults_.synchronize(), "The aspect ratios were not saved yet");
}

// The preset is added first, because writePresets stores the list as attributes_ holds it.
void AreaSelectionWindow::savePreset(const std::string& name, bool savePosition) {
    attributes_.addCustomSetting(attributes_.presetForSaving(name, savePosition));
    writePresets();
    rebuildPresetsMenu();
    reloadPresetsTable();
}

void AreaSelectionWindow::manageCustomSettings() {
    reloadPresetsTable();
    pages_->setCurrentWidget(managePresetsView_);
    if (countStatistic_) countStatistic_("AreaRecording_ManageCustomSettings");
}

// The menu is rebuilt on leaving the page, since removePreset stores the shorter list but does not
// touch the menu.
void AreaSelectionWindow::manageCustomSettingsDone() {
    pages_->setCurrentWidget(inspectorContent_);
    rebuildPresetsMenu();
}

void AreaSelectionWindow::removePreset() {
    // Qt can keep a current row after the selection is cleared, so the selection is checked as
    // well. The row doubles as the index into the custom settings, so the table must list them in
    // the same order.
    const int row = presetsTable_->currentRow();
    if (!presetsTable_->selectionModel()->hasSelection() || !attributes_.removeCustomSetting(row)) return;
    reloadPresetsTable();
    presetsTable_->clearSelection();
    writePresets();
    removePreset_->setEnabled(false);
}

void AreaSelectionWindow::manageAspectRatios() {
    reloadAspectRatioTable();
    pages_->setCurrentWidget(aspectRatioEditView_);
}

// The ratios are stored after aspectRatiosManaged, so whatever it leaves in the list is what gets
// written.
void AreaSelectionWindow::manageAspectRatiosDone() {
    pages_->setCurrentWidget(inspectorContent_);
    rebuildAspectRatioMenu();
    attributes_.aspectRatiosManaged();
    writeAspectRatios();
}

// Not stored yet: the new ratio is written when the page is left or when a ratio is removed.
void AreaSelectionWindow::addNewAspectRatio() {
    attributes_.addNewAspectRatio();
    reloadAspectRatioTable();
}

// Unlike removePreset, this rebuilds the menu at once as well as storing the list.
void AreaSelectionWindow::removeSelectedAspectRatio() {
    const int row = ratiosTable_->currentRow();
    if (!ratiosTable_->selectionModel()->hasSelection() || !attributes_.removeAspectRatio(row)) return;
    reloadAspectRatioTable();
    ratiosTable_->clearSelection();
    writeAspectRatios();
    removeRatio_->setEnabled(false);
    rebuildAspectRatioMenu();
}

} // namespace vtl
