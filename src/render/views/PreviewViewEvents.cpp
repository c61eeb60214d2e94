// The input side of the canvas view: Qt's pointer, key, wheel, gesture, menu and drag events turned
// into calls on the canvas edit controller, the in-place text field, and drops.

#include "document/CompositionDocument.h"
#include "editing/EditingState.h"
#include "mainwindow/PreviewPaneHost.h"
#include "model/CompositionModelNotifications.h"
#include "model/CompositionUndoManager.h"
#include "objects/CompositionRectangularObject.h"
#include "objects/CompositionTextObject.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/PlainTextEntry.h"
#include "render/FilterCatalog.h"
#include "render/views/PreviewView.h"
#include "render/views/PreviewViewContainerView.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPlainTextEdit>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <cmath>
#include <filesystem>

namespace vtl {

namespace {

// Qt by default reports the macOS Command key as ControlModifier and the Ctrl key elsewhere as the
// same flag, so one test fills command on each platform.
CanvasModifiers modifiersOfEvent(Qt::KeyboardModifiers modifiers) {
    CanvasModifiers result;
    result.shift = modifiers.testFlag(Qt::ShiftModifier);
    result.option = modifiers.testFlag(Qt::AltModifier);
    result.command = modifiers.testFlag(Qt::ControlModifier);
    return result;
}

// Scroll units of a wheel event: a notch is 10, a touchpad pixel 1.
QPointF wheelScrollUnits(const QWheelEvent& event) {
    // A pixel delta wins where the device gives one. Otherwise the angle is used, which Qt counts
    // as 120 for one notch of an ordinary wheel: 120 becomes 10 units, and a half notch of 60 from
    // a finer wheel becomes 5.
    if (!event.pixelDelta().isNull()) return QPointF(event.pixelDelta());
    return QPointF(event.angleDelta()) / 120.0 * 10.0;
}

// Both the refusal test in dragMoveEvent and the application in dropEvent build their value here,
// so what was tested during the drag is what gets applied at the drop.
EffectApplication droppedEffect(bool animationGroup, const PlistDictionary& dictionary) {
    return EffectApplication{animationGroup ? EffectApplication::Kind::AnimationGroup
                                            : EffectApplication::Kind::Effect,
                             dictionary, std::nullopt};
}

// Existing regular files only.
bool isDroppableFile(const std::string& path) {
    // The error_code overload reports a failed lookup as false instead of throwing out of a drag
    // event. Symbolic links are followed, so a link to a file passes and a folder does not.
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

} // namespace

// --- Pointer

void PreviewView::mousePressEvent(QMouseEvent* event) {
    // A click on the canvas while playing stops playback first.
    if (playing_) host_.stopPlay();
    // Accepted ahead of the checks, so presses of other buttons, or presses without a container,
    // stop here and do not travel on to the parent widget.
    event->accept();
    if (event->button() != Qt::LeftButton || !container_) return;
    // Taking the focus from an open in-place text field sends that field FocusOut, which
    // eventFilter turns into renameDone. The edit is therefore closed before the controller sees
    // the press.
    if (!hasFocus()) setFocus(Qt::MouseFocusReason);
    editor_.mouseDown(viewPointFromWidget(event->position()), modifiersOfEvent(event->modifiers()));
    setNeedsDisplay();
}

void PreviewView::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    // Moves count only between mouseDown and mouseUp; plain hovering changes nothing and asks for
    // no repaint.
    if (!editor_.isDragging()) return;
    // The button is up but no release came (it went to another window): the drag ends there.
    if (!(event->buttons() & Qt::LeftButton)) {
        editor_.cancelDrag();
        dragSelectionTimer_->stop();
        setNeedsDisplay();
        return;
    }
    editor_.mouseDragged(viewPointFromWidget(event->position()), modifiersOfEvent(event->modifiers()));
    // Asked after mouseDragged, since that call may be what turns the drag into a selection. The
    // isActive test matters because starting a running QTimer restarts its interval, and a quick
    // stream of moves could then keep it from ever firing.
    if (editor_.isInDragSelection() && !dragSelectionTimer_->isActive()) dragSelectionTimer_->start();
    setNeedsDisplay();
}

void PreviewView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // Releasing another button while the left one is held must not end the drag.
    if (event->button() != Qt::LeftButton) return;
    editor_.mouseUp(viewPointFromWidget(event->position()));
    dragSelectionTimer_->stop();
    dragSelectionProgress_ = 0;
    setNeedsDisplay();
}

