/*
 * Builds the composition window's toolbar from a table of item specs and routes what the user does
 * to the command callbacks, the document or the controller. The constructor fills the shape and
 * align menus, makes the default items through makeItem, then builds the language chooser and
 * validates everything. The chooser is kept apart from the toolbar's own items because it comes
 * and goes, so lookup, listing and validation each treat it separately. Item states come from the
 * controller through validateToolbarItem.
 */
#include "mainwindow/views/CompositionToolbar.h"

#include "document/CompositionDocument.h"
#include "drawing/views/PopupMenuToolbarItem.h"
#include "drawing/views/VTLToolbarItem.h"
#include "mainwindow/CompositionMainWindowController.h"
#include "mainwindow/views/ToolbarImages.h"
#include "model/CompositionObjectsContainer.h"
#include "model/VistrelLanguage.h"
#include "model/VisualCapability.h"
#include "objects/CompositionShapeObject.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Toolbar.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QSizePolicy>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolButton>
#include <QWidgetAction>
#include <algorithm>
#include <cmath>

namespace vtl {

namespace {

QString localizedText(const std::string& key) {
    return QString::fromStdString(localizedString(key));
}

QSize pointSize(ToolbarItemKind kind) {
    const Size size = toolbarItemSize(kind);
    return QSize(int(size.width), int(size.height));
}

QString zoomTitle(int tag) {
    if (tag == zoomFitTag) return localizedText("Zoom_Fit");
    // Tags count tenths of a percent: 1000 gives "100 %". The division drops any fraction, so 125
    // would show as "12 %".
    return QStringLiteral("%1 %").arg(tag / 10);
}

// At least its own size, and wide enough that the longest title fits beside the arrow.
QSize zoomPopupSize(const QComboBox& popup, QSize least) {
    QStyleOptionComboBox option;
    option.initFrom(&popup);
    option.rect = QRect(QPoint(0, 0), least);
    // Asks the style how much of a box of the least size is left for text; the rest is frame and
    // arrow.
    const int field = popup.style()
                          ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &popup)
                          .width();
    int widest = 0;
    for (int i = 0; i < popup.count(); ++i)
        widest = std::max(widest, popup.fontMetrics().horizontalAdvance(popup.itemText(i)));
    // With a least width of 70, a field of 45 and a widest title of 60, the result is 70 - 45 + 60
    // + 2 = 87. A widest title of 30 gives 57, so 70 is kept.
    return QSize(std::max(least.width(), least.width() - field + widest + 2), least.height());
}

// A menu item's title for a language code.
QString languageTitle(std::int32_t code) {
    const std::string name = VistrelLanguage::languageWithLanguageScript(code)->name();
    // A language without a name is shown by its numeric code, so the entry is not blank.
    return name.empty() ? QString::number(code) : QString::fromStdString(name);
}

struct AlignItem {
    const char* titleKey;
    ArrangeCriterion criterion;
};

// The order here is the order of the entries in the align menu.
constexpr AlignItem alignItems[] = {
    {"Align_LeftEdges", ArrangeCriterion::LeftEdges},
    {"Align_HorizontalCentres", ArrangeCriterion::HorizontalCentres},
    {"Align_RightEdges", ArrangeCriterion::RightEdges},
    {"Align_TopEdges", ArrangeCriterion::TopEdges},
    {"Align_VerticalCentres", ArrangeCriterion::VerticalCentres},
    {"Align_BottomEdges", ArrangeCriterion::BottomEdges},
    {"Align_DistributeVertically", ArrangeCriterion::DistributeVertically},
    {"Align_DistributeHorizontally", ArrangeCriterion::DistributeHorizontally},
};

// The order here is the order of the entries in the shapes menu.
constexpr ShapeKind shapeKinds[] = {ShapeKind::Rectangle, ShapeKind::Square, ShapeKind::Circle,
                                    ShapeKind::Polygon, ShapeKind::Arrow};

} // namespace

