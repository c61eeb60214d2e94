#include "mainwindow/views/CompositionMainWindow.h"

#include "document/CompositionDocument.h"
#include "drawing/views/VTLMenu.h"
#include "mainwindow/CompositionWindowMenus.h"
#include "mainwindow/DocumentCloseQuestion.h"
#include "mainwindow/MainWindowSplits.h"
#include "mainwindow/MenuMnemonics.h"
#include "mainwindow/views/CanvasResizeSheetController.h"
#include "mainwindow/views/CompositionControllerBar.h"
#include "mainwindow/views/CompositionMainWindowSplitView.h"
#include "mainwindow/views/CompositionPopoverPresenter.h"
#include "mainwindow/views/CompositionTimeDisplay.h"
#include "mainwindow/views/CompositionToolbar.h"
#include "mainwindow/views/ExportStarterRegistry.h"
#include "mainwindow/views/HeldWindowInput.h"
#include "mainwindow/views/InspectorPaneRegistry.h"
#include "mainwindow/views/MainWindowPopovers.h"
#include "mainwindow/views/ObjectsOverviewViewController.h"
#include "mainwindow/views/PreviewPane.h"
#include "mainwindow/views/PreviewPaneRegistry.h"
#include "mainwindow/views/ScreenSaverPowerAssertion.h"
#include "mainwindow/views/TextEntryMenuItems.h"
#include "mainwindow/views/TimelinePane.h"
#include "mainwindow/views/TimelinePaneRegistry.h"
#include "mainwindow/views/VoiceOverSheetRegistry.h"
#include "mainwindow/views/WorkProgressSheet.h"
#include "model/CompositionModelNotifications.h"
#include "model/CompositionObjectsContainer.h"
#include "model/VistrelLanguage.h"
#include "platform/filetypes/PanelFolders.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UndoManager.h"
#include "platform/ui/BlockedWindowClose.h"
#include "platform/ui/FilePanel.h"
#include "platform/ui/KeyboardFocusGate.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace vtl {

namespace {

QString localized(const std::string& key) {
    return QString::fromStdString(localizedString(key));
}

QWidget* placeholderPane(QWidget* parent, const QColor& colour, const char* name) {
    auto* pane = new QWidget(parent);
    pane->setObjectName(name);
    pane->setAutoFillBackground(true);
    QPalette palette = pane->palette();
    palette.setColor(QPalette::Window, colour);
    pane->setPalette(palette);
    return pane;
}

// The preview's narrowest width: with the inspector's widest it sets the window's minimum width.
constexpr double minimumLeftColumnWidth = 320;

bool isTextField(const QWidget* widget) {
    if (!widget) return false;
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
        qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
        return true;
    const auto* combo = qobject_cast<const QComboBox*>(widget);
    return combo && combo->isEditable();
}

// Nothing else can go on until the user has answered: the window comes back if it was minimized (a
// recording does that, and without a task bar it would stay out of reach), in front. The window
// manager brings back a minimized window whose question is minimized with it, not one whose
// question came later: a window about to ask comes forward first.
void bringWindowForward(QWidget& window) {
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace

CompositionMainWindow::CompositionMainWindow(CompositionDocument& document, Actions actions,
                                             std::unique_ptr<PlaybackPowerAssertion> power)
    : document_(document)
    , actions_(std::move(actions))
    , power_(power ? std::move(power) : std::make_unique<ScreenSaverPowerAssertion>()) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    updateTitle();
    controller_.setViews(this);
    controller_.setPowerAssertion(power_.get());

    // The left column (preview above timeline) beside the inspector; the limits are the panes'
    // minimum and maximum sizes, so the window never gets too small for them.
    inspectorSplit_ = new CompositionMainWindowSplitView(Qt::Horizontal, this);
    inspectorSplit_->setObjectName("inspectorSplit");
    previewTimelineSplit_ = new CompositionMainWindowSplitView(Qt::Vertical, inspectorSplit_);
    previewTimelineSplit_->setObjectName("previewTimelineSplit");
    auto* previewSide = new QWidget(previewTimelineSplit_);
    previewSide->setObjectName("previewSide");
    previewSide->setMinimumHeight(int(splits::minimumPreviewHeight));
    auto* previewLayout = new QVBoxLayout(previewSide);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->setSpacing(0);
    viewForPreview_ = placeholderPane(previewSide, QColor(128, 128, 128), "viewForPreview");
    viewForPreview_->setMinimumSize(int(minimumLeftColumnWidth), 100);
    auto* previewPaneLayout = new QVBoxLayout(viewForPreview_);
    previewPaneLayout->setContentsMargins(0, 0, 0, 0);
    bar_ = new CompositionControllerBar(controller_, previewSide);
    previewLayout->addWidget(viewForPreview_, 1);
    previewLayout->addWidget(bar_);
    viewForSequencer_ = placeholderPane(previewTimelineSplit_, QColor(236, 236, 236), "viewForSequencer");
    viewForSequencer_->setMinimumHeight(int(splits::minimumTimelineHeight));
    previewTimelineSplit_->addWidget(previewSide);
    previewTimelineSplit_->addWidget(viewForSequencer_);
    previewTimelineSplit_->setStretchFactor(0, 1);
    previewTimelineSplit_->setStretchFactor(1, 0);
    viewForInspector_ = placeholderPane(inspectorSplit_, Qt::white, "viewForInspector");
    viewForInspector_->setMinimumWidth(int(splits::minimumInspectorWidth));
    viewForInspector_->setMaximumWidth(int(splits::maximumInspectorWidth));
    inspectorSplit_->addWidget(previewTimelineSplit_);
    inspectorSplit_->addWidget(viewForInspector_);
    inspectorSplit_->setStretchFactor(0, 1);
    inspectorSplit_->setStretchFactor(1, 0);
    // Never smaller than all the limits at once, so they cannot contradict each other.
    const Size smallestSplit = minimumSplitAreaSize(minimumLeftColumnWidth);
    inspectorSplit_->setMinimumSize(int(smallestSplit.width), int(smallestSplit.height));
    setCentralWidget(inspectorSplit_);
    inspectorSplit_->setSizes({1100 - 280, 280});
    previewTimelineSplit_->setSizes({520, int(splits::minimumTimelineHeight)});
    resize(1100, 760);

    if (const PreviewPaneFactory& factory = previewPaneFactory()) {
        preview_ = factory(controller_);
        if (preview_ && preview_->widget()) previewPaneLayout->addWidget(preview_->widget());
    }
    if (const TimelinePaneFactory& factory = timelinePaneFactory()) {
        timeline_ = factory(controller_);
        if (timeline_ && timeline_->widget()) {
            auto* timelineLayout = new QVBoxLayout(viewForSequencer_);
            timelineLayout->setContentsMargins(0, 0, 0, 0);
            timelineLayout->addWidget(timeline_->widget());
        }
    }
    if (const InspectorPaneFactory& factory = inspectorPaneFactory()) {
        inspector_ = factory(controller_);
        if (inspector_ && inspector_->widget()) {
            auto* inspectorLayout = new QVBoxLayout(viewForInspector_);
            inspectorLayout->setContentsMargins(0, 0, 0, 0);
            inspectorLayout->addWidget(inspector_->widget());
        }
    }
    buildMenus();
    buildToolbar();
    registerMainWindowPopovers();
    presenter_ = std::make_unique<CompositionPopoverPresenter>(controller_, viewForPreview_);
    controller_.popovers().setPresenter(presenter_.get());
    bar_->setShowChapterMarks([this] { showChapterMarks(); });
    bar_->setShowGoToTime([this](QWidget* sender) { showGoToTime(sender); });

    controller_.setDocument(&document_);
    if (preview_) {
        preview_->setDocument(&document_);
        preview_->installObservers();
    }
    if (timeline_) timeline_->setDocument(&document_);
    if (inspector_) inspector_->setDocument(&document_);
    bar_->setDocument();
    bar_->setMaxTime(controller_.maxTime());
    controller_.redoLanguagesMenu();
    validateMenuItems();
    setMinimumSize(minimumSizeHint());
    // Undo and Redo follow every step the document's undo manager takes.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    for (const char* name : {UndoManager::didCloseUndoGroupNotification,
                             UndoManager::didUndoChangeNotification, UndoManager::didRedoChangeNotification})
        undoObservers_.emplace_back(center,
                                    center.addObserver(name, document_.undoManager(),
                                                       [this](const Notification&) { validateMenuItems(); }));
    undoObservers_.emplace_back(center, center.addObserver(documentEditedChangedNotification, &document_,
                                                           [this](const Notification&) { updateTitle(); }));
    // Hover menus close when the time is moved by hand, playback starts, or an undo or redo comes.
    auto hide = [this](const Notification&) { hideAllMenus(); };
    for (const char* name :
         {manuallyChangedTimeNotification, didStartPlayNotification, UndoManager::willUndoChangeNotification,
          UndoManager::willRedoChangeNotification})
        undoObservers_.emplace_back(center, center.addObserver(name, nullptr, hide));
    // A step is registered just after its group opens: look once it is in.
    undoObservers_.emplace_back(
        center, center.addObserver(UndoManager::didOpenUndoGroupNotification, document_.undoManager(),
                                   [this](const Notification&) {
                                       QTimer::singleShot(0, this, [this] { validateMenuItems(); });
                                   }));
    // A disabled item's shortcut does nothing, so the items follow what the commands look at, not
    // only the opening of a menu: the selection, the playhead (not while playing, where the
    // editing commands wait anyway) and the objects' own changes.
    EditingState& editing = controller_.editingState();
    auto revalidate = [this](const KeyValueChange&) { validateMenuItems(); };
    editingObservations_.push_back(editing.addObserver(
        EditingState::currentTimeKey, KeyValueObservingOptions::none, this, [this](const KeyValueChange&) {
            if (!controller_.isPlaying()) validateMenuItems();
        }));
    for (const char* key :
         {EditingState::isPlayingKey, EditingState::selectedObjectsKey, EditingState::selectedStateKey,
          EditingState::selectedChaptermarksKey, EditingState::selectedTriggeredStateKey})
        editingObservations_.push_back(
            editing.addObserver(key, KeyValueObservingOptions::none, this, revalidate));
    undoObservers_.emplace_back(
        center, center.addObserver(objectsChangedNotification, document_.objectsContainer().get(),
                                   [this](const Notification&) { validateMenuItems(); }));
    // A screen of another scale factor needs the canvas zoom done again.
    winId();
    if (QWindow* handle = windowHandle())
        connect(handle, &QWindow::screenChanged, this, [this] {
            if (preview_) preview_->redoZoomAfterBackingScalingChanged();
        });
    // The progress sheet of an export or of work beside the main thread blocks the window: its own
    // close would be dropped unseen, and asks instead whether to stop, as a close of the sheet does.
    hearBlockedCloseRequests(this, [this] {
        if (document_.isCurrentlyInExport() || isRunningWork()) close();
    });
    // Keys reach the focused widget first; the window sees them on their way there.
    qApp->installEventFilter(this);
    focusFollower_ = connect(qApp, &QApplication::focusChanged, this, &CompositionMainWindow::keysMoved);
}