void PreviewView::focusOutEvent(QFocusEvent* event) {
    // A popup or another window took the pointer: the drag ends where it was.
    if (editor_.isDragging()) {
        editor_.cancelDrag();
        dragSelectionTimer_->stop();
        setNeedsDisplay();
    }
    QWidget::focusOutEvent(event);
}

// Hiding ends whatever is in progress: the drag, its timer and the text edit, and then the
// presenter is hidden too. Each of these calls is made without asking first whether there is
// something to end.
void PreviewView::hideEvent(QHideEvent* event) {
    editor_.cancelDrag();
    dragSelectionTimer_->stop();
    stopEditingTextOfTextObject();
    presenter_.hide();
    // A hidden view holds no spare frame images; they are made again once it shows.
    if (!playing_) {
        // The prepared size is reset together with the images, so it does not go on describing
        // images that are gone. The list itself is cleared under its mutex. During playback both
        // are left alone.
        preparedSize_ = QSize();
        MutexLock lock(spareImagesMutex_);
        spareImages_.clear();
    }
    QWidget::hideEvent(event);
}

// Losing the window or the mouse grab ends a drag and then still goes through QWidget::event.
// Native gestures are different: they are used up here and answered with true, even while playing,
// when they have no effect.
bool PreviewView::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::WindowDeactivate:
    case QEvent::UngrabMouse:
        if (editor_.isDragging()) {
            editor_.cancelDrag();
            dragSelectionTimer_->stop();
            setNeedsDisplay();
        }
        break;
    // Another screen may have another device pixel ratio, so the handle images are made anew.
    case QEvent::ScreenChangeInternal:
        redoHandleImages();
        break;
    case QEvent::NativeGesture: {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (playing_) return true;
        const CanvasModifiers modifiers = modifiersOfEvent(gesture->modifiers());
        switch (gesture->gestureType()) {
        case Qt::BeginNativeGesture:
            // Runs at the start of the gesture, so the object attributes are collected before the
            // first rotate or zoom step alters them.
            editor_.collectMouseDownObjectAttributes();
            break;
        // Qt turns clockwise for positive values; the canvas counts counter-clockwise.
        case Qt::RotateNativeGesture:
            editor_.rotateGesture(-gesture->value(), modifiers);
            break;
        case Qt::ZoomNativeGesture:
            editor_.magnifyGesture(gesture->value(), modifiers);
            break;
        default:
            break;
        }
        setNeedsDisplay();
        return true;
    }
    default:
        break;
    }
    return QWidget::event(event);
}

// --- Keys, wheel, menu

void PreviewView::keyPressEvent(QKeyEvent* event) {
    // Left unset on purpose: every case either assigns it or returns, so nudge gets a real
    // direction.
    CanvasEditController::ArrowKey key;
    switch (event->key()) {
    case Qt::Key_Left:
        key = CanvasEditController::ArrowKey::Left;
        break;
    case Qt::Key_Right:
        key = CanvasEditController::ArrowKey::Right;
        break;
    case Qt::Key_Down:
        key = CanvasEditController::ArrowKey::Down;
        break;
    case Qt::Key_Up:
        key = CanvasEditController::ArrowKey::Up;
        break;
    default:
        // Space and everything else belong to the window.
        event->ignore();
        return;
    }
    // Arrow keys are accepted before the playing test, so during playback they do nothing and also
    // do not reach the window. Other keys were ignored above, which makes Qt offer them to the
    // parent.
    event->accept();
    if (playing_) return;
    editor_.nudge(key, modifiersOfEvent(event->modifiers()));
    setNeedsDisplay();
}

