/*
 * Feeds the snippet grid from the browser model and the preview pipeline, and turns clicks,
 * hovers, menu picks and typing into calls on them. setDocument makes the model and pipeline anew;
 * popoverView builds the widgets and fills the grid on a later turn of the event loop. Stills and
 * hover frames come in through handlers and are matched to item views by identifier. Insert and
 * rename share one child popover, and its closing calls the model's popoverClosed. Work that
 * closes the browser is queued on the window, so that it can finish after this object is gone.
 */
#include "snippets/views/SnippetsPopoverViewController.h"

#include "document/CompositionDocument.h"
#include "inspector/TextVisualizationController.h"
#include "mainwindow/CompositionMainWindowController.h"
#include "mainwindow/views/CompositionMainWindow.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Popover.h"
#include "platform/ui/View.h"
#include "snippets/CustomSnippetInserter.h"
#include "snippets/SnippetBrowserModel.h"
#include "snippets/SnippetDispatch.h"
#include "snippets/SnippetGridGeometry.h"
#include "snippets/SnippetItem.h"
#include "snippets/SnippetPreviewPipeline.h"
#include "snippets/VTLSnippetController.h"
#include "snippets/VTLSnippetsProcessor.h"
#include "snippets/views/SnippetConfigurationSheet.h"
#include "snippets/views/SnippetItemInsertPopover.h"
#include "snippets/views/SnippetSearchKey.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace vtl {

namespace {

QString browserText(const char* key) {
    return QString::fromStdString(localizedString(key));
}

// A hidden view over an item: child popovers place themselves by a view.
class SnippetPopoverAnchor final : public View {
public:
    bool isFlipped() const override { return true; }
};

// An item keeps a single anchor: one found among its children is used again, so repeated popovers
// add no more. The frame is set each time because the item may have changed size since.
View* anchorOver(QWidget* widget) {
    SnippetPopoverAnchor* anchor = nullptr;
    for (QObject* child : widget->children())
        if ((anchor = dynamic_cast<SnippetPopoverAnchor*>(child))) break;
    if (!anchor) {
        anchor = new SnippetPopoverAnchor;
        anchor->setParent(widget);
        anchor->setAttribute(Qt::WA_TransparentForMouseEvents);
        anchor->hide();
    }
    anchor->setFrame(Rect(0, 0, widget->width(), widget->height()));
    return anchor;
}

// A QImage made over outside bytes only borrows them; copy() gives the result pixels of its own,
// so it stays valid after the bitmap is gone. An empty bitmap gives a null image.
QImage imageOf(const BitmapImage& bitmap) {
    if (bitmap.isEmpty()) return {};
    // Premultiplied B, G, R, A bytes are Qt's premultiplied ARGB32 on this byte order.
    return QImage(bitmap.data(), int(bitmap.width()), int(bitmap.height()), int(bitmap.bytesPerRow()),
                  QImage::Format_ARGB32_Premultiplied)
        .copy();
}

// Matches by the controller's address, not by equality of content. Null means that no top-level
// window has this controller, and the callers then do nothing.
CompositionMainWindow* compositionWindowOf(CompositionMainWindowController& controller) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = dynamic_cast<CompositionMainWindow*>(widget);
            window && &window->controller() == &controller)
            return window;
    return nullptr;
}

