/*
 * Pairs each item with a QAction at the same index of two vectors, which insertItem grows together
 * and itemChanged searches by address to carry an item's state to its action. An item with a view
 * is embedded as a widget; one without becomes a button that runs performAction.
 */
#include "platform/ui/Toolbar.h"

#include "platform/graphics/QtBridge.h"
#include "platform/ui/BandedPaintStyle.h"
#include "platform/ui/ToolbarItem.h"

#include <QAction>
#include <QIcon>
#include <QPixmap>
#include <cmath>

namespace vtl {

namespace {

QIcon iconFor(const ImageRef& image) {
    if (!image) return QIcon();
    const BitmapRef bitmap = image->bestBitmapForPixelSize(image->size());
    if (!bitmap) return QIcon();
    // The deep copy gives the icon pixels of its own, so it doesn't depend on the bitmap staying
    // alive.
    return QIcon(QPixmap::fromImage(qt::wrap(*bitmap).copy()));
}

} // namespace

Toolbar::Toolbar(QWidget* parent)
    : QToolBar(parent) {
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Its shaded background is repainted whole at every step of a window's resize.
    setStyle(&BandedPaintStyle::shared());
}

Toolbar::~Toolbar() {
    // Item views are the items' own: take them out of the bar before the bar deletes its children.
    for (auto& item : items_)
        if (QWidget* view = item->view()) view->setParent(nullptr);
    // The items are destroyed only after this body, so their back pointers are cleared first.
    for (auto& item : items_)
        item->toolbar_ = nullptr;
}

ToolbarItem* Toolbar::insertItem(std::unique_ptr<ToolbarItem> item) {
    if (!item) return nullptr;
    ToolbarItem* raw = item.get();
    raw->toolbar_ = this;
    QAction* action = nullptr;
    if (QWidget* view = raw->view()) {
        action = addWidget(view);
        view->show();
    } else {
        action = addAction(QString::fromStdString(raw->label()));
        QObject::connect(action, &QAction::triggered, this, [raw] { raw->performAction(); });
    }
    items_.push_back(std::move(item));
    actions_.push_back(action);
    // Must follow both push_backs, since itemChanged finds the item in items_ and then reads
    // actions_ at that index.
    itemChanged(*raw);
    return raw;
}

void Toolbar::itemChanged(ToolbarItem& item) {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].get() != &item) continue;
        QAction* action = actions_[i];
        action->setEnabled(item.isEnabled());
        action->setToolTip(QString::fromStdString(item.toolTip()));
        if (!item.view()) action->setIcon(iconFor(item.image()));
        if (QWidget* view = item.view()) {
            const Size min = item.minSize(), max = item.maxSize();
            // A size counts only when both sides are positive: 0 by 20 leaves the view's own
            // limit, where a zero maximum would collapse it.
            if (min.width > 0 && min.height > 0)
                view->setMinimumSize(int(std::lround(min.width)), int(std::lround(min.height)));
            if (max.width > 0 && max.height > 0)
                view->setMaximumSize(int(std::lround(max.width)), int(std::lround(max.height)));
        }
    }
}

void Toolbar::validateVisibleItems() {
    for (auto& item : items_)
        item->validate();
}

} // namespace vtl