void PreviewView::wheelEvent(QWheelEvent* event) {
    // With any other kind of parent the cast gives null, and a zoom of 0 is what
    // wheelScrollsCanvas gets to decide on.
    auto* containerView = dynamic_cast<PreviewViewContainerView*>(parentWidget());
    const double zoom = containerView ? containerView->zoomFactor() : 0.0;
    if (CanvasEditController::wheelScrollsCanvas(zoom, modifiersOfEvent(event->modifiers()))) {
        // The container view scrolls a zoomed canvas.
        event->ignore();
        return;
    }
    event->accept();
    const Qt::ScrollPhase phase = event->phase();
    // Ordinary wheels send NoScrollPhase and touchpads send ScrollUpdate while the fingers move.
    // Begin, end and momentum events are accepted but dropped, so the current time does not run on
    // after the fingers have left the pad.
    if (phase != Qt::ScrollUpdate && phase != Qt::NoScrollPhase) return;
    const QPointF units = wheelScrollUnits(*event);
    const double delta = CanvasEditController::wheelTimeDelta(units.x(), units.y());
    // A zero delta is not passed on, so an event without usable movement leaves the host alone.
    if (delta != 0) host_.addTimeIntervalToCurrentTime(delta);
}

void PreviewView::setDocumentCommands(std::function<bool(CanvasDocumentCommand)> validator,
                                      std::function<void(CanvasDocumentCommand)> runner) {
    // The two halves live in different places: the editor keeps the validator, while the view
    // keeps the runner that the Remove and Copy entries of the menu call.
    editor_.setDocumentCommandValidator(std::move(validator));
    commandRunner_ = std::move(runner);
}

// Builds a fresh menu from the controller's items, or returns null when there are none. The menu
// has the view as its Qt parent and is also owned by the returned pointer; this works because a
// QObject that is deleted first takes itself off its parent's list.
std::unique_ptr<QMenu> PreviewView::menuForCurrentTime() {
    const auto items = editor_.contextMenuItems(localizedString("Preview_ContextualMenu_Select"),
                                                localizedString("_SequencerView_RemoveObjectMenuTitle"),
                                                localizedString("_SequencerView_CopyObjectMenuTitle"));
    if (items.empty()) return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    // Each level of indentation adds four spaces before the title, so an item at level 2 starts
    // with eight.
    for (const CanvasMenuItem& item : items) {
        const QString title =
            QString(item.indentation * 4, QLatin1Char(' ')) + QString::fromStdString(item.title);
        switch (item.action) {
        case CanvasMenuItem::Action::Separator:
            menu->addSeparator();
            break;
        // An entry without an action is shown as disabled text.
        case CanvasMenuItem::Action::None:
            menu->addAction(title)->setEnabled(false);
            break;
        case CanvasMenuItem::Action::SelectObject: {
            // The menu must not keep the object alive. If the object is gone by the time its entry
            // is chosen, lock gives null and the selection stays as it was.
            std::weak_ptr<CompositionBaseObject> weak = item.object;
            menu->addAction(title, this, [this, weak] {
                if (auto object = weak.lock()) host_.editingState().setSelectedObjects({object});
            });
            break;
        }
        case CanvasMenuItem::Action::Remove:
        case CanvasMenuItem::Action::Copy: {
            // Worked out here and captured by value, because the items are destroyed when this
            // method returns, while the entry's handler runs later.
            const CanvasDocumentCommand command = item.action == CanvasMenuItem::Action::Remove
                                                      ? CanvasDocumentCommand::Delete
                                                      : CanvasDocumentCommand::Copy;
            QAction* action = menu->addAction(title, this, [this, command] {
                if (commandRunner_) commandRunner_(command);
            });
            // Needs both the controller's consent and a runner; without a runner the entry could
            // be clicked but would do nothing.
            action->setEnabled(item.enabled && commandRunner_ != nullptr);
            break;
        }
        }
    }
    return menu;
}

void PreviewView::contextMenuEvent(QContextMenuEvent* event) {
    // During playback the event is used up without a menu. Otherwise exec blocks until the menu
    // closes, and the menu is destroyed after that.
    event->accept();
    if (playing_) return;
    if (auto menu = menuForCurrentTime()) menu->exec(event->globalPos());
}

// --- Text edited in place