// A built-in snippet picked in the browser: its builder hands it to the configuration sheet,
// shown on the window; OK there inserts it.
void openConfigurationSheet(CompositionMainWindow& window, const std::shared_ptr<SnippetItem>& item) {
    CompositionMainWindowController& controller = window.controller();
    auto sheetController = std::make_shared<VTLSnippetController>();
    sheetController->setIdentifierForItem(item->identifier());
    // The null last argument is the custom snippet inserter; only insertCustomSnippet supplies
    // one.
    if (Status built = addSnippetToDocument(window.document(), *item, SnippetInsertMode::Overlay, 0,
                                            controller.currentTime(), *sheetController,
                                            SnippetBuilderRegistry::shared(), nullptr);
        !built) {
        window.showMessage(localizedString("_Snippet_Missing_Data_Title"), built.error());
        return;
    }
    // Called only after a successful build: the error path above returns without a sheet, so it
    // must not announce one that would never be ended.
    controller.windowWillBeginSheet();
    auto* sheet = new SnippetConfigurationSheet(sheetController, UserDefaults::standard(), &window);
    // The window can be destroyed before the sheet ends, so it is held by a QPointer. The sheet is
    // deleted later rather than at once because its own code may still be running around this
    // callback.
    sheet->begin([sheet, shown = QPointer<CompositionMainWindow>(&window)](bool) {
        if (shown) shown->controller().windowDidEndSheet();
        sheet->deleteLater();
    });
}

} // namespace

SnippetsPopoverViewController::SnippetsPopoverViewController(CompositionMainWindowController& window,
                                                             SnippetManager& catalog)
    : window_(window)
    , catalog_(catalog)
    , lifetime_(std::make_unique<QObject>()) {}

SnippetsPopoverViewController::~SnippetsPopoverViewController() {
    freeResources();
}

void SnippetsPopoverViewController::setDocument(CompositionDocument* document) {
    CompositionViewController::setDocument(document);
    // Both are dropped before the null test, so without a document the data source reports no
    // sections instead of the former document's.
    previews_.reset();
    model_.reset();
    if (!document) return;
    model_ = std::make_unique<SnippetBrowserModel>(catalog_, *document, snippetSearchKey);
    previews_ = std::make_unique<SnippetPreviewPipeline>(*document, SnippetBuilderRegistry::shared());
    const Rect content = SnippetGridGeometry::itemContentRect(
        {SnippetBrowserModel::itemWidth, SnippetBrowserModel::itemHeight}, true);
    // The size comes from the grid's own geometry, so a change to the item width or height reaches
    // the rendered pictures too.
    previews_->setPictureSize(content.size);
    // Both handlers capture this bare, which relies on the pipeline being a member that
    // freeResources closes.
    previews_->setStillReadyHandler([this](const std::string& identifier) { stillReady(identifier); });
    previews_->setHoverFrameHandler(
        [this](const std::string& identifier, double time, const BitmapImage& frame) {
            hoverFrameReady(identifier, time, imageOf(frame));
        });
}

QWidget* SnippetsPopoverViewController::popoverView() {
    // The view is made without a parent and held by a QPointer: if its holder deletes it, the
    // pointer turns null and the next call builds another.
    if (!view_) loadView();
    return view_;
}

void SnippetsPopoverViewController::loadView() {
    // Builders give new text objects their first text style: the store is read before any preview.
    TextVisualizationController::sharedInstance();
    view_ = new QWidget;
    view_->setObjectName(interfaceName);
    view_->resize(popoverWidth, popoverHeight);
    auto* layout = new QVBoxLayout(view_);
    layout->setContentsMargins(8, 8, 8, 8);
    searchField_ = new QLineEdit(view_);
    searchField_->setObjectName("searchField");
    searchField_->setPlaceholderText(browserText("_Snippets_Search"));
    searchField_->setClearButtonEnabled(true);
    layout->addWidget(searchField_);
    scroll_ = new QScrollArea(view_);
    scroll_->setObjectName("snippetsScrollView");
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_ = new SnippetGridView;
    grid_->setObjectName("snippetsCollectionView");
    grid_->setDataSource(this);
    scroll_->setWidget(grid_);
    layout->addWidget(scroll_, 1);

    contextMenu_ = new QMenu(view_);
    // One menu serves all custom items, so the item view is read from the action's data at the
    // moment of the pick. Data that holds no item view gives null, and the pick does nothing.
    auto viewOf = [](QAction* action) {
        return dynamic_cast<SnippetGridItemView*>(action->data().value<QObject*>());
    };
    QAction* rename = contextMenu_->addAction(browserText("_Snippets_Rename"));
    QAction* remove = contextMenu_->addAction(browserText("_Snippets_Delete"));
    QObject::connect(rename, &QAction::triggered, lifetime_.get(), [this, rename, viewOf] {
        if (SnippetGridItemView* view = viewOf(rename)) renameSnippet(*view);
    });
    QObject::connect(remove, &QAction::triggered, lifetime_.get(), [this, remove, viewOf] {
        if (SnippetGridItemView* view = viewOf(remove)) deleteSnippet(*view);
    });
    QObject::connect(searchField_, &QLineEdit::textChanged, lifetime_.get(),
                     [this] { searchFieldSearched(); });
    // The first fill comes once the popover is on screen.
    QTimer::singleShot(0, lifetime_.get(), [this] {
        if (!grid_) return;
        grid_->reloadData();
        // A scroll bar clamps values to its range, so a position set while the grid was still
        // empty is lost. It is set again here, after the items are made.
        if (scroll_) scroll_->verticalScrollBar()->setValue(int(std::lround(restoredScrollPosition_)));
    });
}

