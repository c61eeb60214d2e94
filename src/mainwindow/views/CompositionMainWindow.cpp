#include "mainwindow/views/CompositionMainWindow.h"

#include "document/CompositionDocument.h"
#include "drawing/views/VTLMenu.h"
#include "mainwindow/CompositionWindowMenus.h"
#include "mainwindow/DocumentCloseQuestion.h"
#include "mainwindow/views/CompositionControllerBar.h"
#include "mainwindow/views/InspectorPaneRegistry.h"
#include "mainwindow/views/PreviewPane.h"
#include "mainwindow/views/PreviewPaneRegistry.h"
#include "mainwindow/views/ScreenSaverPowerAssertion.h"
#include "mainwindow/views/TimelinePane.h"
#include "mainwindow/views/TimelinePaneRegistry.h"
#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UndoManager.h"
#include "platform/ui/View.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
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

bool isTextField(const QWidget* widget) {
    if (!widget) return false;
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
        qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
        return true;
    const auto* combo = qobject_cast<const QComboBox*>(widget);
    return combo && combo->isEditable();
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

    auto* vertical = new QSplitter(Qt::Vertical, this);
    auto* horizontal = new QSplitter(Qt::Horizontal, vertical);
    auto* previewSide = new QWidget(horizontal);
    auto* previewLayout = new QVBoxLayout(previewSide);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->setSpacing(0);
    viewForPreview_ = placeholderPane(previewSide, QColor(128, 128, 128), "viewForPreview");
    viewForPreview_->setMinimumSize(320, 200);
    auto* previewPaneLayout = new QVBoxLayout(viewForPreview_);
    previewPaneLayout->setContentsMargins(0, 0, 0, 0);
    bar_ = new CompositionControllerBar(controller_, previewSide);
    previewLayout->addWidget(viewForPreview_, 1);
    previewLayout->addWidget(bar_);
    viewForInspector_ = placeholderPane(horizontal, Qt::white, "viewForInspector");
    viewForInspector_->setMinimumWidth(240);
    horizontal->addWidget(previewSide);
    horizontal->addWidget(viewForInspector_);
    horizontal->setStretchFactor(0, 1);
    viewForSequencer_ = placeholderPane(vertical, QColor(236, 236, 236), "viewForSequencer");
    viewForSequencer_->setMinimumHeight(160);
    vertical->addWidget(horizontal);
    vertical->addWidget(viewForSequencer_);
    vertical->setStretchFactor(0, 1);
    setCentralWidget(vertical);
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

    controller_.setDocument(&document_);
    if (preview_) {
        preview_->setDocument(&document_);
        preview_->installObservers();
    }
    if (timeline_) timeline_->setDocument(&document_);
    if (inspector_) inspector_->setDocument(&document_);
    bar_->setDocument();
    bar_->setMaxTime(controller_.maxTime());
    validateMenuItems();
    // Undo and Redo follow every step the document's undo manager takes.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    for (const char* name : {UndoManager::didCloseUndoGroupNotification,
                             UndoManager::didUndoChangeNotification, UndoManager::didRedoChangeNotification})
        undoObservers_.emplace_back(center,
                                    center.addObserver(name, document_.undoManager(),
                                                       [this](const Notification&) { validateMenuItems(); }));
    undoObservers_.emplace_back(center, center.addObserver(kDocumentEditedChangedNotification, &document_,
                                                           [this](const Notification&) { updateTitle(); }));
    // Hover menus close when the time is moved by hand, playback starts, or an undo or redo comes.
    auto hide = [this](const Notification&) { hideAllMenus(); };
    for (const char* name :
         {kManuallyChangedTimeNotification, "didStartPlay", UndoManager::willUndoChangeNotification,
          UndoManager::willRedoChangeNotification})
        undoObservers_.emplace_back(center, center.addObserver(name, nullptr, hide));
    // A step is registered just after its group opens: look once it is in.
    undoObservers_.emplace_back(
        center, center.addObserver(UndoManager::didOpenUndoGroupNotification, document_.undoManager(),
                                   [this](const Notification&) {
                                       QTimer::singleShot(0, this, [this] { validateMenuItems(); });
                                   }));
    // A screen of another scale factor needs the canvas zoom done again.
    winId();
    if (QWindow* handle = windowHandle())
        connect(handle, &QWindow::screenChanged, this, [this] {
            if (preview_) preview_->redoZoomAfterBackingScalingChanged();
        });
    // Keys reach the focused widget first; the window sees them on their way there.
    qApp->installEventFilter(this);
}

CompositionMainWindow::~CompositionMainWindow() {
    qApp->removeEventFilter(this);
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
    hideAllMenus();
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
    for (const WindowMenu& menu : compositionWindowMenus()) {
        QMenu* qmenu = menuBar()->addMenu(localized(menu.titleKey));
        connect(qmenu, &QMenu::aboutToShow, this, [this] { validateMenuItems(); });
        for (const WindowMenuItem& item : menu.items) {
            QAction* action = qmenu->addAction(localized(item.titleKey));
            if (!item.shortcut.empty())
                action->setShortcut(QKeySequence(QString::fromStdString(item.shortcut)));
            action->setShortcutContext(Qt::WindowShortcut);
            const WindowCommand command = item.command;
            connect(action, &QAction::triggered, this, [this, command] { perform(command); });
            actionsByCommand_[command] = action;
        }
    }
}