void PreviewView::startEditingTextOfTextObject(const std::shared_ptr<CompositionTextObject>& object) {
    // Opens a text field over the object and ties its life to four things: the field's own focus
    // and Return key, undo and redo, and the deletion of the object. An edit already open is ended
    // first, so there is one field at most.
    if (playing_ || !object) return;
    stopEditingTextOfTextObject();
    currentlyRenamingTextObject_ = object;
    editor_.setCurrentlyRenamingTextObject(object.get());

    // The canvas counts upwards from the bottom and widgets downwards from the top, so the
    // object's upper edge gives the field's y. With a height of 600, an offset of 50, a scaling of
    // 0.5 and an object from y 100 to 300, the field starts at 600 - (50 + 150) = 400 and is 100
    // high. toAlignedRect rounds outwards, so no fraction of a pixel is cut off.
    const Rect r = object->rectForTime(host_.editingState().currentTime());
    auto* field = new PlainTextEntry(this);
    field->setFrameShape(QFrame::NoFrame);
    // Tab moves the focus on instead of typing a tab, and losing the focus ends the edit.
    field->setTabChangesFocus(true);
    field->setGeometry(QRectF(offsetX_ + r.minX() * displayScalingX_,
                              height() - (offsetY_ + r.maxY() * displayScalingY_),
                              r.size.width * displayScalingX_, r.size.height * displayScalingY_)
                           .toAlignedRect());
    if (const auto& style = object->textVisualizationStyle()) {
        // The size is scaled like the field: 24 at a scaling of 0.5 gives 12 pixels. It is held at
        // 1 or more because QFont does not take a pixel size of 0. A size that is not positive
        // leaves the font's default.
        QFont font(QString::fromStdString(style->font().name));
        // The object's point size is in canvas units.
        if (style->font().pointSize > 0)
            font.setPixelSize(std::max(1, int(std::lround(style->font().pointSize * displayScalingY_))));
        field->setFont(font);
    }
    // Filled in before textChanged is connected, so loading the existing text is not taken for an
    // edit.
    field->setPlainText(QString::fromStdString(object->text()));
    std::weak_ptr<CompositionTextObject> weak = object;
    // Each change goes to the controller at once, which is why ending the edit has no text left to
    // hand over. The weak pointer keeps this connection from owning the object.
    connect(field, &QPlainTextEdit::textChanged, this, [this, weak] {
        auto edited = weak.lock();
        if (!edited || !renamingTextView_) return;
        editor_.editedTextChanged(*edited, renamingTextView_->toPlainText().toStdString());
    });
    // Brings the field's FocusOut and key presses to eventFilter, which decides when the edit is
    // over.
    field->installEventFilter(this);
    renamingTextView_ = field;

    // Undo, redo and the object's deletion interrupt the edit.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // The stop is put off to a later turn of the event loop, so the observers are not cleared from
    // inside the notification they are answering. Giving the view as the timer's context drops the
    // call if the view is destroyed before then.
    auto interrupt = [this](const Notification&) {
        QTimer::singleShot(0, this, [this] { stopEditingTextOfTextObject(); });
    };
    if (CompositionUndoManager* undo = container_ ? container_->undoManager() : nullptr) {
        renameObservers_.emplace_back(
            center, center.addObserver(UndoManager::willUndoChangeNotification, undo, interrupt));
        renameObservers_.emplace_back(
            center, center.addObserver(UndoManager::willRedoChangeNotification, undo, interrupt));
    }
    // Serves only as an identity to compare with the deleted object and is never dereferenced, so
    // the observer holds no share in the object.
    const CompositionBaseObject* edited = object.get();
    // The container announces each deletion, so the handler compares objects and lets the others
    // pass. Here the edit ends at once, not on a later turn.
    renameObservers_.emplace_back(
        center,
        center.addObserver(objectWillBeDeletedNotification, container_.get(),
                           [this, edited](const Notification& note) {
                               const auto* deleted =
                                   note.value<std::shared_ptr<CompositionBaseObject>>(compositionObjectKey);
                               if (deleted && deleted->get() == edited) stopEditingTextOfTextObject();
                           }));
    field->show();
    // The focus has to be in the field from the start, since losing it is one of the ways the edit
    // ends.
    field->setFocus(Qt::OtherFocusReason);
    update();
}