void SnippetsPopoverViewController::freeResources() {
    // The destructor calls this as well, so a second run must do nothing.
    if (resourcesFreed_) return;
    resourcesFreed_ = true;
    // Nothing deferred or connected reaches a browser that is going.
    lifetime_.reset();
    if (previews_) previews_->close();
    // Needs model_ still in place, since closing the child has the model write edited names.
    closeChildPopover();
    if (grid_) {
        // The widgets are not deleted here and can outlive this object, so the grid and its items
        // must let go of it: the data source, the preview renderer and the click handler all lead
        // back here.
        grid_->setDataSource(nullptr);
        for (SnippetGridItemView* item : grid_->allItems()) {
            item->setLivePreview(nullptr);
            item->setClickHandler(nullptr);
            item->setContextMenu(nullptr);
        }
    }
    // Comes after the items have dropped the menu, so none is left pointing at it. If the view was
    // destroyed first it took the menu along, and the QPointer makes this a delete of null.
    delete contextMenu_;
}

double SnippetsPopoverViewController::scrollPositionToRemember() const {
    // Until the view exists, the position given to restoreScrollPosition stands in, so a browser
    // that was never shown does not forget it. The model, which also receives the bar's value with
    // each search, settles the result.
    const double current = scroll_ ? scroll_->verticalScrollBar()->value() : restoredScrollPosition_;
    return model_ ? model_->scrollPositionToRemember(current) : current;
}

void SnippetsPopoverViewController::restoreScrollPosition(double position) {
    // NaN, infinities and negative values become 0; a position of 140.6 is kept as it is and set
    // on the bar as 141.
    restoredScrollPosition_ = std::isfinite(position) ? std::max(position, 0.0) : 0;
    if (scroll_) scroll_->verticalScrollBar()->setValue(int(std::lround(restoredScrollPosition_)));
    // The search field takes the keys once the popover shows.
    if (searchField_) {
        searchField_->setFocus(Qt::PopupFocusReason);
        QTimer::singleShot(0, searchField_, [field = searchField_] {
            if (field) field->setFocus(Qt::PopupFocusReason);
        });
    }
}

// --- Data source

std::size_t SnippetsPopoverViewController::numberOfSectionsInGrid() {
    return model_ ? model_->numberOfSections() : 0;
}

std::string SnippetsPopoverViewController::identifierForSection(std::size_t index) {
    return model_ ? model_->identifierForSection(index) : std::string();
}

std::string SnippetsPopoverViewController::titleOfSectionWithID(const std::string& sectionID) {
    return SnippetBrowserModel::titleOfSectionWithID(sectionID);
}

std::size_t SnippetsPopoverViewController::numberOfItemsInSectionWithID(const std::string& sectionID) {
    return model_ ? model_->numberOfItemsInSectionWithID(sectionID) : 0;
}