CompositionMainWindow::~CompositionMainWindow() {
    qApp->removeEventFilter(this);
    // A question still open answers nobody: its box goes with the widgets below.
    for (QMessageBox* box : findChildren<QMessageBox*>())
        disconnect(box, nullptr, this, nullptr);
    // The widgets going away move the focus; this window is no longer there to hear it.
    disconnect(focusFollower_);
    controller_.popovers().setPresenter(nullptr);
    undoObservers_.clear();
    detachPanes();
    // The panes go while the controller they observe is still there: the pane first (its widget
    // may be its own), then the widget tree with the transport bar.
    preview_.reset();
    timeline_.reset();
    inspector_.reset();
    delete takeCentralWidget();
    bar_ = nullptr;
    controller_.setViews(nullptr);
}

void CompositionMainWindow::detachPanes() {
    if (detached_) return;
    detached_ = true;
    // Closing clears the selection; the items no longer need to follow it.
    for (ObservableObject::Token token : editingObservations_)
        controller_.editingState().removeObserver(token);
    editingObservations_.clear();
    // A take under way ends, capture and writer stopped, before the document goes.
    if (voiceOverSheet_) {
        delete voiceOverSheet_.data();
        controller_.windowDidEndSheet();
    }
    hideAllMenus();
    // Closes the popover first: none outlives its window.
    controller_.close();
    if (preview_) {
        preview_->removeAllBindings();
        preview_->setDocument(nullptr);
    }
    if (timeline_) timeline_->setDocument(nullptr);
    if (inspector_) inspector_->setDocument(nullptr);
    bar_->removeAllBindings();
    undoObservers_.clear();
}

// --- Menus

void CompositionMainWindow::buildMenus() {
    std::vector<std::string> titles;
    for (const WindowMenu& menu : compositionWindowMenus())
        titles.push_back(localizedString(menu.titleKey));
    // Alt and a letter opens a menu.
    titles = titlesWithMnemonics(titles);
    std::size_t index = 0;
    for (const WindowMenu& menu : compositionWindowMenus()) {
        QMenu* qmenu = menuBar()->addMenu(QString::fromStdString(titles[index++]));
        connect(qmenu, &QMenu::aboutToShow, this, [this] {
            menuShown_ = true;
            validateMenuItems();
        });
        // Once the item chosen, if any, has acted as the menu showed it, the items are enabled
        // for their keys again.
        connect(qmenu, &QMenu::aboutToHide, this, [this] {
            menuShown_ = false;
            QTimer::singleShot(0, this, [this] { validateMenuItems(); });
        });
        for (const WindowMenuItem& item : menu.items) {
            QAction* action = qmenu->addAction(localized(item.titleKey));
            QList<QKeySequence> keys;
            for (const std::string* key : {&item.shortcut, &item.alternateShortcut})
                if (!key->empty()) keys.append(QKeySequence(QString::fromStdString(*key)));
            action->setShortcuts(keys);
            action->setShortcutContext(Qt::WindowShortcut);
            const WindowCommand command = item.command;
            connect(action, &QAction::triggered, this, [this, command] { perform(command); });
            actionsByCommand_[command] = action;
        }
        if (menu.titleKey == "MENU_FILE") {
            QMenu* exportMenu = qmenu->addMenu(localized("MENU_EXPORT_TO"));
            connect(exportMenu, &QMenu::aboutToShow, this,
                    [this, exportMenu] { fillExportMenu(exportMenu); });
        }
    }
}

