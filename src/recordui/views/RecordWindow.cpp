/*
 * Builds the record window from three containers (record buttons, configuration buttons, list of
 * recordings) and acts as the host of the RecordWindowController. Clicks go to the controller or
 * to a callback in actions_; the controller works back through host methods that place views,
 * resize the window and open popovers or the area selection. The views and popovers_ have to exist
 * before the window becomes the host, because those methods use them unchecked. While a resize is
 * under way, requestedContentHeight_ stands in for the real height until the content view reports
 * its new size.
 */
#include "recordui/views/RecordWindow.h"

#include "platform/capture/ScreenGrabber.h"
#include "platform/capture/Screens.h"
#include "platform/filetypes/PanelFolders.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/FilePanel.h"
#include "platform/ui/KeyboardFocusGate.h"
#include "recordui/AreaSelectionDelegate.h"
#include "recordui/VTLRecordingsLibraryController.h"
#include "recordui/views/AreaSelectionWindow.h"
#include "recordui/views/RecordWindowActionButton.h"
#include "recordui/views/RecordWindowButtonBar.h"
#include "recordui/views/RecordWindowConfigurationPopovers.h"
#include "recordui/views/RecordWindowContainerView.h"
#include "recordui/views/RecordWindowContentView.h"
#include "recordui/views/RecordWindowSubtitleAndAccessoryView.h"
#include "recordui/views/RecordingsView.h"
#include "recordui/views/RecordingsViewOptionsRecordWindowPopoverController.h"
#include "recordui/views/RecordingsViewRecordingView.h"
#include "recordui/views/RenameRecordingRecordWindowPopoverController.h"
#include "recordui/views/SingleWindowSelectionController.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>
#include <QVariantAnimation>
#include <cmath>