SnippetGridItemView* SnippetsPopoverViewController::viewForSectionWithID(const std::string& sectionID,
                                                                         std::size_t index) {
    // No model, or no item at this index, gives a null view.
    const std::shared_ptr<SnippetItem> item =
        model_ ? model_->itemInSectionWithID(sectionID, index) : nullptr;
    if (!item) return nullptr;
    auto* view = new SnippetGridItemView;
    view->setObjectName(QString::fromStdString(item->identifier()));
    view->setItem(item);
    view->setTitle(item->name());
    // Protected items are the built-in ones, drawn by the pipeline. The others show the picture
    // stored with them and get the rename and delete menu.
    if (item->isProtected()) {
        view->setLivePreview(this);
        // Requested before the still is looked up: one the pipeline already holds is shown at
        // once, and one that is finished later reaches the view through stillReady.
        previews_->requestPreview(item);
        if (const BitmapImage* still = previews_->still(item->identifier())) view->setStill(imageOf(*still));
        // A failed preview gets an empty image, the same that stillReady hands over when the
        // pipeline has no still.
        if (previews_->state(item->identifier()) == SnippetPreviewPipeline::State::Failed) view->setStill({});
    } else {
        view->setContextMenu(contextMenu_);
        // Bytes that cannot be read as a picture give a null image, not an error.
        const PlistBytes& preview = item->previewData();
        view->setImage(QImage::fromData(preview.data(), int(preview.size())));
    }
    view->setSnippetEnabled(model_->isEnabled(*item));
    view->setClickHandler([this](SnippetGridItemView& clicked) { insertSnippetItem(clicked); });
    return view;
}

// --- Previews

void SnippetsPopoverViewController::previewNeeded(SnippetGridItemView& view) {
    if (previews_ && view.item()) previews_->requestPreview(view.item());
}

void SnippetsPopoverViewController::stillReady(const std::string& identifier) {
    // The snippet may have left the grid meanwhile, for example through a search. Its still is not
    // lost by returning here: viewForSectionWithID asks the pipeline again when the item comes
    // back.
    SnippetGridItemView* view = grid_ ? grid_->itemWithIdentifier(identifier) : nullptr;
    if (!view) return;
    const BitmapImage* still = previews_->still(identifier);
    view->setStill(still ? imageOf(*still) : QImage());
}

void SnippetsPopoverViewController::mouseEnteredPreview(SnippetGridItemView& view) {
    // A disabled snippet never plays.
    if (!view.isSnippetEnabled() || !view.item()) return;
    // The view and its time are set before the request because hoverFrameReady accepts a frame
    // only if it matches both.
    currentlyAnimatingView_ = &view;
    view.setAnimationTime(0);
    previews_->requestHoverFrame(view.item()->identifier(), 0);
}

void SnippetsPopoverViewController::previewPointerMoved(SnippetGridItemView& view, double relativePosition) {
    if (currentlyAnimatingView_ != &view) return;
    // While the pipeline knows no maximum time, the end counts as 0.
    const double end = previews_->maximumTime(view.item()->identifier()).value_or(0);
    const double time = SnippetBrowserModel::hoverAnimationTime(relativePosition, end);
    // Small pointer moves can map to the same time and need no new frame. A view without a still
    // asks again all the same.
    if (time == view.animationTime() && !view.still().isNull()) return;
    view.setAnimationTime(time);
    previews_->requestHoverFrame(view.item()->identifier(), time);
}

void SnippetsPopoverViewController::mouseExitedPreview(SnippetGridItemView& view) {
    view.setAnimationTime(SnippetBrowserModel::stillTimeSeconds);
    // If another view has taken over the hover by now, only this view's time is put back and the
    // other one goes on playing.
    if (currentlyAnimatingView_ == &view) stopHover();
}