QAction* CompositionMainWindow::actionFor(WindowCommand command) const {
    auto found = actionsByCommand_.find(command);
    return found == actionsByCommand_.end() ? nullptr : found->second;
}

void CompositionMainWindow::validateMenuItems() {
    // A closed window's items are not asked again: it is on its way out.
    if (detached_) return;
    if (toolbar_) toolbar_->validateItems();
    for (const auto& [command, action] : actionsByCommand_) {
        bool enabled = controller_.validateCommand(command);
        if (command == WindowCommand::Open) enabled = static_cast<bool>(actions_.open);
        if (command == WindowCommand::AddAudioAnnotation)
            enabled = enabled && voiceOverSheetFactory().show && !voiceOverSheet_ && !detached_;
        // An editing item acts in the text entry or field with the keys where that takes its key.
        // Only a shown menu tells so: the key itself reaches the entry before any item, and an item
        // disabled by the entry would leave the key dead once the entry no longer takes it.
        const MenuItemRoute route = menuShown_ ? routeMenuItemIn(*this, command, *action, enabled)
                                               : MenuItemRoute{MenuItemTarget::Composition, enabled};
        enabled = route.enabled;
        const bool inEntry = route.target == MenuItemTarget::TextEntry;
        if (command == WindowCommand::Undo || command == WindowCommand::Redo) {
            // The items name the composition's step they take back or do again, where it has a name.
            const bool undo = command == WindowCommand::Undo;
            UndoManager* manager = document_.undoManager();
            const std::string step = !enabled || inEntry || !manager ? std::string()
                                     : undo                          ? manager->undoActionName()
                                                                     : manager->redoActionName();
            action->setText(step.empty() ? localized(undo ? "MENU_UNDO" : "MENU_REDO")
                                         : localized(undo ? "MENU_UNDO_STEP" : "MENU_REDO_STEP")
                                               .arg(QString::fromStdString(step)));
        }
        if (command == WindowCommand::ToggleGuideVisibility) {
            enabled = enabled && preview_;
            action->setCheckable(true);
            action->setChecked(preview_ && preview_->helperLinesShowing());
        }
        action->setEnabled(enabled);
    }
}

void CompositionMainWindow::perform(WindowCommand command) {
    if (QAction* action = actionFor(command); action && performInTextEntry(*this, command, *action)) {
        validateMenuItems();
        return;
    }
    switch (command) {
    case WindowCommand::Open:
        if (actions_.open) actions_.open();
        break;
    case WindowCommand::Save:
        save(false);
        break;
    case WindowCommand::SaveAs:
        save(true);
        break;
    case WindowCommand::Close:
        close();
        break;
    case WindowCommand::ImportMedia:
        importMedia();
        break;
    case WindowCommand::ShowObjectsOverview:
        showObjectsOverview(nullptr);
        break;
    case WindowCommand::ShowChapterMarks:
        showChapterMarks();
        break;
    case WindowCommand::GoToTime:
        showGoToTime(bar_->segmentDisplay());
        break;
    case WindowCommand::ShowResizeCanvasSheet:
        showResizeCanvasSheet();
        break;
    case WindowCommand::ToggleGuideVisibility:
        if (preview_) preview_->setHelperLinesShowing(!preview_->helperLinesShowing());
        break;
    case WindowCommand::AddAudioAnnotation:
        addAudioAnnotation();
        break;
    case WindowCommand::ShowPicturesLibrary:
    case WindowCommand::ShowVideoLibrary:
    case WindowCommand::ShowVideoEffects:
    case WindowCommand::ShowAudioEffects:
    case WindowCommand::ShowAnimations:
        launchLibraryPopover(command);
        break;
    default:
        controller_.performCommand(command);
        break;
    }
    // Close may have ended the window's part; its items are then left alone.
    if (!detached_) validateMenuItems();
}

void CompositionMainWindow::save(bool choosePath, std::function<void(bool saved)> done) {
    std::string path = document_.fileURL().value_or(std::string());
    if (choosePath || path.empty()) {
        controller_.closeCurrentPopover();
        const std::filesystem::path start =
            savePanelFolder(document_.fileURL(), SavedKind::Document, currentUserFolders());
        FilePanel panel(this, FilePanel::Kind::Save, localized("MENU_SAVE_AS"),
                        QString::fromStdString(start.string()));
        panel.setNameFilter("Compositions (*.vistrelcomposition)");
        // The package the name stands for, asked about by the panel when it is there.
        panel.setNameCheck([](const std::string& chosen) -> Result<std::string> {
            return std::filesystem::path(chosen).extension() == ".vistrelcomposition"
                       ? chosen
                       : chosen + ".vistrelcomposition";
        });
        QString chosen;
        connect(&panel, &QFileDialog::fileSelected, this, [&chosen](const QString& file) { chosen = file; });
        if (panel.exec() != QDialog::Accepted || chosen.isEmpty()) {
            if (done) done(false);
            return;
        }
        path = chosen.toStdString();
        if (std::filesystem::path(path).extension() != ".vistrelcomposition") path += ".vistrelcomposition";
    }
    controller_.takeValuesFromInspectorForSave();
    saveCancelRequested_ = false;
    document_.saveToURL(path, PackageIcon::Write, [this, path, done = std::move(done)](Status saved) {
        // A save the user cancelled is no news to show: the composition stays as it was, unsaved.
        const bool cancelled = std::exchange(saveCancelRequested_, false);
        if (!saved && cancelled) {
            logMessage("Not saved " + path + ": " + saved.error());
        } else if (!saved) {
            showMessage("The composition could not be saved.", path + ": " + saved.error());
        }
        if (!saved) {
            if (done) done(false);
            return;
        }
        document_.setFileURL(path);
        updateTitle();
        // Said once the window takes input again: a close from here on meets no save.
        logMessage("Saved " + path + ".");
        if (done) done(true);
    });
}

void CompositionMainWindow::updateTitle() {
    // "[*]" is where the window shows its unsaved-changes mark.
    setWindowTitle(QString::fromStdString(documentDisplayName(document_)) + QStringLiteral("[*]"));
    setWindowModified(document_.isDocumentEdited());
}

void CompositionMainWindow::importMedia() {
    controller_.closeCurrentPopover();
    FilePanel panel(this, FilePanel::Kind::OpenFiles, localized("MENU_IMPORT_MEDIA"));
    if (panel.exec() == QDialog::Accepted) importMediaFiles(panel.selectedFiles());
}