CompositionToolbar::CompositionToolbar(CompositionMainWindowController& controller, Commands commands,
                                       QWidget* parent)
    : QObject(parent)
    , controller_(controller)
    , commands_(std::move(commands))
    , toolbar_(new Toolbar(parent))
    , shapesMenu_(std::make_shared<QMenu>())
    , alignMenu_(std::make_shared<QMenu>())
    , exportMenu_(std::make_shared<QMenu>()) {
    toolbar_->setObjectName("compositionToolbar");
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setContextMenuPolicy(Qt::PreventContextMenu);
    toolbar_->setDelegate(this);

    for (ShapeKind kind : shapeKinds) {
        const auto code = static_cast<std::int32_t>(kind);
        QAction* action = shapesMenu_->addAction(
            QString::fromStdString(CompositionShapeObject::localizedNameForShapeKind(code)));
        connect(action, &QAction::triggered, this, [this, code] {
            // The document is looked up when the entry is chosen, not when the menu is built, so
            // the entry acts on the controller's current document and does nothing without one.
            if (CompositionDocument* document = controller_.document()) document->addShapeOfShapeKind(code);
        });
    }
    for (const AlignItem& entry : alignItems) {
        QAction* action = alignMenu_->addAction(localizedText(entry.titleKey));
        const ArrangeCriterion criterion = entry.criterion;
        connect(action, &QAction::triggered, this, [this, criterion] {
            CompositionDocument* document = controller_.document();
            if (!document) return;
            // The selection and the time are also read at the moment of the click. A failed
            // alignment is only logged.
            if (Status aligned = alignObjectsFromToolbar(*document->objectsContainer(),
                                                         controller_.editingState().selectedObjects(),
                                                         controller_.currentTime(), criterion);
                !aligned)
                logMessage("Align: " + aligned.error());
        });
    }

    for (const std::string& identifier : toolbarDefaultItemIdentifiers(true))
        if (std::unique_ptr<ToolbarItem> made = makeItem(identifier)) toolbar_->insertItem(std::move(made));
    buildLanguageItem();
    // Comes last, since it needs the items to be in place.
    validateItems();
}

CompositionToolbar::~CompositionToolbar() {
    // The toolbar lets go of the action and its popup here, before the action is destroyed as a
    // child of this object.
    if (languageShown_) toolbar_->removeAction(languageAction_);
    languageItem_.reset();
}