namespace vtl {

namespace rwl = record_window_layout;

namespace {

QString localizedText(const char* key) {
    return QString::fromStdString(localizedString(key));
}

// Rounds outwards to the smallest whole-pixel rectangle that holds r, so nothing is cut off: x
// 10.5 with width 20 ends at 30.5 and becomes x 10 with width 21.
QRect recordWindowQRect(const Rect& r) {
    return QRectF(r.minX(), r.minY(), r.width(), r.height()).toAlignedRect();
}

// The label is a localization key and also becomes the button's object name; the sequence is
// passed on as a complete file name.
struct RecordButtonSpec {
    RecordWindowButton button;
    const char* sequence;
    const char* label;
};

// Unlike the sequence of RecordButtonSpec, the mask carries no file extension; the loop that
// builds the buttons appends ".png".
struct ConfigurationButtonSpec {
    RecordWindowButton button;
    const char* mask;
    const char* label;
};

} // namespace

RecordWindow::RecordWindow(RecordWindowController& controller, RecordWindowActions actions)
    : controller_(controller)
    , actions_(std::move(actions)) {
    setWindowTitle("Vistrel 3");
    // The window grows and shrinks at its bottom: a resize repaints only what it uncovers.
    setAttribute(Qt::WA_StaticContents);
    content_ = new RecordWindowContentView([this] { contentViewDidResize(); });
    content_->setAttribute(Qt::WA_StaticContents);
    setCentralWidget(content_);
    buildMenus();
    buildButtonRecordBar();
    buildButtonRecordConfigurationBar();
    buildRecordings();
    setFixedWidth(static_cast<int>(rwl::contentWidth));
    // The layout constants count frame heights with the title bar, while a widget's height leaves
    // it out but includes the menu bar. So the title bar is taken off and the menu bar added
    // through extraHeight().
    setMaximumHeight(static_cast<int>(rwl::maximumFrameHeight - rwl::titleBarHeight) + extraHeight());
    resize(static_cast<int>(rwl::contentWidth), static_cast<int>(rwl::initialContentHeight) + extraHeight());
    liveResizeEnd_.setSingleShot(true);
    // The window system reports no end of a resize: the snap waits for a pause in the changes.
    liveResizeEnd_.setInterval(250);
    connect(&liveResizeEnd_, &QTimer::timeout, this, [this] { controller_.liveResizeDidEnd(); });
    // Made before setHost(), since openConfigurationPopover() and recordFullscreenFromChooser()
    // dereference it without a check.
    popovers_ = std::make_unique<RecordWindowConfigurationPopovers>(
        controller_, controller_.defaults(), actions_.styleCodec,
        std::filesystem::path(
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString()) /
            UserDefaults::domainFolderName,
        actions_.countStatistic);
    // From here on the controller can call back into this window, so the views, the library and
    // the popovers above must be complete. The calls that follow rely on the host being set.
    controller_.setHost(this);
    for (RecordWindowButton configuration :
         {RecordWindowButton::VideoConfiguration, RecordWindowButton::DesktopConfiguration,
          RecordWindowButton::AudioConfiguration, RecordWindowButton::CameraConfiguration,
          RecordWindowButton::MouseConfiguration, RecordWindowButton::TimerConfiguration})
        controller_.setConfigurationAvailable(configuration, true);
    // This window brings the area selection along.
    controller_.setConfigurationAvailable(RecordWindowButton::Area, true);
    controller_.setConfigurationAvailable(RecordWindowButton::SingleWindow, true);
    controller_.setConfigurationAvailable(RecordWindowButton::RecordingsOptions, true);
    controller_.layoutViews();
    // Centred on the main display.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // The available geometry leaves out panels and docks. Subtracting half the window's size
        // from the centre gives its top left corner: with a centre of 959, 519 and a window of 400
        // × 600 that is 759, 219.
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

RecordWindow::~RecordWindow() {
    // The observers call a lambda that writes to recordingsView_, so they have to be gone before
    // the list is deleted below.
    for (const std::uint64_t token : defaultsObservers_)
        controller_.defaults().removeObserver(token);
    // The list stops listening before the library goes.
    delete recordingsView_;
    recordingsView_ = nullptr;
    // The shared pointer is cleared only if this window made the library; one that was already
    // shared stays in place for its other users. Clearing it here, before ownLibrary_ is destroyed
    // with the members, leaves no dangling pointer behind.
    if (ownLibrary_) VTLRecordingsLibraryController::setSharedRecordingsLibraryController(nullptr);
    // Another host may have taken over in the meantime; that one must not be cleared.
    if (controller_.host() == this) controller_.setHost(nullptr);
}

// The entries call the callbacks in actions_, each tested first, so an entry without a callback
// does nothing. The actions for recording are kept in members because refresh() enables and
// disables them.
void RecordWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu("&File");
    QAction* quit = file->addAction("Quit Vistrel");
    quit->setShortcut(QKeySequence::Quit);
    // Lets the quit shortcut work from other windows of the application too, not just while this
    // one has the focus.
    quit->setShortcutContext(Qt::ApplicationShortcut);
    connect(quit, &QAction::triggered, this, [this] {
        if (actions_.quit) actions_.quit();
    });
    // No shortcuts: the global hot keys serve while recording.
    QMenu* recording = menuBar()->addMenu("&Recording");
    record_ = recording->addAction("Record Full Screen");
    pauseResume_ = recording->addAction("Pause/Resume");
    stop_ = recording->addAction("Stop Recording");
    connect(record_, &QAction::triggered, this, [this] {
        if (actions_.recordFullScreen) actions_.recordFullScreen();
    });
    connect(pauseResume_, &QAction::triggered, this, [this] {
        if (actions_.pauseResume) actions_.pauseResume();
    });
    connect(stop_, &QAction::triggered, this, [this] {
        if (actions_.stop) actions_.stop();
    });
    // The enabled state is worked out at the moment the menu opens, so a change of the recording
    // state needs no signal to keep the entries right.
    connect(recording, &QMenu::aboutToShow, this, [this] { refresh(); });
}

// Fills the upper bar from a table, so a further button needs a table row, a branch in the action
// below and a setConfigurationAvailable() call in the constructor if it is to be offered like Area
// and SingleWindow.
void RecordWindow::buildButtonRecordBar() {
    recordContainer_ = new RecordWindowContainerView(0);
    content_->addSubview(recordContainer_);
    recordTitle_ = new RecordWindowSubtitleView;
    recordTitle_->setText(localizedString("_RecordWindow_RecordTitle"));
    recordContainer_->addSubview(recordTitle_);
    recordBar_ = new RecordWindowButtonBar;
    recordBar_->setXSpacing(24);
    recordBar_->setYSpacing(24);
    recordBar_->setButtonOpacityWhenMouseOutsideBar(1.0);
    recordBar_->setButtonOpacityMultiplierWhenWindowIsInactive(0.5);
    recordBar_->setApplyFlyInAnimationOnFirstAlign(false);
    recordContainer_->addSubview(recordBar_);
    static constexpr RecordButtonSpec specs[] = {
        {RecordWindowButton::Area, "RecordWindow_AreaRecording.png", "_RecordWindow_AreaButtonLabel"},
        {RecordWindowButton::FullScreen, "RecordWindow_FullscreenRecording.png",
         "_RecordWindow_FullscreenButtonLabel"},
        {RecordWindowButton::SingleWindow, "RecordWindow_SingleWindowRecordingAlt.png",
         "_RecordWindow_SingleWindowButtonLabel"},
    };
    // The buttons are added between this call and completedModifyingButtons(), which lets the bar
    // align them once as a group.
    recordBar_->startModifyingButtons();
    for (const RecordButtonSpec& spec : specs) {
        auto* button = new RecordWindowActionButton;
        button->setIconImageSequence(
            BaseIconAndLabelRecordWindowButton::loadImageSequenceFromResourcesWithName(spec.sequence, 0, 20));
        button->setLabel(localizedString(spec.label));
        button->setLabelAlphaFactor(0.85);
        button->setAllowsNonSingleLineLabels(true);
        button->setObjectName(spec.label);
        const RecordWindowButton which = spec.button;
        // The 1 passed here names the record window as the place the request came from, for the
        // usage counters. Area recording takes no source here: openAreaSelection() reads it from
        // nextAreaSelectionSource_.
        button->setAction([this, which](RecordWindowActionButton&) {
            if (which == RecordWindowButton::FullScreen)
                recordFullscreenFromChooser(1);
            else if (which == RecordWindowButton::Area)
                controller_.recordArea();
            else if (which == RecordWindowButton::SingleWindow)
                recordSingleWindow(1);
        });
        // This map is how button() later finds the widget, both for enabling it and as the anchor
        // of its popover.
        buttons_[spec.button] = button;
        recordBar_->addButton(button);
    }
    recordBar_->completedModifyingButtons();
}

// Fills the configuration bar from a table. The buttons share one action, which passes its own
// kind to the controller; the popover is later anchored through button() with the same kind.
void RecordWindow::buildButtonRecordConfigurationBar() {
    configurationContainer_ = new RecordWindowContainerView(2);
    configurationContainer_->setHasLineAtTop(true);
    configurationContainer_->setHasLineAtBottom(true);
    content_->addSubview(configurationContainer_);
    configurationTitle_ = new RecordWindowSubtitleView;
    configurationTitle_->setText(localizedString("_RecordWindow_RecordConfigurationTitle"));
    configurationContainer_->addSubview(configurationTitle_);
    configurationBar_ = new RecordWindowButtonBar;
    configurationContainer_->addSubview(configurationBar_);
    static constexpr ConfigurationButtonSpec specs[] = {
        {RecordWindowButton::VideoConfiguration, "RecordWindow_VideoConfigurationMask",
         "_RecordWindow_VideoConfigurationButtonLabel"},
        {RecordWindowButton::DesktopConfiguration, "RecordWindow_DesktopConfigurationMask",
         "_RecordWindow_DesktopConfigurationButtonLabel"},
        {RecordWindowButton::AudioConfiguration, "RecordWindow_AudioConfigurationMask",
         "_RecordWindow_AudioConfigurationButtonLabel"},
        {RecordWindowButton::CameraConfiguration, "RecordWindow_iSightConfigurationMask",
         "_RecordWindow_iSightConfigurationButtonLabel"},
        {RecordWindowButton::MouseConfiguration, "RecordWindow_MouseConfigurationMask",
         "_RecordWindow_MouseConfigurationButtonLabel"},
        {RecordWindowButton::TimerConfiguration, "RecordWindow_TimerConfigurationMask",
         "_RecordWindow_TimerConfigurationButtonLabel"},
    };
    QFont small;
    small.setPointSizeF(10);
    configurationBar_->startModifyingButtons();
    for (const ConfigurationButtonSpec& spec : specs) {
        auto* button = new RecordWindowActionButton;
        // The configuration buttons get a single mask image, where the record buttons get an image
        // sequence.
        button->setIconMask(
            BaseIconAndLabelRecordWindowButton::loadImageFromResources(std::string(spec.mask) + ".png"));
        button->setLabel(localizedString(spec.label));
        button->setLabelFont(small);
        button->setObjectName(spec.label);
        const RecordWindowButton which = spec.button;
        button->setAction(
            [this, which](RecordWindowActionButton&) { controller_.configurationAction(which); });
        buttons_[spec.button] = button;
        configurationBar_->addButton(button);
    }
    // The first alignment waits a moment, as the window settles.
    QTimer::singleShot(1000, configurationBar_,
                       [bar = configurationBar_] { bar->completedModifyingButtons(); });
}

// Builds the list with its title and options button, and finds or makes the library behind it. The
// library has to be settled before RecordingsView is made, because the view takes it by reference.
void RecordWindow::buildRecordings() {
    recordingsContainer_ = new RecordWindowContainerView(1);
    content_->addSubview(recordingsContainer_);
    recordingsTitle_ = new RecordWindowSubtitleAndAccessoryView;
    recordingsTitle_->setText(localizedString("_RecordWindow_RecordingsTitle"));
    recordingsTitle_->setAction([this] { controller_.pastRecordingsTitleClicked(); });
    recordingsContainer_->addSubview(recordingsTitle_);
    // The button sits in a view of its own: its popover attaches there.
    optionsButton_ = new QPushButton(localizedText("_RecordWindow_RecordingsViewOptionsButton"));
    QFont small;
    small.setPointSizeF(10);
    optionsButton_->setFont(small);
    optionsButton_->setFocusPolicy(Qt::NoFocus);
    // At least 100 wide, and wider when the translated button text needs it: a size hint of 80
    // gives 100, one of 130 gives 130.
    optionsButtonView_ = new View(Rect(0, 0, std::max(100, optionsButton_->sizeHint().width()), 22));
    auto* optionsLayout = new QHBoxLayout(optionsButtonView_);
    optionsLayout->setContentsMargins(0, 0, 0, 0);
    optionsLayout->addWidget(optionsButton_);
    connect(optionsButton_, &QPushButton::clicked, this,
            [this] { controller_.configurationAction(RecordWindowButton::RecordingsOptions); });
    recordingsTitle_->setAccessoryView(optionsButtonView_);
    // A library that is already shared is used as it is. Otherwise the window makes its own, keeps
    // it in ownLibrary_ and shares it, and the destructor takes that back.
    library_ = VTLRecordingsLibraryController::sharedRecordingsLibraryController();
    if (!library_) {
        // The lambda holds the application rather than this window, and asks for the store path
        // whenever it is called instead of fixing it now.
        RecordWindowApplication* application = &controller_.application();
        ownLibrary_ = std::make_unique<VTLRecordingsLibraryController>(
            [application] { return application->storePath(); });
        library_ = ownLibrary_.get();
        VTLRecordingsLibraryController::setSharedRecordingsLibraryController(library_);
    }
    // Tiles show dates in the locale's short form, without seconds.
    VTLRecordingsLibraryControllerRecording::setDateFormatter([](RecordingDate date) {
        // QDateTime counts in milliseconds since the epoch, so finer parts of the recording date
        // are dropped here.
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
        return RecordingsViewRecordingView::tileDateText(QDateTime::fromMSecsSinceEpoch(ms), QLocale())
            .toStdString();
    });
    recordingsView_ = new RecordingsView(*library_, this, recordingsContainer_);
    recordingsView_->setDidChange([this](std::int64_t count) { controller_.recordingsViewDidChange(count); });
    // Runs once now and again when either key changes. It reads both settings each time, so one
    // function serves both observers and the order of the changes does not matter.
    const auto applySettings = [this] {
        recordingsView_->setSorting(static_cast<int>(
            controller_.defaults().integerForKey(record_window_keys::recordingsViewSorting)));
        recordingsView_->setPreviewSize(static_cast<int>(
            controller_.defaults().integerForKey(record_window_keys::recordingsViewPreviewSize)));
    };
    applySettings();
    for (const char* key :
         {record_window_keys::recordingsViewSorting, record_window_keys::recordingsViewPreviewSize})
        defaultsObservers_.push_back(controller_.defaults().addObserver(key, applySettings));
}

QLabel* RecordWindow::emptyListLabel() const {
    return recordingsView_->noRecordingsPresentLabel();
}

// --- Recording actions -------------------------------------------------------------------------

namespace {

// A static inside a function is made on first use, so an export function can be installed before
// any record window exists. It is shared by the whole process, not held per window.
RecordingExportFunction& installedRecordingExport() {
    static RecordingExportFunction function;
    return function;
}

} // namespace

// Replaces the function installed before. With an empty one, exporting a package that is not a
// pure device movie does nothing.
void setRecordingExportFunction(RecordingExportFunction function) {
    installedRecordingExport() = std::move(function);
}

// Without the callback the request is dropped silently; if the callback fails, its error text is
// shown as it comes.
void RecordWindow::createCompositionForRecording(const Recording& recording) {
    if (!actions_.createCompositionForRecording) return;
    const Status made = actions_.createCompositionForRecording(recording->path().string());
    if (!made) QMessageBox::warning(this, windowTitle(), QString::fromStdString(made.error()));
}

// Takes one of two ways. A package with more than a device movie goes to the installed export
// function; a plain movie file, or the movie inside a device-only package, is copied unchanged to
// the place the user picks.
void RecordWindow::exportRecording(const Recording& recording) {
    if (recording->recordingKind() == RecordingKind::Package && !recording->isIOSOnlyMovie()) {
        if (installedRecordingExport())
            installedRecordingExport()(recording->path().string(), recording->duration(), this);
        return;
    }
    // A movie, or the device movie of a package: a copy under a name the user picks.
    const std::filesystem::path source =
        recording->isIOSOnlyMovie() ? recording->path() / deviceMovieName : recording->path();
    // The extension comes with its dot, which mid(1) removes: ".mov" becomes "mov". The filter,
    // the default suffix and the suggested name add their own dot where they need one.
    const QString extension = QString::fromStdString(source.extension().string()).mid(1);
    auto* dialog =
        new FilePanel(this, FilePanel::Kind::Save, QString(),
                      QString::fromStdString(
                          savePanelFolder(std::nullopt, SavedKind::Movie, currentUserFolders()).string()));
    // The dialog blocks this window but not the event loop: open() returns at once and the copy
    // happens in the handler below. The dialog deletes itself when it closes.
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setNameFilter("*." + extension);
    dialog->setDefaultSuffix(extension);
    dialog->selectFile(QString::fromStdString(recording->displayName()) + "." + extension);
    const double durationSeconds = recording->duration();
    // Runs when a file is chosen, not on cancel. Source and duration are captured by value, since
    // this method has returned by then. The counters are raised before the copy, so a copy that
    // fails is counted as well.
    connect(dialog, &QFileDialog::fileSelected, this, [this, source, durationSeconds](const QString& chosen) {
        if (actions_.countStatistic) actions_.countStatistic("Recording_Export_File_RecordWindow");
        if (actions_.averageStatistic)
            actions_.averageStatistic("Recording_Export_VideoTimeLength_RecordWindow", durationSeconds);
        // With an error code passed in, copy_file reports a failure here instead of throwing out
        // of a Qt slot. An existing file of the chosen name is replaced.
        std::error_code error;
        std::filesystem::copy_file(source, chosen.toStdString(),
                                   std::filesystem::copy_options::overwrite_existing, error);
        if (error)
            QMessageBox::warning(this, windowTitle(),
                                 QString::fromStdString(fillLocalizedFormat(
                                     localizedString("RecordWindow_Export_CopyFailed"), {error.message()})));
    });
    dialog->open();
}

// Asks first and deletes in the handler of the answer, after this method has returned.
void RecordWindow::deleteRecording(const Recording& recording, View*) {
    // One question at a time: a further request while it is open is ignored, even for another
    // recording.
    if (deleteQuestion_) return;
    auto* question = new QMessageBox(this);
    question->setIcon(QMessageBox::Warning);
    question->setText(localizedText("RecordWindow_Delete_Title"));
    question->setInformativeText(QString::fromStdString(
        fillLocalizedFormat(localizedString("RecordWindow_Delete_Msg"), {recording->displayName()})));
    QPushButton* keep =
        question->addButton(localizedText("RecordWindow_Delete_DontDelete"), QMessageBox::RejectRole);
    QPushButton* remove =
        question->addButton(localizedText("RecordWindow_Delete_Delete"), QMessageBox::DestructiveRole);
    remove->setObjectName("deleteButton");
    keep->setObjectName("dontDeleteButton");
    // Return and Escape both land on keeping the recording, so a hasty key press deletes nothing.
    question->setDefaultButton(keep);
    question->setEscapeButton(keep);
    question->setWindowModality(Qt::WindowModal);
    question->setAttribute(Qt::WA_DeleteOnClose);
    deleteQuestion_ = question;
    // Only the Delete button deletes; closing the question any other way keeps the recording.
    connect(question, &QMessageBox::buttonClicked, this, [this, recording, remove](QAbstractButton* clicked) {
        if (clicked != remove) return;
        // The handler holds its own copy of the recording handle, so the recording is still valid
        // however long the question stays open. On success the library is told of the change right
        // away; on failure the message names the recording and the error.
        const Status deleted = library_->deleteRecording(*recording);
        if (!deleted)
            QMessageBox::warning(
                this, windowTitle(),
                QString::fromStdString(fillLocalizedFormat(localizedString("RecordWindow_Delete_Failed"),
                                                           {recording->displayName(), deleted.error()})));
        else
            library_->folderWatchRecordingsChanged();
    });
    question->open();
}

void RecordWindow::renameRecording(const Recording& recording, View* viewForPopover) {
    auto popover = BaseRecordWindowPopoverController::create<RenameRecordingRecordWindowPopoverController>(
        *library_, recording);
    lastPopover_ = popover;
    // Without a view to attach to, the popover hangs on the title of the list, which is there even
    // when no tile is.
    popover->openAttachedToView(viewForPopover ? viewForPopover : recordingsTitle_);
}

// Asks the desktop's file manager over D-Bus to show the file selected, and opens the containing
// folder if that fails. The call blocks the main thread, for 2 seconds at the longest.
void RecordWindow::revealRecordingInFinder(const Recording& recording) {
    const QString url = QUrl::fromLocalFile(QString::fromStdString(recording->path().string())).toString();
    QDBusMessage show =
        QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                       "org.freedesktop.FileManager1", "ShowItems");
    // ShowItems takes a list of URLs, not paths, followed by a startup id, which is left empty
    // here.
    show << QStringList{url} << QString();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(show, QDBus::Block, 2000);
    // An error, such as no such service or a timeout, comes back as another message type and leads
    // on to the fallback.
    if (reply.type() == QDBusMessage::ReplyMessage) return;
    // No file manager on the bus: the folder that holds it.
    QDesktopServices::openUrl(
        QUrl::fromLocalFile(QString::fromStdString(recording->path().parent_path().string())));
}