void CompositionMainWindow::importMediaFiles(const QStringList& files) {
    std::vector<std::string> paths;
    std::string refused;
    for (const QString& file : files) {
        if (document_.canAddFileFromURL(file.toStdString()))
            paths.push_back(file.toStdString());
        else
            refused +=
                (refused.empty() ? "" : "\n") + std::filesystem::path(file.toStdString()).filename().string();
    }
    controller_.importMedia(paths);
    if (!refused.empty())
        showMessage("Some files were not added.",
                    refused + "\n\nOnly pictures, movies, sounds and Quartz compositions can be added to a "
                              "composition; recordings are opened from the recordings library.");
}

void CompositionMainWindow::addAudioAnnotation() {
    const VoiceOverSheetFactory& factory = voiceOverSheetFactory();
    if (!factory.show || voiceOverSheet_ || detached_) return;
    if (controller_.isPlaying()) controller_.stopPlay();
    if (factory.hasAudioInput && !factory.hasAudioInput()) {
        showMessage(localizedString("VOICE_OVER_NODEVICES_TITLE"),
                    localizedString("VOICE_OVER_NODEVICES_MSG"));
        return;
    }
    controller_.windowWillBeginSheet();
    voiceOverSheet_ =
        factory.show(*this, document_, controller_.currentTime(), [this] { audioRecordDone(); });
    if (!voiceOverSheet_) controller_.windowDidEndSheet();
    validateMenuItems();
}

void CompositionMainWindow::audioRecordDone() {
    controller_.windowDidEndSheet();
    // Let go once the event that closed the sheet has been handled.
    if (voiceOverSheet_) voiceOverSheet_->deleteLater();
    voiceOverSheet_ = nullptr;
    validateMenuItems();
}

void CompositionMainWindow::showWorkSheet(WorkProgressSheet& sheet) {
    controller_.windowWillBeginSheet();
    // The keys that quit (the application's menu gives every window its Ctrl+Q) or close reach
    // the window's items from the sheet too: both ask about the work.
    const QKeySequence quitKeys(Qt::CTRL | Qt::Key_Q);
    for (QAction* action : menuBar()->findChildren<QAction*>())
        if (action->shortcut() == quitKeys) sheet.addAction(action);
    if (QAction* close = actionFor(WindowCommand::Close)) sheet.addAction(close);
    const bool hadTheKeys = isActiveWindow();
    sheet.show();
    if (hadTheKeys) sheet.activateWindow();
}

void CompositionMainWindow::hideWorkSheet(QWidget* sheet) {
    controller_.windowDidEndSheet();
    if (!sheet) return;
    // The keys go back to the window with the sheet.
    const bool hadTheKeys = sheet->isActiveWindow();
    sheet->hide();
    sheet->deleteLater();
    if (hadTheKeys) activateWindow();
}

void CompositionMainWindow::beginProgressSheet(const std::string& titleKey) {
    if (progressSheetDepth_++ > 0) return;
    auto* sheet = new WorkProgressSheet(localized(titleKey), this);
    progressSheet_ = sheet;
    showWorkSheet(*sheet);
}

void CompositionMainWindow::endProgressSheet() {
    if (progressSheetDepth_ == 0) {
        logMessage("The progress sheet was ended more often than begun.");
        return;
    }
    if (--progressSheetDepth_ > 0) return;
    hideWorkSheet(progressSheet_);
    // What waited goes on once the work's own ending (the rest of its command) is over.
    QTimer::singleShot(0, this, [this] { workEnded(); });
}

void CompositionMainWindow::beginSaveWait(const SaveWait& wait) {
    const QString text =
        QString::fromStdString(wait.message) + QStringLiteral("\n\n") + localized("SAVE_WAITING_INFORMATIVE");
    if (saveWaitSheet_) {
        saveWaitSheet_->setLabelText(text);
        return;
    }
    auto* sheet = new WorkProgressSheet(text, this);
    sheet->setObjectName("saveWaitSheet");
    sheet->setWindowTitle(QString::fromStdString(documentDisplayName(document_)));
    sheet->offerCancel(localized("SAVE_WAITING_CANCEL"), [this] {
        saveCancelRequested_ = true;
        document_.cancelSave();
    });
    saveWaitSheet_ = sheet;
    showWorkSheet(*sheet);
}

void CompositionMainWindow::endSaveWait() {
    if (!saveWaitSheet_) return;
    hideWorkSheet(std::exchange(saveWaitSheet_, nullptr));
}

void CompositionMainWindow::beginHoldingInput() {
    if (inputHoldDepth_++ > 0) return;
    controller_.closeCurrentPopover();
    // A hold still handing on what it kept goes on holding, behind what it has.
    if (!inputHold_) inputHold_ = std::make_unique<HeldWindowInput>(*this, documentDisplayName(document_));
}

void CompositionMainWindow::endHoldingInput() {
    if (inputHoldDepth_ == 0) {
        logMessage("The window's input was let go of more often than held.");
        return;
    }
    if (--inputHoldDepth_ > 0) return;
    QTimer::singleShot(0, this, [this] { workEnded(); });
}

void CompositionMainWindow::workEnded() {
    // A step of the hand-on may turn an event loop (a panel a kept key opens) in which another work
    // ends: the hand-on under way goes on with what is kept once that step returns.
    if (isRunningWork() || handingOn_) return;
    // What the stopped work had to say (its command failed) has been said to the log.
    stoppingWork_ = false;
    // What was held goes on at once, in the order it came. The hold stays meanwhile, so what is
    // typed in a loop an event opens waits behind it. A key an item of the window answers to
    // acts through that item, everything else goes to the widget it was meant for, unless that is
    // gone or hidden by an earlier key (an inspector group replaced). What starts new work is the
    // last for now; the rest waits for that work's end.
    if (inputHold_) {
        const QPointer<CompositionMainWindow> alive(this);
        handingOn_ = true;
        while (!detached_) {
            std::optional<HeldWindowInput::Held> next = inputHold_->next();
            if (!next) break;
            QEvent& event = *next->event;
            QAction* item = nullptr;
            if (event.type() == QEvent::KeyPress) {
                const QKeySequence typed(static_cast<QKeyEvent&>(event).keyCombination());
                for (QAction* candidate : findChildren<QAction*>())
                    if (candidate->isEnabled() && candidate->shortcuts().contains(typed)) item = candidate;
            }
            auto* receiver = qobject_cast<QWidget*>(next->receiver.data());
            if (item)
                item->trigger();
            else if (receiver && receiver->isVisible())
                inputHold_->handOn(receiver, &event);
            if (!alive) return;
            if (isRunningWork()) {
                handingOn_ = false;
                return;
            }
        }
        handingOn_ = false;
        inputHold_.reset();
    }
    for (auto& then : std::exchange(afterWork_, {}))
        then();
}

WindowWork CompositionMainWindow::runningWork() const {
    if (progressSheetDepth_ > 0) return WindowWork::MediaCopy;
    return inputHoldDepth_ > 0 ? WindowWork::Save : WindowWork::None;
}