// Turns one spec into a toolbar item with its widget, signal connections and sizes. The caller
// owns the result; null means there is nothing to insert.
std::unique_ptr<ToolbarItem> CompositionToolbar::makeItem(const std::string& identifier) {
    const ToolbarItemSpec* spec = toolbarItemSpec(identifier);
    if (!spec) return nullptr;
    // An empty key gives an empty label instead of a lookup. The key pointer itself must not be
    // null.
    const QString label = *spec->labelKey ? localizedText(spec->labelKey) : QString();
    switch (spec->kind) {
    case ToolbarItemKind::Button:
    case ToolbarItemKind::ButtonWithMenuForm: {
        auto item = std::make_unique<VTLToolbarItem>(identifier);
        item->setLabel(label.toStdString());
        item->setToolTip(label.toStdString());
        auto* button = new QToolButton;
        button->setObjectName(QString::fromLatin1(spec->identifier));
        button->setAutoRaise(true);
        button->setIcon(toolbarIcon(spec->image));
        button->setIconSize(QSize(20, 20));
        button->setToolTip(label);
        button->setFixedSize(pointSize(spec->kind));
        // A copy of its own, because the lambdas below keep the action name for as long as the
        // button and the menu form exist.
        const std::string action = spec->action;
        connect(button, &QToolButton::clicked, this, [this, action, button] {
            // The clicked button goes along as the sender; the menu form below passes null, as it
            // has no widget of its own.
            if (commands_.perform) commands_.perform(action, button);
        });
        item->setView(button);
        item->setTarget(this);
        item->setAction(action);
        // Equal minimum and maximum sizes, matching the button's fixed size, keep the item from
        // stretching.
        item->setMinSize(toolbarItemSize(spec->kind));
        item->setMaxSize(toolbarItemSize(spec->kind));
        if (spec->kind == ToolbarItemKind::ButtonWithMenuForm) {
            auto form = std::make_unique<QAction>(label);
            form->setIcon(toolbarIcon(spec->image));
            // Connected while form still owns the action; after the move below the pointer is
            // empty.
            connect(form.get(), &QAction::triggered, this, [this, action] {
                if (commands_.perform) commands_.perform(action, nullptr);
            });
            item->setMenuFormRepresentation(std::move(form));
        }
        return item;
    }
    case ToolbarItemKind::PullDownMenu:
    case ToolbarItemKind::PullDownMenuWithMenuForm: {
        // Any identifier other than the export and shape items gets the align menu, so a new
        // pull-down item needs its own branch here.
        const std::shared_ptr<QMenu>& menu = identifier == toolbar::exportItem  ? exportMenu_
                                             : identifier == toolbar::shapeTool ? shapesMenu_
                                                                                : alignMenu_;
        auto item = std::make_unique<PopupMenuToolbarItem>(identifier);
        item->setLabel(label.toStdString());
        item->setToolTip(label.toStdString());
        item->setTarget(this);
        if (*spec->image) item->setImage(toolbarImageRef(spec->image));
        item->setMenu(menu);
        item->button()->setObjectName(QString::fromLatin1(spec->identifier));
        item->button()->setToolTip(label);
        item->button()->setFixedSize(pointSize(spec->kind));
        item->setMinSize(toolbarItemSize(spec->kind));
        item->setMaxSize(toolbarItemSize(spec->kind));
        if (!*spec->image) {
            // A pull-down without a picture shows its title.
            item->button()->setText(label);
        }
        return item;
    }
    case ToolbarItemKind::PopUpMenu: {
        auto item = std::make_unique<VTLToolbarItem>(identifier);
        item->setLabel(label.toStdString());
        // Kept in a member because selectZoomTag works on it later; that method relies on this
        // case having run.
        zoomPopup_ = new QComboBox;
        zoomPopup_->setObjectName(QString::fromLatin1(spec->identifier));
        QFont font = zoomPopup_->font();
        font.setPointSize(11);
        zoomPopup_->setFont(font);
        for (int tag : zoomMenuTags)
            zoomPopup_->addItem(zoomTitle(tag), tag);
        zoomPopup_->setCurrentIndex(0);
        // Must follow the font and the entries, since the width is measured from both.
        zoomPopup_->setFixedSize(zoomPopupSize(*zoomPopup_, pointSize(spec->kind)));
        zoomPopup_->setToolTip(label);
        // The activated signal comes only from the user's choice. setCurrentIndex in selectZoomTag
        // does not raise it, so showing a zoom does not send the zoom command again.
        connect(zoomPopup_, qOverload<int>(&QComboBox::activated), this, [this](int index) {
            if (commands_.zoom) commands_.zoom(zoomPopup_->itemData(index).toInt());
        });
        item->setView(zoomPopup_);
        item->setTarget(this);
        // Takes the measured size, which can be wider than the spec's size for this kind.
        const QSize fitted = zoomPopup_->size();
        item->setMinSize(Size{double(fitted.width()), double(fitted.height())});
        item->setMaxSize(Size{double(fitted.width()), double(fitted.height())});
        return item;
    }
    case ToolbarItemKind::FlexibleSpace:
    case ToolbarItemKind::Space: {
        auto item = std::make_unique<ToolbarItem>(identifier);
        auto* spacer = new QWidget;
        spacer->setObjectName(QString::fromLatin1(spec->identifier));
        // The flexible space takes up spare width and so pushes its neighbours apart; the plain
        // one is a fixed gap.
        if (spec->kind == ToolbarItemKind::FlexibleSpace)
            spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        else
            spacer->setFixedWidth(16);
        item->setView(spacer);
        return item;
    }
    // Not built here: buildLanguageItem makes the chooser, which is inserted only while it is
    // shown.
    case ToolbarItemKind::LanguageChooser:
        break;
    }
    return nullptr;
}

// Creates the chooser's popup, item and action once, without putting them in the toolbar. The
// popup starts empty; showLanguageChooser fills it and inserts the action.
void CompositionToolbar::buildLanguageItem() {
    languagePopup_ = new QComboBox;
    languagePopup_->setObjectName(QString::fromLatin1(toolbar::languageChooser));
    QFont font = languagePopup_->font();
    font.setPointSize(11);
    languagePopup_->setFont(font);
    languagePopup_->setFixedSize(pointSize(ToolbarItemKind::LanguageChooser));
    // As with the zoom popup, only a choice by the user reaches the controller, not the selection
    // set by showLanguageChooser.
    connect(languagePopup_, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { controller_.languageSelected(languagePopup_->itemData(index).toInt()); });
    languageItem_ = std::make_unique<VTLToolbarItem>(toolbar::languageChooser);
    const std::string label = localizedString("Language");
    languageItem_->setLabel(label);
    languageItem_->setToolTip(label);
    languageItem_->setView(languagePopup_);
    languageItem_->setMinSize(toolbarItemSize(ToolbarItemKind::LanguageChooser));
    languageItem_->setMaxSize(toolbarItemSize(ToolbarItemKind::LanguageChooser));
    languageItem_->setTarget(this);
    languageItem_->setEnabled(true);
    // One action for the item's whole life: inserted while shown, taken out while hidden.
    languageAction_ = new QWidgetAction(this);
    // The action takes ownership of the popup; languageItem_ shows the same widget as its view.
    languageAction_->setDefaultWidget(languagePopup_);
}