// Without a callback the answer is false: the recording counts as not in use.
bool RecordWindow::recordingIsUsedByUnsavedDocument(const Recording& recording) const {
    return actions_.recordingIsUsedByUnsavedDocument &&
           actions_.recordingIsUsedByUnsavedDocument(recording->path().string());
}

// The height the menu bar adds to the content. Before the window is shown the menu bar reports
// itself as not visible, so its size hint is used then as well; the result is 0 only when the
// window is visible and its menu bar is not.
int RecordWindow::extraHeight() const {
    return menuBar()->isVisible() || !isVisible() ? menuBar()->sizeHint().height() : 0;
}

// Without an isIdle callback the state counts as idle: recording can be started, while pause and
// stop are greyed out.
void RecordWindow::refresh() {
    const bool idle = !actions_.isIdle || actions_.isIdle();
    record_->setEnabled(idle);
    pauseResume_->setEnabled(!idle);
    stop_->setEnabled(!idle);
}

// Null for a kind that has no entry in the map, such as RecordingsOptions, whose button is built
// apart. Callers have to check.
RecordWindowActionButton* RecordWindow::button(RecordWindowButton which) const {
    auto it = buttons_.find(which);
    return it == buttons_.end() ? nullptr : it->second;
}

// A resize that was asked for but not yet confirmed counts as done, so a layout computed in
// between works with the coming height and not the old one.
double RecordWindow::contentHeight() const {
    return requestedContentHeight_ ? *requestedContentHeight_ : content_->height();
}