void CompositionMainWindow::stopRunningCopies() {
    if (progressSheetDepth_ == 0) return;
    logMessage("Stopping the media copy of " + documentDisplayName(document_) + ".");
    stoppingWork_ = true;
    document_.stopWorkBesideMainThread();
}

void CompositionMainWindow::afterWork(std::function<void()> then) {
    if (!then) return;
    if (!isRunningWork()) return then();
    afterWork_.push_back(std::move(then));
}

void CompositionMainWindow::startExport() {
    if (const CompositionExportStarter& starter = compositionExportServices().startExport)
        starter(this, document_);
}

// The export menu is made anew each time it opens, from the composition as it is then.
void CompositionMainWindow::fillExportMenu(QMenu* menu, ExportMenuKind kind) {
    menu->clear();
    const CompositionExportServices& services = compositionExportServices();
    const auto items = compositionExportMenu(*document_.objectsContainer(), kind, services.hasCaptions,
                                             bool(services.startUpload));
    auto addItem = [this](QMenu* into, const ExportMenuItem& item) {
        QAction* action =
            into->addAction(item.language ? QString::fromStdString(item.title) : localized(item.title));
        action->setEnabled(item.enabled);
        switch (item.action) {
        case ExportMenuAction::ExportToFile:
            connect(action, &QAction::triggered, this, [this] { controller_.startExport(); });
            break;
        case ExportMenuAction::UploadToVideoService:
            connect(action, &QAction::triggered, this, [this] {
                if (const CompositionExportStarter& upload = compositionExportServices().startUpload) {
                    controller_.takeValuesFromInspector();
                    upload(this, document_);
                }
            });
            break;
        case ExportMenuAction::ExportSubtitlesFile:
            connect(action, &QAction::triggered, this,
                    [this, language = item.language] { exportSubtitles(language); });
            break;
        default:
            break;
        }
    };
    for (const ExportMenuItem& item : items) {
        // A title-less item is a pull-down's own picture, which its button already shows.
        if (item.title.empty()) continue;
        if (item.submenu.empty()) {
            addItem(menu, item);
            continue;
        }
        QMenu* submenu = menu->addMenu(localized(item.title));
        for (const ExportMenuItem& sub : item.submenu)
            addItem(submenu, sub);
    }
}

void CompositionMainWindow::exportSubtitles(const std::shared_ptr<VistrelLanguage>& language) {
    const SubtitlesWriter& write = compositionExportServices().writeSubtitles;
    if (!language || !write) return;
    const std::filesystem::path start =
        savePanelFolder(document_.fileURL(), SavedKind::Document, currentUserFolders());
    auto* panel = new FilePanel(this, FilePanel::Kind::Save, localized("Sharing_ExportSubtitlesFile"),
                                QString::fromStdString(start.string()));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setNameFilter("*.srt");
    panel->setDefaultSuffix("srt");
    panel->setWindowModality(Qt::WindowModal);
    if (const auto& path = document_.fileURL())
        panel->selectFile(QString::fromStdString(
            proposedSubtitleFileName(std::filesystem::path(*path).stem().string(), *language)));
    connect(panel, &QFileDialog::fileSelected, this, [this, language, write](const QString& chosen) {
        if (Status written = write(*document_.objectsContainer(), *language, chosen.toStdString()); !written)
            showMessage("The subtitles could not be saved.", written.error());
    });
    panel->open();
}

void CompositionMainWindow::showMessage(const std::string& title, const std::string& text) {
    if (stoppingWork_) {
        logMessage(title + " " + text);
        return;
    }
    // No popover stays over a sheet.
    controller_.closeCurrentPopover();
    auto* box = new QMessageBox(QMessageBox::Warning, QString::fromStdString(title),
                                QString::fromStdString(title), QMessageBox::Ok, this);
    box->setInformativeText(QString::fromStdString(text));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

// --- Toolbar, popovers and sheets

void CompositionMainWindow::buildToolbar() {
    CompositionToolbar::Commands commands;
    commands.perform = [this](const std::string& action, QWidget* sender) {
        performToolbarAction(action, sender);
    };
    commands.zoom = [this](int tag) { setZoomTag(tag); };
    toolbar_ = new CompositionToolbar(controller_, std::move(commands), this);
    addToolBar(Qt::TopToolBarArea, toolbar_->toolbar());
    // Export and voice-over come with the subsystems the program registered before windows open.
    controller_.setExportAvailable(static_cast<bool>(compositionExportServices().startExport));
    controller_.setVoiceOverAvailable(static_cast<bool>(voiceOverSheetFactory().show));
    connect(toolbar_->exportMenu(), &QMenu::aboutToShow, this,
            [this] { fillExportMenu(toolbar_->exportMenu(), ExportMenuKind::Toolbar); });
    toolbar_->selectZoomTag(zoomFitTag);
}

void CompositionMainWindow::performToolbarAction(const std::string& action, QWidget* sender) {
    PopoverManager& popovers = controller_.popovers();
    if (action == "showSnippets") {
        popovers.launch(PopoverLauncher::Snippets, sender);
    } else if (action == "showVideoLibrary") {
        popovers.launch(PopoverLauncher::VideoLibrary, sender);
    } else if (action == "showPicturesLibrary") {
        popovers.launch(PopoverLauncher::PicturesLibrary, sender);
    } else if (action == "showVideoEffects") {
        popovers.launch(PopoverLauncher::VideoEffects, sender);
    } else if (action == "showAudioEffects") {
        popovers.launch(PopoverLauncher::AudioEffects, sender);
    } else if (action == "showAnimations") {
        popovers.launch(PopoverLauncher::Animations, sender);
    } else if (action == "addText") {
        controller_.performCommand(WindowCommand::AddText);
    } else if (action == "addGeneratedSpeech") {
        controller_.performCommand(WindowCommand::AddGeneratedSpeech);
    } else if (action == "addAudioAnnotation") {
        addAudioAnnotation();
    }
    validateMenuItems();
}

void CompositionMainWindow::revalidateToolbarItems() {
    validateMenuItems();
}

void CompositionMainWindow::showLanguageChooser(const std::vector<std::int32_t>& languageCodes,
                                                std::int32_t selected) {
    if (toolbar_) toolbar_->showLanguageChooser(languageCodes, selected);
}

void CompositionMainWindow::hideLanguageChooser() {
    if (toolbar_) toolbar_->hideLanguageChooser();
}

void CompositionMainWindow::setZoomTag(int tag) {
    if (preview_) preview_->setZoomFactor(zoomFactorForTag(tag));
    if (toolbar_) toolbar_->selectZoomTag(tag);
}

void CompositionMainWindow::showObjectsOverview(QWidget* sender) {
    if (!controller_.popovers().showPopover(popovers::objectsOverview, sender, PopoverEdge::MinY)) return;
    if (auto* overview =
            dynamic_cast<ObjectsOverviewViewController*>(controller_.popovers().currentController()))
        overview->makeSearchFieldFirstResponder();
}

void CompositionMainWindow::showChapterMarks() {
    controller_.popovers().showPopover(popovers::chapterMarks, bar_->showChaptermarksButton(),
                                       PopoverEdge::MinY);
}

void CompositionMainWindow::launchLibraryPopover(WindowCommand command) {
    static const std::map<WindowCommand, std::pair<PopoverLauncher, const char*>> launchers = {
        {WindowCommand::ShowPicturesLibrary, {PopoverLauncher::PicturesLibrary, toolbar::picturesLibrary}},
        {WindowCommand::ShowVideoLibrary, {PopoverLauncher::VideoLibrary, toolbar::videoLibrary}},
        {WindowCommand::ShowVideoEffects, {PopoverLauncher::VideoEffects, toolbar::videoEffects}},
        {WindowCommand::ShowAudioEffects, {PopoverLauncher::AudioEffects, toolbar::audioEffects}},
        {WindowCommand::ShowAnimations, {PopoverLauncher::Animations, toolbar::animations}},
    };
    const auto found = launchers.find(command);
    if (found == launchers.end()) return;
    const auto [launcher, item] = found->second;
    // Anchored at the toolbar item as a click on it would be (the window's top without it).
    controller_.popovers().launch(launcher, toolbar_ ? toolbar_->viewForItem(item) : nullptr);
}

void CompositionMainWindow::showGoToTime(QWidget* sender) {
    controller_.popovers().showPopover(popovers::goToTime, sender, PopoverEdge::MinY);
}

CanvasResizeSheetController* CompositionMainWindow::showResizeCanvasSheet() {
    return CanvasResizeSheetController::showSheet(document_, this, &controller_);
}

// --- Keys

bool CompositionMainWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
    if (detached_) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this) return false;
    // A key travels up from the focused widget; it is offered once, where it starts.
    QWidget* focus = QApplication::focusWidget();
    if (widget != (focus && focus->window() == this ? focus : static_cast<QWidget*>(this))) return false;
    auto& key = static_cast<QKeyEvent&>(*event);
    if (type == QEvent::KeyRelease) {
        // The release of a space the window took is not a button's click either.
        if (key.key() == Qt::Key_Space && spaceHandled_) {
            if (!key.isAutoRepeat()) spaceHandled_ = false;
            return true;
        }
        return false;
    }
    if ((key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) && isSingleLineField(focus)) {
        // The field takes its Return (the edit is committed); the keys then go back to the view
        // that had them before the field.
        QTimer::singleShot(0, this, [this] { handKeysBackFromField(); });
        return false;
    }
    return offerKey(key);
}

