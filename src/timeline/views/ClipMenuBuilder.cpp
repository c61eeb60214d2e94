/*
 * Builds the menu by walking the item tree: each submenu is filled by the same recursive function
 * as the top level, and the one chooser is passed down to all levels.
 */
#include "timeline/views/ClipMenuBuilder.h"

#include "platform/foundation/Localization.h"

#include <QMenu>

namespace vtl {

namespace {

// A menu item cannot be indented in Qt: the title moves right by this much per level.
constexpr const char* indentationText = "      ";

// Indentation goes in front of the finished title: at level 2 the blank text is added twice, at 0
// or below not at all.
QString clipMenuTitle(const ClipMenuItem& item) {
    std::string title;
    for (int level = 0; level < item.indentation; ++level)
        title += indentationText;
    title += item.literalTitle ? item.title : localizedString(item.title);
    return QString::fromStdString(title);
}

void fillClipMenu(QMenu& menu, const std::vector<ClipMenuItem>& items, const ClipMenuChooser& choose) {
    for (const ClipMenuItem& item : items) {
        switch (item.kind) {
        case ClipMenuItem::Kind::Separator:
            menu.addSeparator();
            break;
        case ClipMenuItem::Kind::Submenu: {
            QMenu* submenu = menu.addMenu(clipMenuTitle(item));
            fillClipMenu(*submenu, item.submenu, choose);
            // An empty submenu would open onto nothing.
            submenu->setEnabled(item.enabled && !item.submenu.empty());
            break;
        }
        case ClipMenuItem::Kind::Item: {
            QAction* action = menu.addAction(clipMenuTitle(item));
            // An item without an action stays greyed out even when its description says enabled.
            action->setEnabled(item.enabled && item.action != ClipMenuAction::None);
            if (item.checked) {
                action->setCheckable(true);
                action->setChecked(true);
            }
            // The lambda holds its own copies of chooser and item, so the caller's list may be
            // gone by the time the user picks something. An empty chooser makes the pick do
            // nothing.
            if (action->isEnabled())
                QObject::connect(action, &QAction::triggered, &menu, [choose, item] {
                    if (choose) choose(item);
                });
            break;
        }
        }
    }
}

} // namespace

QMenu* buildClipMenu(const std::vector<ClipMenuItem>& items, const ClipMenuChooser& choose, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName("ClipMenu");
    fillClipMenu(*menu, items, choose);
    return menu;
}

} // namespace vtl