// Walks the toolbar's actions rather than its items, because the actions give the order on screen
// and include the chooser. An action that matches no item's view is left out.
std::vector<std::string> CompositionToolbar::itemIdentifiers() const {
    std::vector<std::string> identifiers;
    for (QAction* action : toolbar_->actions()) {
        if (action == languageAction_ && languageShown_) {
            identifiers.push_back(toolbar::languageChooser);
            continue;
        }
        for (const auto& item : toolbar_->items()) {
            const QWidget* view = item->view();
            // Items and actions are matched through the widget the toolbar shows for the action.
            if (view && toolbar_->widgetForAction(action) == view)
                identifiers.push_back(item->itemIdentifier());
        }
    }
    return identifiers;
}

ToolbarItem* CompositionToolbar::item(const std::string& identifier) const {
    // While hidden the chooser counts as absent, so callers get null although the item still
    // exists.
    if (identifier == toolbar::languageChooser) return languageShown_ ? languageItem_.get() : nullptr;
    for (const auto& item : toolbar_->items())
        if (item->itemIdentifier() == identifier) return item.get();
    return nullptr;
}

QWidget* CompositionToolbar::viewForItem(const std::string& identifier) const {
    ToolbarItem* found = item(identifier);
    return found ? found->view() : nullptr;
}

void CompositionToolbar::validateItems() {
    toolbar_->validateVisibleItems();
    // The language chooser is not among the bar's own items.
    if (languageShown_) languageItem_->validate();
}

std::optional<bool> CompositionToolbar::validateToolbarItem(ToolbarItem& item) {
    // The language can be changed only while playback is stopped; the other items are decided by
    // the controller.
    if (item.itemIdentifier() == toolbar::languageChooser) return !controller_.isPlaying();
    return controller_.validateToolbarItem(item.itemIdentifier());
}

// Fills the popup if needed, selects the given language and inserts the chooser if it is not shown
// yet. It can be called again while shown, to update the list or the selection.
void CompositionToolbar::showLanguageChooser(const std::vector<std::int32_t>& languageCodes,
                                             std::int32_t selected) {
    // An unchanged list is not rebuilt, so repeated calls leave the popup's entries alone.
    if (languageCodes != languageCodes_) {
        languagePopup_->clear();
        for (std::int32_t code : languageCodes)
            languagePopup_->addItem(languageTitle(code), code);
        languageCodes_ = languageCodes;
    }
    const int index = languagePopup_->findData(selected);
    // A code that is not in the list leaves the current selection as it is.
    if (index >= 0 && index != languagePopup_->currentIndex()) languagePopup_->setCurrentIndex(index);
    if (languageShown_) return;
    const QList<QAction*> actions = toolbar_->actions();
    // With too few actions to reach the index, before is null and insertAction appends at the end.
    // For an index of 3, three actions append and four insert before the last.
    QAction* before =
        actions.size() > toolbar::languageChooserIndex ? actions[toolbar::languageChooserIndex] : nullptr;
    toolbar_->insertAction(before, languageAction_);
    languageShown_ = true;
    // Sets the state at once, so a chooser that appears during playback is disabled without
    // waiting for the next validation.
    languagePopup_->setEnabled(!controller_.isPlaying());
}

void CompositionToolbar::hideLanguageChooser() {
    if (!languageShown_) return;
    // Only the action leaves the toolbar. The popup keeps its entries and languageCodes_ still
    // describes them, so showing the same languages again needs no refill.
    toolbar_->removeAction(languageAction_);
    languageShown_ = false;
}

void CompositionToolbar::selectZoomTag(int tag) {
    const int index = zoomPopup_->findData(tag);
    // A zoom that has no entry in the menu leaves the last selection standing.
    if (index >= 0) zoomPopup_->setCurrentIndex(index);
}

} // namespace vtl