bool CompositionMainWindow::isSingleLineField(const QWidget* widget) {
    return widget &&
           (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget));
}

void CompositionMainWindow::keysMoved(QWidget* from, QWidget* to) {
    if (!to || to->window() != this || !isSingleLineField(to)) return;
    // A field inside a spin box hands the keys on to its box: that is still the same field.
    if (from && from->window() == this && !isSingleLineField(from)) keysBeforeField_ = from;
}

void CompositionMainWindow::handKeysBackFromField() {
    if (!isSingleLineField(QApplication::focusWidget())) return;
    QWidget* back = keysBeforeField_ ? keysBeforeField_.data() : (timeline_ ? timeline_->widget() : nullptr);
    if (back && back->isVisible() && back->isEnabled()) back->setFocus(Qt::OtherFocusReason);
}

bool CompositionMainWindow::offerKey(QKeyEvent& key) {
    std::uint16_t code = 0;
    switch (key.key()) {
    case Qt::Key_Space:
        code = static_cast<std::uint16_t>(WindowKeyCode::Space);
        break;
    case Qt::Key_Left:
        code = static_cast<std::uint16_t>(WindowKeyCode::Left);
        break;
    case Qt::Key_Right:
        code = static_cast<std::uint16_t>(WindowKeyCode::Right);
        break;
    case Qt::Key_Up:
        code = static_cast<std::uint16_t>(WindowKeyCode::Up);
        break;
    case Qt::Key_Down:
        code = static_cast<std::uint16_t>(WindowKeyCode::Down);
        break;
    default:
        return false;
    }
    QWidget* focus = QApplication::focusWidget();
    if (isTextField(focus)) return false;
    // The menu bar opened by its keys has them: Left and Right go to the next menu.
    if (qobject_cast<QMenuBar*>(focus) || qobject_cast<QMenu*>(focus)) return false;
    const bool arrow = code != static_cast<std::uint16_t>(WindowKeyCode::Space);
    // The focused canvas nudges the selection with the arrows.
    if (arrow && preview_ && preview_->widget() && focus &&
        (focus == preview_->widget() || preview_->widget()->isAncestorOf(focus)))
        return false;
    // The focused timeline nudges the selected clips with a plain Left or Right; with nothing
    // selected, or with a modifier, the arrows step the time as everywhere else.
    const bool horizontal = code == static_cast<std::uint16_t>(WindowKeyCode::Left) ||
                            code == static_cast<std::uint16_t>(WindowKeyCode::Right);
    if (horizontal && !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
        timeline_ && timeline_->widget() && focus &&
        (focus == timeline_->widget() || timeline_->widget()->isAncestorOf(focus)) &&
        !controller_.editingState().selectedObjects().empty())
        return false;
    if (code == static_cast<std::uint16_t>(WindowKeyCode::Space) && key.isAutoRepeat()) {
        spaceHandled_ = true;
        return true; // held space toggles once
    }
    const Qt::KeyboardModifiers modifiers = key.modifiers();
    const bool handled =
        controller_.handleKeyEquivalent(code, WindowKeyModifiers{modifiers.testFlag(Qt::ControlModifier),
                                                                 modifiers.testFlag(Qt::AltModifier)});
    if (handled && code == static_cast<std::uint16_t>(WindowKeyCode::Space)) spaceHandled_ = true;
    return handled;
}

// --- Hover menus

namespace {

struct HoverMenuArea {
    VTLMenu* menu;
    QPointer<View> view;
};

} // namespace

bool CompositionMainWindow::showMenu(VTLMenu& menu, Point point, View* ofView, View* inParentView,
                                     bool hideIfMouseOutside) {
    if (controller_.isPlaying()) return false;
    currentlyVisibleMenus_.insert(&menu);
    menu.animatedShowRelativeToPoint(point, ofView, inParentView);
    if (hideIfMouseOutside && inParentView && menu.menuView()) {
        const Rect shown = inParentView->convertRectFromView(menu.menuView()->bounds(), menu.menuView());
        const Rect grown{Point{shown.origin.x - 20, shown.origin.y - 20},
                         Size{shown.size.width + 40, shown.size.height + 40}};
        auto area =
            std::make_shared<TrackingArea>(grown, TrackingMouseEnteredAndExited | TrackingActiveAlways, this,
                                           HoverMenuArea{&menu, inParentView});
        inParentView->addTrackingArea(area);
        menu.setTrackingAreaView(inParentView);
        menu.setMenuViewTrackingArea(area);
    }
    return true;
}