void SnippetsPopoverViewController::stopHover() {
    // Pending frames are cancelled first, then the view returns to its still time and loses its
    // live frame. The QPointer reads as null if the grid has already destroyed the view.
    if (previews_) previews_->cancelHoverFrames();
    if (currentlyAnimatingView_) {
        currentlyAnimatingView_->setAnimationTime(SnippetBrowserModel::stillTimeSeconds);
        currentlyAnimatingView_->setLiveFrame({});
    }
    currentlyAnimatingView_ = nullptr;
}

void SnippetsPopoverViewController::hoverFrameReady(const std::string& identifier, double time,
                                                    const QImage& frame) {
    // Frames arrive late, so one is shown only if its snippet is still under the pointer and
    // playing.
    SnippetGridItemView* view = currentlyAnimatingView_;
    if (!view || !view->item() || view->item()->identifier() != identifier || !view->previewIsPlaying())
        return;
    // Drops frames the pointer has already passed: with the view now at 0.8, a frame for 0.5 is
    // ignored. The exact comparison relies on the pipeline handing back the very time it was asked
    // for.
    if (time != view->animationTime()) return;
    view->setLiveFrame(frame);
}

// --- Actions

void SnippetsPopoverViewController::insertSnippetItem(SnippetGridItemView& view) {
    const std::shared_ptr<SnippetItem> item = view.item();
    if (!item || !view.isSnippetEnabled()) return;
    if (item->isProtected()) {
        // The browser goes first (after this click is over); the sheet then opens on the window.
        CompositionMainWindow* window = compositionWindowOf(window_);
        if (!window) return;
        // Captures the window and the item but not this, because closing the popover can destroy
        // the browser before the sheet opens. The shared pointer keeps the snippet alive until
        // then.
        QTimer::singleShot(0, window, [shown = QPointer<CompositionMainWindow>(window), item] {
            if (!shown) return;
            shown->controller().closeCurrentPopover();
            openConfigurationSheet(*shown, item);
        });
        return;
    }
    auto* content = new SnippetItemInsertPopover(
        [this, item](const SnippetInsertChoice& choice) { insertCustomSnippet(item, choice); });
    insertView_ = content;
    showChildPopover(content, view);
    content->okButton()->setFocus(Qt::PopupFocusReason);
}

void SnippetsPopoverViewController::insertCustomSnippet(const std::shared_ptr<SnippetItem>& item,
                                                        const SnippetInsertChoice& choice) {
    CompositionMainWindow* window = compositionWindowOf(window_);
    if (!window) return;
    // Runs once the OK that asked is over: the copy sheet the insertion may show closes the
    // popovers, and with them this browser.
    QTimer::singleShot(
        0, window, [shown = QPointer<CompositionMainWindow>(window), &catalog = catalog_, item, choice] {
            if (!shown) return;
            CustomSnippetInserter inserter(catalog);
            // The call requires a processor; the built-in path passes its sheet's controller here,
            // while this one is not read afterwards.
            VTLSnippetsProcessor unused;
            if (Status inserted = addSnippetToDocument(
                    shown->document(), *item, choice.mode, choice.transitionTimeForInsertion(),
                    shown->controller().currentTime(), unused, SnippetBuilderRegistry::shared(), &inserter);
                !inserted) {
                // The insertion told the user; the browser stays for another pick.
                logMessage(inserted.error());
                return;
            }
            // The insertion can show a sheet of its own, during which the window may go away, so
            // the pointer is tested again.
            if (shown) shown->controller().closeCurrentPopover();
        });
}