// May be called at any time and more than once; with nothing open it returns straight away. The
// answer is true in either case.
bool PreviewView::stopEditingTextOfTextObject() {
    if (!currentlyRenamingTextObject_ && !renamingTextView_) return true;
    renameObservers_.clear();
    if (QPlainTextEdit* field = renamingTextView_) {
        // The filter comes off before the field is hidden. Hiding a focused widget sends it
        // FocusOut, and with the filter still in place that would call renameDone and enter this
        // method again halfway through.
        field->removeEventFilter(this);
        field->disconnect(this);
        field->hide();
        // The field may be the one whose event ends the edit.
        field->deleteLater();
    }
    renamingTextView_ = nullptr;
    currentlyRenamingTextObject_.reset();
    editor_.setCurrentlyRenamingTextObject(nullptr);
    update();
    return true;
}

QPlainTextEdit* PreviewView::renamingTextView() const {
    return renamingTextView_;
}

void PreviewView::renameDone() {
    stopEditingTextOfTextObject();
}

bool PreviewView::eventFilter(QObject* watched, QEvent* event) {
    // FocusOut ends the edit and still reaches the field. Return or Enter ends it and is
    // swallowed, so no line break gets into the text; with Shift held the key goes on to the field
    // as usual.
    if (renamingTextView_ && watched == renamingTextView_) {
        if (event->type() == QEvent::FocusOut) {
            renameDone();
        } else if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                !key->modifiers().testFlag(Qt::ShiftModifier)) {
                renameDone();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- Drops

PreviewView::DropPayload PreviewView::readDropPayload(const QMimeData& data) const {
    // The formats are tried in a fixed order: movie, images, URLs, effect, animation group. The
    // first one present decides alone: if its content turns out unusable, the kind stays None and
    // the later formats are not looked at.
    DropPayload payload;
    auto propertyList = [&](const char* type) -> std::optional<PropertyList> {
        const QByteArray bytes = data.data(QString::fromLatin1(type));
        // Size is checked before parsing, so an oversized payload costs no parsing. Empty,
        // oversized and malformed data all come out as nullopt.
        if (bytes.isEmpty() || std::size_t(bytes.size()) > maximumDropPayloadBytes) return std::nullopt;
        Result<PropertyList> parsed =
            PropertyList::fromBytes(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        if (!parsed.ok()) return std::nullopt;
        return std::move(parsed).value();
    };
    // Keeps the order of the list and leaves out entries that are not strings or name no existing
    // file.
    auto existingPaths = [](const PropertyList& list) {
        std::vector<std::string> paths;
        if (const PlistArray* array = list.arrayValue())
            for (const PropertyList& item : *array)
                if (const std::string* path = item.stringValue(); path && isDroppableFile(*path))
                    paths.push_back(*path);
        return paths;
    };
    if (data.hasFormat(previewDragTypeMovie)) {
        if (auto list = propertyList(previewDragTypeMovie)) {
            // Only the first path is the movie.
            const PlistArray* array = list->arrayValue();
            // If the first entry is missing, is not a string or names no file, there is no movie
            // at all; the second entry is not tried instead.
            const std::string* path = array && !array->empty() ? array->front().stringValue() : nullptr;
            if (path && isDroppableFile(*path)) {
                payload.kind = DropPayload::Kind::Movie;
                payload.paths = {*path};
            }
        }
        return payload;
    }
    if (data.hasFormat(previewDragTypeImage)) {
        if (auto list = propertyList(previewDragTypeImage)) {
            payload.paths = existingPaths(*list);
            if (!payload.paths.empty()) payload.kind = DropPayload::Kind::Images;
        }
        return payload;
    }
    if (data.hasUrls()) {
        // Web addresses and folders are skipped one by one. Of a web link, a folder and a file
        // dragged together, the file alone remains, and the drag counts as Files.
        for (const QUrl& url : data.urls())
            if (url.isLocalFile() && isDroppableFile(url.toLocalFile().toStdString()))
                payload.paths.push_back(url.toLocalFile().toStdString());
        if (!payload.paths.empty()) payload.kind = DropPayload::Kind::Files;
        return payload;
    }
    if (data.hasFormat(previewDragTypeVideoEffect)) {
        if (auto effect = propertyList(previewDragTypeVideoEffect)) {
            const PlistDictionary* dictionary = effect->dictionaryValue();
            // Each step may give null: the list may not be a dictionary, it may lack a name, or
            // the name may not be a string. Any of these leaves the kind at None.
            const PropertyList* name = dictionary ? dictionary->find("name") : nullptr;
            const std::string* effectName = name ? name->stringValue() : nullptr;
            // Only filters the renderer knows.
            if (effectName && FilterCatalog::standard()->descriptionForFilter(*effectName)) {
                payload.kind = DropPayload::Kind::Effect;
                // Copied, because the parsed list ends with this block while the payload has to
                // last until the drop.
                payload.dictionary = *dictionary;
                payload.effectName = *effectName;
            }
        }
        return payload;
    }
    if (data.hasFormat(previewDragTypeAnimationGroup)) {
        if (auto group = propertyList(previewDragTypeAnimationGroup)) {
            // Any dictionary is taken here; unlike effects, groups are not checked by name.
            if (const PlistDictionary* dictionary = group->dictionaryValue()) {
                payload.kind = DropPayload::Kind::AnimationGroup;
                payload.dictionary = *dictionary;
            }
        }
    }
    return payload;
}

void PreviewView::setDropHighlight(const std::shared_ptr<CompositionBaseObject>& object) {
    // Drag moves come in a steady stream. Returning when the object is unchanged keeps them from
    // restarting the timer and asking for a repaint each time.
    if (object.get() == dropHighlight_.lock().get()) return;
    dropHighlight_ = object;
    if (object)
        highlightTimer_->start();
    else
        highlightTimer_->stop();
    update();
}

void PreviewView::endDropHighlight() {
    dropHighlight_.reset();
    highlightTimer_->stop();
    update();
}

void PreviewView::warnEffectRefused(const std::shared_ptr<CompositionRectangularObject>& object,
                                    const std::string& effectName) {
    // Warns once for as long as the drag stays on one object, since each further move would
    // otherwise repeat the message. The object must not be null; dragMoveEvent ensures this, as a
    // refusal can only come from a hit.
    if (lastWarnedFilterNotApplicableObject_.lock() == object) return;
    const double t = host_.editingState().currentTime();
    // The state is looked up in the object's own time: at 12 seconds, an object that starts at 10
    // is asked about 2.
    previousEffectContainedState_ = object->stateForEffectsAtTime(t - object->startTime());
    lastWarnedFilterNotApplicableObject_ = object;
    host_.showEffectCantBeAddedToState(effectName, object, previousEffectContainedState_);
}

void PreviewView::dragEnterEvent(QDragEnterEvent* event) {
    if (playing_) host_.stopPlay();
    currentDragIsValidFileDrag_ = false;
    // The data is read once, on entry; the move and drop events work from this stored payload and
    // do not parse again.
    currentDrag_ = readDropPayload(*event->mimeData());
    CompositionDocument* document = host_.document();
    bool accept = false;
    switch (currentDrag_.kind) {
    case DropPayload::Kind::Files:
        // Unaddable files are not counted; Qt keeps one drag image for the whole drag.
        currentDragIsValidFileDrag_ =
            document && document->wouldAddAtLeastOneFileFromFilesAtPaths(currentDrag_.paths);
        accept = currentDragIsValidFileDrag_;
        break;
    case DropPayload::Kind::Movie:
    case DropPayload::Kind::Images:
        accept = document != nullptr;
        break;
    case DropPayload::Kind::Effect:
    case DropPayload::Kind::AnimationGroup:
        // No target is known yet, so an effect is accepted wherever there is a container. Qt sends
        // no move events after a refused entry, and it is those events that look for the object
        // underneath.
        accept = container_ != nullptr;
        break;
    case DropPayload::Kind::None:
        break;
    }
    if (accept)
        event->acceptProposedAction();
    else
        event->ignore();
}

void PreviewView::dragMoveEvent(QDragMoveEvent* event) {
    const Point point = viewPointFromWidget(event->position());
    bool accept = false;
    switch (currentDrag_.kind) {
    case DropPayload::Kind::Effect: {
        // Without a hit there is no refusal either, so the last branch below runs with a null
        // object: it removes the highlight and forgets the last warning. Returning to the same
        // object can then warn again.
        auto hit = editor_.dropTargetAtViewPoint(point, false);
        const std::optional<EffectRefusal> refusal =
            hit ? editor_.dropRefusal(*hit, droppedEffect(false, currentDrag_.dictionary)) : std::nullopt;
        if (refusal == EffectRefusal::NotTaken) {
            warnEffectRefused(hit, currentDrag_.effectName);
            endDropHighlight();
        } else if (refusal) {
            endDropHighlight();
        } else {
            lastWarnedFilterNotApplicableObject_.reset();
            previousEffectContainedState_.reset();
            setDropHighlight(hit);
        }
        // The highlight is the single record of a valid target: the move is accepted only while it
        // holds a live object, and dropEvent takes its target from it.
        accept = dropHighlight_.lock() != nullptr;
        break;
    }
    case DropPayload::Kind::AnimationGroup:
        setDropHighlight(editor_.dropTargetAtViewPoint(point, true));
        accept = dropHighlight_.lock() != nullptr;
        break;
    case DropPayload::Kind::Files:
        // Reuses the document's answer from dragEnterEvent, so the files are not examined again on
        // each move.
        accept = currentDragIsValidFileDrag_;
        break;
    case DropPayload::Kind::Movie:
    case DropPayload::Kind::Images:
        accept = true;
        break;
    case DropPayload::Kind::None:
        break;
    }
    if (accept)
        event->acceptProposedAction();
    else
        event->ignore();
}

void PreviewView::dragLeaveEvent(QDragLeaveEvent* event) {
    // Forgets which object was warned about, so a drag that comes back starts afresh.
    previousEffectContainedState_.reset();
    lastWarnedFilterNotApplicableObject_.reset();
    endDropHighlight();
    event->accept();
}

void PreviewView::dropEvent(QDropEvent* event) {
    previousEffectContainedState_.reset();
    lastWarnedFilterNotApplicableObject_.reset();
    // Must be read before endDropHighlight, which clears the only reference to the target.
    auto target = std::dynamic_pointer_cast<CompositionRectangularObject>(dropHighlight_.lock());
    endDropHighlight();
    // The payload is taken out and the member reset before any document call, so the finished drag
    // leaves nothing behind. The explicit reset is needed because a moved-from payload need not be
    // empty.
    const DropPayload payload = std::move(currentDrag_);
    currentDrag_ = {};
    const double t = host_.editingState().currentTime();
    CompositionDocument* document = host_.document();
    bool done = false;
    switch (payload.kind) {
    case DropPayload::Kind::Effect:
    case DropPayload::Kind::AnimationGroup:
        done = editor_.dropOnObject(
            target, droppedEffect(payload.kind == DropPayload::Kind::AnimationGroup, payload.dictionary));
        break;
    case DropPayload::Kind::Movie:
        if (document) {
            // front() has an element here, since readDropPayload sets the Movie kind only together
            // with exactly one path.
            document->addMovieFromPath(payload.paths.front(), t, EnlargeQuestion::Ask);
            done = true;
        }
        break;
    case DropPayload::Kind::Images:
        if (document) {
            document->addImagesFromPaths(payload.paths, t);
            done = true;
        }
        break;
    case DropPayload::Kind::Files:
        if (document && currentDragIsValidFileDrag_) {
            // The drop counts as done only if at least one object was made, and the view then
            // scrolls to the new objects. Movies and images count as done once they are handed to
            // the document.
            const ObjectList made = document->addFilesFromPaths(payload.paths, t);
            if (!made.empty()) host_.animatedScrollToObjects(made);
            done = !made.empty();
        }
        break;
    case DropPayload::Kind::None:
        break;
    }
    currentDragIsValidFileDrag_ = false;
    if (done)
        event->acceptProposedAction();
    else
        event->ignore();
}

} // namespace vtl