QAction* CompositionMainWindow::actionFor(WindowCommand command) const {
    auto found = actionsByCommand_.find(command);
    return found == actionsByCommand_.end() ? nullptr : found->second;
}

void CompositionMainWindow::validateMenuItems() {
    for (const auto& [command, action] : actionsByCommand_) {
        bool enabled = controller_.validateCommand(command);
        if (command == WindowCommand::Open) enabled = static_cast<bool>(actions_.open);
        action->setEnabled(enabled);
    }
}

void CompositionMainWindow::perform(WindowCommand command) {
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
    default:
        controller_.performCommand(command);
        break;
    }
    validateMenuItems();
}

bool CompositionMainWindow::save(bool choosePath) {
    std::string path = document_.fileURL().value_or(std::string());
    if (choosePath || path.empty()) {
        const QString chosen = QFileDialog::getSaveFileName(this, localized("MENU_SAVE_AS"), QString(),
                                                            "Compositions (*.vistrelcomposition)");
        if (chosen.isEmpty()) return false;
        path = chosen.toStdString();
        if (std::filesystem::path(path).extension() != ".vistrelcomposition") path += ".vistrelcomposition";
    }
    controller_.takeValuesFromInspector();
    if (Status saved = document_.writeSafelyToURL(path); !saved) {
        showMessage("The composition could not be saved.", path + ": " + saved.error());
        return false;
    }
    document_.setFileURL(path);
    updateTitle();
    return true;
}

void CompositionMainWindow::updateTitle() {
    // "[*]" is where the window shows its unsaved-changes mark.
    setWindowTitle(QString::fromStdString(documentDisplayName(document_)) + QStringLiteral("[*]"));
    setWindowModified(document_.isDocumentEdited());
}

void CompositionMainWindow::importMedia() {
    const QStringList files = QFileDialog::getOpenFileNames(this, localized("MENU_IMPORT_MEDIA"));
    std::vector<std::string> paths;
    for (const QString& file : files)
        if (document_.canAddFileFromURL(file.toStdString())) paths.push_back(file.toStdString());
    controller_.importMedia(paths);
}

void CompositionMainWindow::showMessage(const std::string& title, const std::string& text) {
    auto* box = new QMessageBox(QMessageBox::Warning, QString::fromStdString(title),
                                QString::fromStdString(title), QMessageBox::Ok, this);
    box->setInformativeText(QString::fromStdString(text));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

// --- Keys

bool CompositionMainWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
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
    return offerKey(key);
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
    const bool arrow = code != static_cast<std::uint16_t>(WindowKeyCode::Space);
    // The focused canvas nudges the selection with the arrows.
    if (arrow && preview_ && preview_->widget() && focus &&
        (focus == preview_->widget() || preview_->widget()->isAncestorOf(focus)))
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
    QMessageBox box(QMessageBox::Question, windowTitle(), localized(alert.messageKey), QMessageBox::NoButton,
                    this);
    box.setInformativeText(localized(alert.informativeKey));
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
    // Edits still gathering in a coalescing step count as unsaved too.
    if (!closeAllowed_ && !detached_) document_.undoManager()->endCustomUndoIfNecessary();
    if (!closeAllowed_ && !detached_ && (askingToClose_ || document_.isDocumentEdited())) {
        // The window stays until the user has answered; the answer closes it again.
        event->ignore();
        if (!askingToClose_) askToSaveBeforeClosing();
        return;
    }
    // Playback and the panes stop before the document goes: no tick reaches a window being closed.
    detachPanes();
    event->accept();
    if (actions_.closed) actions_.closed(*this);
    for (auto& waiter : std::exchange(closeWaiters_, {}))
        waiter(true);
}

void CompositionMainWindow::askToSaveBeforeClosing() {
    askingToClose_ = true;
    CloseAsking asking;
    asking.ask = [this](const SaveChangesQuestion& question,
                        std::function<void(SaveChangesAnswer)> answered) {
        auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(),
                                    QString::fromStdString(question.message), QMessageBox::NoButton, this);
        box->setInformativeText(QString::fromStdString(question.informative));
        QPushButton* saveButton =
            box->addButton(QString::fromStdString(question.buttons[0]), QMessageBox::AcceptRole);
        QPushButton* dontSaveButton =
            box->addButton(QString::fromStdString(question.buttons[1]), QMessageBox::DestructiveRole);
        QPushButton* cancelButton =
            box->addButton(QString::fromStdString(question.buttons[2]), QMessageBox::RejectRole);
        box->setDefaultButton(saveButton);
        box->setEscapeButton(cancelButton);
        box->setObjectName("saveChangesQuestion");
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        connect(box, &QMessageBox::finished, this,
                [this, box, saveButton, dontSaveButton, answered = std::move(answered)](int) {
                    const QAbstractButton* clicked = box->clickedButton();
                    const SaveChangesAnswer answer = clicked == saveButton       ? SaveChangesAnswer::Save
                                                     : clicked == dontSaveButton ? SaveChangesAnswer::DontSave
                                                                                 : SaveChangesAnswer::Cancel;
                    // Answered once the box is gone, so a Save As panel does not sit on top of it.
                    QTimer::singleShot(0, this, [answered, answer] { answered(answer); });
                });
        box->open();
    };
    asking.save = [this] { return save(false); };
    askToCloseDocument(document_, asking, [this](bool mayClose) { closeDecided(mayClose); });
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