void SnippetsPopoverViewController::renameSnippet(SnippetGridItemView& view) {
    const std::shared_ptr<SnippetItem> item = view.item();
    // Built-in snippets keep their names.
    if (!item || item->isProtected()) return;
    auto* content = new QWidget;
    content->setObjectName("SnippetItemEditPopover");
    auto* layout = new QVBoxLayout(content);
    auto* field = new QLineEdit(QString::fromStdString(item->name()), content);
    field->setObjectName("snippetNameField");
    field->setMinimumWidth(220);
    layout->addWidget(field);
    QPointer<SnippetGridItemView> shown(&view);
    // Each keystroke renames the item in memory at once, while the catalog is written only when
    // the popover closes. The item view is held weakly because the grid may be made again while
    // the field is open.
    QObject::connect(field, &QLineEdit::textEdited, content, [item, shown](const QString& text) {
        item->setName(text.toStdString());
        if (shown) shown->setTitle(item->name());
    });
    QObject::connect(field, &QLineEdit::returnPressed, lifetime_.get(), [this] { closeChildPopover(); });
    showChildPopover(content, view);
    field->selectAll();
    field->setFocus(Qt::PopupFocusReason);
}

void SnippetsPopoverViewController::deleteSnippet(SnippetGridItemView& view) {
    const std::shared_ptr<SnippetItem> item = view.item();
    if (!item || !model_) return;
    stopHover();
    // On failure the grid and the item stay as they are; the user hears a beep and the reason goes
    // to the log.
    if (Status deleted = model_->deleteSnippet(item); !deleted) {
        logMessage("The snippet \"" + item->name() + "\" cannot be deleted: " + deleted.error());
        if (CompositionDocumentWindow* window = document() ? document()->window() : nullptr) window->beep();
        return;
    }
    // Until the reload runs, the old view is still on screen. Without an item, a click or a rename
    // on it returns early instead of acting on the deleted snippet.
    view.setItem(nullptr);
    // The grid is made again once the menu that asked is gone.
    QTimer::singleShot(0, lifetime_.get(), [this] {
        if (grid_) grid_->reloadData();
    });
}

void SnippetsPopoverViewController::searchFieldSearched() {
    if (!model_ || !grid_ || !searchField_) return;
    // The reload makes new item views, so the hover ends while its view still exists.
    stopHover();
    // The bar is read before the reload, while it still shows the position in the old content.
    model_->search(searchField_->text().toStdString(), scroll_ ? scroll_->verticalScrollBar()->value() : 0);
    grid_->reloadData();
}

// --- Child popovers

void SnippetsPopoverViewController::showChildPopover(QWidget* content, SnippetGridItemView& view) {
    // One child at a time: the previous one is closed first, which also has its edited name
    // written.
    closeChildPopover();
    childPopover_ = Popover::create();
    childPopover_->setContentView(content);
    childPopover_->setBehavior(PopoverBehavior::Transient);
    // Sized before showing, so that the popover opens around the content's final size.
    content->adjustSize();
    View* anchor = anchorOver(&view);
    childPopover_->showRelativeToRect(anchor->bounds(), anchor, RectEdge::MaxX);
    // A transient popover can close without a call from here; the delegate is how the browser
    // learns of it.
    childPopover_->setDelegate(this);
}

QWidget* SnippetsPopoverViewController::openChildPopover() const {
    return childPopover_ && childPopover_->isShown() ? childPopover_->contentView() : nullptr;
}

void SnippetsPopoverViewController::closeChildPopover() {
    // Moved out first, so a nested call finds no child and returns, while the local pointer keeps
    // the popover alive through close().
    std::shared_ptr<Popover> popover = std::move(childPopover_);
    if (!popover) return;
    // Detached before closing, so popoverDidClose does not run as well and the model is told only
    // once.
    popover->setDelegate(nullptr);
    popover->close();
    // Closed by the browser: the names stay as edited.
    if (model_) {
        if (Status written = model_->popoverClosed(); !written) logMessage(written.error());
    }
}

void SnippetsPopoverViewController::popoverDidClose(Popover& popover) {
    // A popover that has already been replaced is ignored, so its late notice cannot drop the
    // current child.
    if (childPopover_.get() != &popover) return;
    childPopover_->setDelegate(nullptr);
    childPopover_.reset();
    // Only the catalog is written: the browser and its previews go on.
    if (model_) {
        if (Status written = model_->popoverClosed(); !written) logMessage(written.error());
    }
}

} // namespace vtl