// The counterpart of resizeWindowToFrameHeight(): both convert with titleBarHeight and leave the
// menu bar out, so a height read here can be passed back there unchanged.
double RecordWindow::windowFrameHeight() const {
    return contentHeight() + rwl::titleBarHeight;
}

Size RecordWindow::contentSize() const {
    return Size{static_cast<double>(content_->width()), contentHeight()};
}

// Changes the height and calls done when the target is reached. A call during a running animation
// replaces it and starts from the height reached so far.
void RecordWindow::resizeWindowToFrameHeight(double frameHeight, bool animated, std::function<void()> done) {
    if (resizeAnimation_) {
        // An animation stopped midway sends no finished signal, so the done of the interrupted
        // call is not run.
        resizeAnimation_->stop();
        delete resizeAnimation_;
    }
    // What the window has besides the content, in practice the menu bar. With a window of 624 over
    // a content of 600 it is 24, and a wanted content height of 500 makes the window 524 high.
    const int extra = height() - content_->height();
    const int targetContent = static_cast<int>(std::lround(frameHeight - rwl::titleBarHeight));
    const int target = targetContent + extra;
    if (!animated || !isVisible() || target == height()) {
        // Set before resize(), because a resize can report back at once and contentViewDidResize()
        // then clears it. In the other order the value would be left standing after the report.
        requestedContentHeight_ = targetContent;
        resize(width(), target);
        // A hidden window learns its size from the layout only when shown: lay it out now.
        if (!isVisible()) content_->setFrame(Rect(0, 0, content_->width(), target - extra));
        // On this path done runs before the method returns, while an animated resize calls it
        // later from the event loop. Callers must cope with both.
        if (done) done();
        return;
    }
    auto* animation = new QVariantAnimation(this);
    resizeAnimation_ = animation;
    animation->setDuration(200);
    animation->setStartValue(height());
    animation->setEndValue(target);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    // The animation runs over the window's height, so extra is taken off to get the content
    // height. The value for extra is the one measured at the start and holds for the whole run.
    connect(animation, &QVariantAnimation::valueChanged, this, [this, extra](const QVariant& v) {
        requestedContentHeight_ = v.toInt() - extra;
        resize(width(), v.toInt());
    });
    // Sets the exact target once more, so the end does not depend on the last animated step, and
    // only then reports the end.
    connect(animation, &QVariantAnimation::finished, this, [this, target, targetContent, done] {
        requestedContentHeight_ = targetContent;
        resize(width(), target);
        if (done) done();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void RecordWindow::setMinimumFrameHeight(double frameHeight) {
    const int extra = height() - content_->height();
    // The menu bar's share is added as in a resize. Before the first layout the content can be
    // taller than the window; the negative difference is then taken as 0 and does not lower the
    // minimum.
    setMinimumHeight(static_cast<int>(std::lround(frameHeight - rwl::titleBarHeight)) + std::max(0, extra));
}

// Puts the frames computed by the controller in place and decides nothing itself. The list takes a
// whole-pixel rectangle, hence the conversion for that one view.
void RecordWindow::applyLayout(const RecordWindowFrames& f, ExpandTriangleState triangle) {
    recordContainer_->setFrame(f.recordContainer);
    recordTitle_->setFrame(f.recordTitle);
    recordBar_->setFrame(f.recordBar);
    configurationContainer_->setFrame(f.configurationContainer);
    configurationTitle_->setFrame(f.configurationTitle);
    configurationBar_->setFrame(f.configurationBar);
    recordingsContainer_->setFrame(f.recordingsContainer);
    recordingsTitle_->setFrame(f.recordingsTitle);
    recordingsView_->setGeometry(recordWindowQRect(f.recordingsList));
    recordingsTitle_->setExpandTriangleState(triangle);
}

void RecordWindow::contentViewDidResize() {
    // The window system has answered: its size is the truth again.
    requestedContentHeight_.reset();
    // Called after the reset, so that a controller asking for contentHeight() now gets the real
    // size and not the one requested earlier.
    controller_.windowDidResize();
}

// Starting a running timer sets it back to its full 250 ms, so a series of size changes ends in
// one liveResizeDidEnd(). Changes while the window is hidden start nothing.
void RecordWindow::scheduleLiveResizeEnd() {
    if (isVisible()) liveResizeEnd_.start();
}

void RecordWindow::orderOut() {
    hide();
}

// The menu state is brought up to date first. showNormal() also brings back a minimized window,
// which raise() and activateWindow() alone would not do.
void RecordWindow::makeKeyAndOrderFront() {
    refresh();
    showNormal();
    raise();
    activateWindow();
}

void RecordWindow::beep() {
    QApplication::beep();
}

// The options button is not in buttons_ and is handled apart. A kind that has no button is
// ignored.
void RecordWindow::setButtonEnabled(RecordWindowButton which, bool enabled) {
    if (which == RecordWindowButton::RecordingsOptions) {
        optionsButton_->setEnabled(enabled);
        return;
    }
    if (RecordWindowActionButton* b = button(which)) b->setEnabled(enabled);
}

void RecordWindow::setRecordingsDisplayCount(std::int64_t count) {
    recordingsTitle_->setDisplayCount(count);
}

// The primary screen comes first, so index 0 means the primary one whatever order Qt lists them
// in. areaSelectionScreens() uses the same order, and an index from one is valid in the other. The
// y values here count downwards, as Qt gives them.
std::vector<Rect> RecordWindow::screenFrames() const {
    std::vector<Rect> frames;
    QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        frames.push_back(Rect(primary->geometry().x(), primary->geometry().y(), primary->geometry().width(),
                              primary->geometry().height()));
    for (QScreen* screen : screens)
        if (screen != primary)
            frames.push_back(Rect(screen->geometry().x(), screen->geometry().y(), screen->geometry().width(),
                                  screen->geometry().height()));
    return frames;
}

// Configuration popovers are handled by popovers_; the one for the list options is handled here.
// If that is already open the answer is true and no second one is made.
bool RecordWindow::openConfigurationPopover(RecordWindowButton which) {
    if (which != RecordWindowButton::RecordingsOptions) return popovers_->open(which, button(which));
    if (std::shared_ptr<BaseRecordWindowPopoverController> open = optionsPopover_.lock();
        open && open->isOpen())
        return true;
    auto popover =
        BaseRecordWindowPopoverController::create<RecordingsViewOptionsRecordWindowPopoverController>(
            &controller_, controller_.defaults(), std::function<void()>());
    // Held weakly, as the lock() above shows: this member does not keep the popover alive, and
    // after it has gone the next call makes a new one.
    optionsPopover_ = popover;
    lastPopover_ = popover;
    popover->openAttachedToView(optionsButtonView_);
    return true;
}

// Does nothing while a recording runs or when the chooser is already open, so a repeated hot key
// is harmless. A hidden window is opened first, because the chooser attaches to one of its
// buttons.
void RecordWindow::recordFullscreenFromChooser(int source) {
    if (!controller_.application().recordingStateIsIdle()) return;
    RecordWindowActionButton* at = button(RecordWindowButton::FullScreen);
    if (!at || controller_.hasPopoverOpen(RecordWindowButton::FullScreen)) return;
    if (!isVisible()) controller_.openRecordWindow();
    popovers_->openScreenChooser(source, at);
}

namespace {

// The controller's hold on an open area selection; the selection's answers go to the controller,
// which may drop this handle while the window is still inside its own event: the window goes
// later.
class AreaSelectionWindowHandle : public AreaSelectionHandle, public AreaSelectionDelegate {
public:
    explicit AreaSelectionWindowHandle(RecordWindowController& controller)
        : controller_(controller) {}
    // Dropping the handle closes the selection, so the controller needs no separate call to get
    // rid of it.
    ~AreaSelectionWindowHandle() override { close(); }

    void setWindow(AreaSelectionWindow* window) { window_ = window; }
    // Once the selection is closed or its window destroyed, the answers are an empty rectangle and
    // false rather than an access to a dead window.
    Rect screenRect() const override { return window_ ? window_->screenRect() : Rect(); }
    Rect recordRect() const override { return window_ ? window_->recordRect() : Rect(); }
    bool showRecordAreaWhileRecording() const override {
        return window_ && window_->showRecordAreaWhileRecording();
    }
    // May be called more than once: window_ is cleared at once, and a second call, such as the one
    // from the destructor, returns early. deleteLater() leaves the window alive until its current
    // event is finished.
    void close() override {
        if (!window_) return;
        window_->closeSelection();
        window_->deleteLater();
        window_ = nullptr;
    }

    // The controller may destroy this handle during the call, so nothing in these forwarding
    // methods may touch a member afterwards.
    void fixedAreaRecordStart() override { controller_.fixedAreaRecordStart(); }
    void fixedAreaRecordCancelled() override { controller_.fixedAreaRecordCancelled(); }
    void reshowAreaSelectionOnDisplayAtIndex(int index) override {
        controller_.reshowAreaSelectionOnDisplayAtIndex(index);
    }

private:
    RecordWindowController& controller_;
    QPointer<AreaSelectionWindow> window_;
};

// The screens in the order of screenFrames(), with what grabs and the display chooser need.
std::vector<AreaSelectionScreen> areaSelectionScreens() {
    std::vector<QScreen*> ordered;
    if (QScreen* primary = QGuiApplication::primaryScreen()) ordered.push_back(primary);
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen()) ordered.push_back(screen);
    // If the displays cannot be listed, the screens are still returned, with displayID left at its
    // default.
    Result<std::vector<ScreenDescription>> displays = listScreens();
    const double primaryHeight = ordered.empty() ? 0 : ordered.front()->geometry().height();
    std::vector<AreaSelectionScreen> screens;
    for (QScreen* screen : ordered) {
        const QRect g = screen->geometry();
        AreaSelectionScreen entry;
        entry.screen = screen;
        // Turns Qt's y, counted down from the top, into one counted up from the bottom of the
        // primary screen. With a primary height of 1080, a screen at y 200 with height 800 gets
        // 1080 − 1000 = 80, and the primary itself gets 0.
        entry.frame = Rect(g.x(), primaryHeight - (g.y() + g.height()), g.width(), g.height());
        entry.displayName = screen->model().toStdString();
        entry.bitsPerPixel = screen->depth();
        // Qt screens and grabbed displays are matched by their position and size, compared in Qt's
        // downward coordinates and not in the flipped frame. If several displays share the same
        // rectangle, as when mirrored, the last one listed wins.
        if (displays)
            for (const ScreenDescription& display : *displays)
                if (display.x11Frame == Rect(g.x(), g.y(), g.width(), g.height()))
                    entry.displayID = display.displayID;
        screens.push_back(entry);
    }
    return screens;
}

} // namespace

// Opens the window chooser on its button, but not while a recording runs. A hidden record window
// is opened first, so that the popover has a visible view to attach to.
void RecordWindow::recordSingleWindow(int source) {
    if (!controller_.application().recordingStateIsIdle()) return;
    auto found = buttons_.find(RecordWindowButton::SingleWindow);
    if (found == buttons_.end()) return;
    if (!isVisible()) controller_.openRecordWindow();
    // Asked again while one is open (the key pressed twice): that one comes forward.
    if (std::shared_ptr<BaseRecordWindowPopoverController> open = windowChooser_.lock();
        open && open->isOpen()) {
        open->bringToFront();
        return;
    }
    auto chooser = BaseRecordWindowPopoverController::create<SingleWindowSelectionController>(
        controller_.application(), controller_.defaults(), &controller_);
    // Clamped before the cast, so a number outside 1 to 3 cannot become an invalid Source: 0 turns
    // into 1 and 7 into 3.
    chooser->setSource(static_cast<SingleWindowSelectionController::Source>(std::clamp(source, 1, 3)));
    chooser->setCountStatistic(actions_.countStatistic);
    windowChooser_ = chooser;
    chooser->openAttachedToView(found->second);
}

void RecordWindow::recordAreaFromHotKey() {
    // The source travels through this member because the selection is opened by the controller,
    // which calls openAreaSelection() without one. It counts for selections opened during the call
    // below and then goes back to 1.
    nextAreaSelectionSource_ = 3;
    controller_.showRecordWindowOnScreenAtIndex(
        static_cast<int>(UserDefaults::standard().integerForKey(record_window_keys::videoSource)));
    nextAreaSelectionSource_ = 1;
}

// Opens the selection on the given screen and returns the handle that owns its window. Null means
// the selection did not open.
std::unique_ptr<AreaSelectionHandle> RecordWindow::openAreaSelection(int screenIndex, const Rect&,
                                                                     const Rect& area, bool showRecordArea) {
    std::vector<AreaSelectionScreen> screens = areaSelectionScreens();
    // Checked before the window is hidden, so a stale index, for example of a display since
    // unplugged, leaves the record window on screen.
    if (screenIndex < 0 || static_cast<std::size_t>(screenIndex) >= screens.size()) return nullptr;
    // Out of the way before the selection takes its picture of the screen.
    keepKeysForOwnWindowComing(this);
    hide();
    // Made on the first selection and kept for later ones. A failure is logged and the selection
    // opens without a grabber; the next selection tries again.
    if (!screenGrabber_) {
        Result<std::unique_ptr<ScreenGrabber>> grabber = ScreenGrabber::create();
        if (grabber)
            screenGrabber_ = std::move(grabber).value();
        else
            logMessage("The area selection shows no magnifier: " + grabber.error());
    }
    // The handle comes first because the window takes it as its delegate. It must outlive the
    // window's use of it, which holds because its destructor closes the selection.
    auto handle = std::make_unique<AreaSelectionWindowHandle>(controller_);
    auto* window = new AreaSelectionWindow(std::move(screens), screenIndex, area, handle.get(),
                                           UserDefaults::standard(), screenGrabber_);
    // Closing must not delete the window, since the handle takes care of that through
    // deleteLater().
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setShowRecordAreaWhileRecording(showRecordArea);
    window->setSourceIdentifierForStats(nextAreaSelectionSource_);
    window->setStatisticsCounter(actions_.countStatistic);
    window->setQuit(actions_.quit);
    // Connected before present(), so that an answer or question arriving while the window is being
    // shown already finds it.
    handle->setWindow(window);
    window->present();
    return handle;
}

// The event is refused whatever happens next, so Qt neither hides nor closes the window by itself.
// Without a closeRequested callback it simply stays open.
void RecordWindow::closeEvent(QCloseEvent* event) {
    // The application decides: it quits when idle, the window only hides while recording.
    event->ignore();
    if (actions_.closeRequested) actions_.closeRequested();
}

} // namespace vtl