void CompositionMainWindow::mouseExited(const MouseEvent& event) {
    const auto* info =
        event.trackingArea ? std::any_cast<HoverMenuArea>(&event.trackingArea->userInfo()) : nullptr;
    if (info && currentlyVisibleMenus_.count(info->menu)) hideMenu(*info->menu);
}

void CompositionMainWindow::hideMenu(VTLMenu& menu) {
    if (!currentlyVisibleMenus_.erase(&menu)) return;
    menu.closeMenu();
}

void CompositionMainWindow::hideAllMenus() {
    const std::set<VTLMenu*> menus = std::exchange(currentlyVisibleMenus_, {});
    for (VTLMenu* menu : menus)
        menu->closeMenu();
}

void CompositionMainWindow::stopInspectorObserving() {
    if (inspector_) inspector_->stopObserving();
}

void CompositionMainWindow::resumeInspectorObserving() {
    if (inspector_) inspector_->resumeObserving();
}

void CompositionMainWindow::takeValuesFromInspector() {
    if (inspector_) inspector_->takeValuesFromInspector();
}

void CompositionMainWindow::takeValuesFromInspectorForSave() {
    if (inspector_) inspector_->takeValuesFromInspectorForSave();
}

// --- Views of the controller

void CompositionMainWindow::setTransportMaxTime(double seconds) {
    bar_->setMaxTime(seconds);
}

void CompositionMainWindow::setPlaybackFPS(double framesPerSecond) {
    bar_->setPlaybackFPS(framesPerSecond);
}

void CompositionMainWindow::showCopyMediaProgress() {
    bar_->showCopyMediaProgress();
}

void CompositionMainWindow::hideCopyMediaProgress() {
    bar_->hideCopyMediaProgress();
}

void CompositionMainWindow::prepareToShowAudioExtractionProgress() {
    bar_->prepareToShowAudioExtractionProgress();
}

void CompositionMainWindow::showAudioExtractionProgress(double fraction) {
    bar_->showAudioExtractionProgress(fraction);
}

void CompositionMainWindow::updateSequencerView() {
    if (timeline_) timeline_->updateSequencerView();
}

void CompositionMainWindow::setSequencerPixelsPerSecond(double pixelsPerSecond) {
    if (timeline_) timeline_->applyArchivedPixelsPerSecond(pixelsPerSecond);
}

void CompositionMainWindow::animatedScrollToObjects(const ObjectList& objects) {
    if (timeline_) timeline_->animatedScrollToObjects(objects);
}

void CompositionMainWindow::showEffectCantBeAddedToState(const std::string& effectName,
                                                         const std::shared_ptr<CompositionBaseObject>& object,
                                                         const std::shared_ptr<CompositionBaseState>& state) {
    if (timeline_) timeline_->showEffectCantBeAddedToState(effectName, object, state);
}

void CompositionMainWindow::showEditorForChapterMark(const std::shared_ptr<CompositionChapterMark>& mark) {
    if (timeline_) timeline_->showEditorForChapterMark(mark);
}

void CompositionMainWindow::updatePreviewView() {
    if (preview_) preview_->updatePreviewView();
}

void CompositionMainWindow::setGuides(const std::vector<double>& horizontal,
                                      const std::vector<double>& vertical) {
    if (!preview_) return;
    preview_->setHorizontalGuides(horizontal);
    preview_->setVerticalGuides(vertical);
}

void CompositionMainWindow::contentViewDidAddToSuperView() {
    if (preview_) preview_->contentViewDidAddToSuperView();
}

DocumentAlertAnswer CompositionMainWindow::runAlert(const DocumentAlert& alert) {
    // A work the user stopped fails, as it must: that is no news to show (a question still is).
    if (stoppingWork_ && alert.buttonKeys.size() <= 1) {
        logMessage(localizedString(alert.messageKey) + " " + localizedString(alert.informativeKey) +
                   (alert.details.empty() ? "" : " " + alert.details));
        return {};
    }
    controller_.closeCurrentPopover();
    // A choice is a question; an alert with one button tells of something that went wrong.
    const QMessageBox::Icon icon = alert.buttonKeys.size() > 1 ? QMessageBox::Question : QMessageBox::Warning;
    QMessageBox box(icon, windowTitle(), localized(alert.messageKey), QMessageBox::NoButton, this);
    QString informative = localized(alert.informativeKey);
    if (!alert.details.empty()) informative += "\n\n" + QString::fromStdString(alert.details);
    box.setInformativeText(informative);
    std::vector<QPushButton*> buttons;
    for (std::size_t i = 0; i < alert.buttonKeys.size(); ++i)
        buttons.push_back(box.addButton(localized(alert.buttonKeys[i]),
                                        i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    if (!buttons.empty()) box.setDefaultButton(buttons.front());
    box.exec();
    DocumentAlertAnswer answer;
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i]) answer.buttonIndex = i;
    return answer;
}

void CompositionMainWindow::beep() {
    QApplication::beep();
}

Rect CompositionMainWindow::windowFrame() const {
    const QRect frame = geometry();
    return Rect{Point{double(frame.x()), double(frame.y())},
                Size{double(frame.width()), double(frame.height())}};
}

Size CompositionMainWindow::screenSize() const {
    const QScreen* shown = screen();
    if (!shown) return Size{0, 0};
    return Size{double(shown->size().width()), double(shown->size().height())};
}

void CompositionMainWindow::setWindowFrame(const Rect& frame) {
    if (frame.size.width < 1 || frame.size.height < 1) return;
    setGeometry(
        QRect(int(frame.origin.x), int(frame.origin.y), int(frame.size.width), int(frame.size.height)));
}

void CompositionMainWindow::resizeWindowToGoodInitialSize() {
    if (!preview_) return;
    const Point offset = preview_->canvasOffsetInDisplayCoordinates();
    if ((offset.x < 10 && offset.y < 10) || (offset.x > 20 && offset.y > 20)) return;
    const QSize minimum = minimumSizeHint();
    const int width = std::max(int(this->width() - 2 * offset.x), minimum.width());
    const int height = std::max(int(this->height() - 2 * offset.y), minimum.height());
    setGeometry(QRect(int(x() + offset.x), int(y() + offset.y), width, height));
}

// --- Closing

void CompositionMainWindow::closeAskingToSave(std::function<void(bool closed)> closed) {
    if (closed) closeWaiters_.push_back(std::move(closed));
    close();
}

void CompositionMainWindow::closeDiscardingChanges() {
    closeAllowed_ = true;
    close();
}

void CompositionMainWindow::closeEvent(QCloseEvent* event) {
    const bool working = isRunningWork();
    // Edits still gathering in a coalescing step, or words still being typed into the inspector,
    // count as unsaved too (a save under way has them already).
    if (!closeAllowed_ && !detached_ && !working) {
        takeValuesFromInspector();
        document_.undoManager()->endCustomUndoIfNecessary();
    }
    if (!closeAllowed_ && !detached_ &&
        (askingToClose_ || working || document_.isDocumentEdited() || document_.isCurrentlyInExport())) {
        // The window stays until the user has answered; the answer closes it again.
        event->ignore();
        if (askingToClose_) {
            // Once the question is answered, the close waits for the save or work its answer began.
            logMessage("The close of " + documentDisplayName(document_) +
                       (question_ ? " waits for the answer to its question."
                                  : " waits for the one already under way."));
            bringQuestionForward();
        } else {
            askToSaveBeforeClosing();
        }
        return;
    }
    // Playback and the panes stop before the document goes: no tick reaches a window being closed.
    detachPanes();
    event->accept();
    if (actions_.closed) actions_.closed(*this);
    for (auto& waiter : std::exchange(closeWaiters_, {}))
        waiter(true);
}

namespace {

// A button that is neither the default nor the escape button is reached by its mnemonic.
QString withMnemonic(const std::string& title) {
    QString text = QString::fromStdString(title);
    if (!text.contains(QLatin1Char('&'))) text.prepend(QLatin1Char('&'));
    return text;
}

} // namespace

void CompositionMainWindow::askToSaveBeforeClosing() {
    askingToClose_ = true;
    CloseAsking asking;
    asking.ask = [this](const SaveChangesQuestion& question,
                        std::function<void(SaveChangesAnswer)> answered) {
        // Save, Don't Save (destructive, by its mnemonic), Cancel (the escape button).
        askQuestion("saveChangesQuestion", question.message, question.informative,
                    {{QString::fromStdString(question.buttons[0]), QMessageBox::AcceptRole},
                     {withMnemonic(question.buttons[1]), QMessageBox::DestructiveRole},
                     {QString::fromStdString(question.buttons[2]), QMessageBox::RejectRole}},
                    0, 2, [answered = std::move(answered)](std::optional<std::size_t> button) {
                        answered(button == std::size_t{0}   ? SaveChangesAnswer::Save
                                 : button == std::size_t{1} ? SaveChangesAnswer::DontSave
                                                            : SaveChangesAnswer::Cancel);
                    });
    };
    asking.askToStopExport = [this](const StopExportQuestion& question, std::function<void(bool)> answered) {
        // Keep Exporting is the default and the escape button: stopping is asked for by name.
        askQuestion("stopExportQuestion", question.message, question.informative,
                    {{withMnemonic(question.buttons[0]), QMessageBox::DestructiveRole},
                     {QString::fromStdString(question.buttons[1]), QMessageBox::RejectRole}},
                    1, 1, [answered = std::move(answered)](std::optional<std::size_t> button) {
                        answered(button == std::size_t{0});
                    });
    };
    asking.runningWork = [this] { return runningWork(); };
    asking.askAboutRunningWork = [this](const RunningWorkQuestion& question,
                                        std::function<void(bool)> answered) {
        // Keeping the window is the escape button; stopping a copy is asked for by name.
        askQuestion("runningWorkQuestion", question.message, question.informative,
                    {{withMnemonic(question.buttons[0]),
                      question.closeIsDefault ? QMessageBox::AcceptRole : QMessageBox::DestructiveRole},
                     {QString::fromStdString(question.buttons[1]), QMessageBox::RejectRole}},
                    question.closeIsDefault ? 0 : 1, 1,
                    [this, answered = std::move(answered)](std::optional<std::size_t> button) {
                        // Gone unanswered with the sheet it sat on: the work has ended, and the
                        // close goes on to what is left to ask.
                        answered(button ? *button == 0 : !isRunningWork());
                    });
    };
    asking.endRunningWork = [this](WindowWork work, std::function<void()> ended) {
        if (work == WindowWork::MediaCopy) stopRunningCopies();
        // What was typed into the inspector before counts as unsaved when the questions go on.
        afterWork([this, ended = std::move(ended)] {
            if (!detached_) takeValuesFromInspector();
            ended();
        });
    };
    asking.save = [this](std::function<void(bool)> done) { save(false, std::move(done)); };
    askToCloseDocument(document_, asking, [this](bool mayClose) { closeDecided(mayClose); });
}

void CompositionMainWindow::askQuestion(
    const char* name, const std::string& message, const std::string& informative,
    const std::vector<std::pair<QString, QMessageBox::ButtonRole>>& buttons, std::size_t defaultButton,
    std::size_t escapeButton, std::function<void(std::optional<std::size_t> button)> answered) {
    controller_.closeCurrentPopover();
    // Asked from elsewhere (a quit from another window), the window may be behind or minimized. A
    // close asked while the user works in another program waits for the user with the window.
    if (applicationMayTakeKeys())
        bringWindowForward(*this);
    else
        askForAttention(this);
    // Beside a sheet already over the window (an export's progress) a question would not get the
    // keys: it goes over that sheet instead.
    QWidget* over = this;
    for (QDialog* sheet : findChildren<QDialog*>(Qt::FindDirectChildrenOnly))
        if (sheet->isVisible() && sheet->windowModality() != Qt::NonModal) over = sheet;
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), QString::fromStdString(message),
                                QMessageBox::NoButton, over);
    box->setInformativeText(QString::fromStdString(informative));
    std::vector<QPushButton*> added;
    for (const auto& [text, role] : buttons)
        added.push_back(box->addButton(text, role));
    box->setDefaultButton(added.at(defaultButton));
    box->setEscapeButton(added.at(escapeButton));
    box->setObjectName(name);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // Answered once: by a button, or with none when the sheet it sits on goes first.
    auto pending = std::make_shared<std::function<void(std::optional<std::size_t>)>>(std::move(answered));
    const auto answer = [this, pending](std::optional<std::size_t> button) {
        if (!*pending) return;
        // Answered once the box is gone, so a Save As panel does not sit on top of it.
        QTimer::singleShot(0, this,
                           [respond = std::exchange(*pending, nullptr), button] { respond(button); });
    };
    connect(box, &QMessageBox::finished, this, [this, box, added, answer](int) {
        // Answered: nothing shows it again while it waits to be deleted.
        if (question_ == box) question_ = nullptr;
        const QAbstractButton* clicked = box->clickedButton();
        std::optional<std::size_t> button;
        for (std::size_t i = 0; i < added.size(); ++i)
            if (clicked == added[i]) button = i;
        answer(button);
    });
    connect(box, &QObject::destroyed, this, [answer] { answer(std::nullopt); });
    question_ = box;
    box->open();
}

void CompositionMainWindow::bringQuestionForward() {
    bringWindowForward(*this);
    if (!question_) return;
    // Asked before the question is mapped again, the activation waits for it.
    question_->show();
    question_->raise();
    question_->activateWindow();
}

void CompositionMainWindow::showQuestionWithWindow() {
    // Whatever withdrew it left the window waiting on a question nobody could see or answer.
    if (question_ && question_->isHidden() && isVisible() && !isMinimized()) question_->show();
}

void CompositionMainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    showQuestionWithWindow();
}

void CompositionMainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) showQuestionWithWindow();
}

void CompositionMainWindow::closeDecided(bool mayClose) {
    askingToClose_ = false;
    if (mayClose) {
        closeAllowed_ = true;
        close();
        return;
    }
    for (auto& waiter : std::exchange(closeWaiters_, {}))
        waiter(false);
}

} // namespace vtl
