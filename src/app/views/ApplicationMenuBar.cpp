#include "app/views/ApplicationMenuBar.h"

#include "platform/foundation/Localization.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace vtl {

namespace {

constexpr const char* installedProperty = "vistrelApplicationMenus";

QString menuText(const char* key) {
    return QString::fromStdString(localizedString(key));
}

// The window's menu whose title reads the same, ampersands aside.
QMenu* menuTitled(QMenuBar& bar, const QString& title) {
    for (QAction* action : bar.actions())
        if (QMenu* menu = action->menu(); menu && QString(menu->title()).remove('&') == title) return menu;
    return nullptr;
}

// A window's own Quit goes: the application's takes its key.
void removeOwnQuit(QMenuBar& bar) {
    for (QAction* top : bar.actions()) {
        QMenu* menu = top->menu();
        if (!menu) continue;
        for (QAction* action : menu->actions())
            if (action->shortcut() == QKeySequence(QKeySequence::Quit) &&
                !action->property(installedProperty).toBool()) {
                menu->removeAction(action);
                action->setShortcut({});
            }
    }
}

} // namespace

ApplicationMenuBar::ApplicationMenuBar(ApplicationMenuActions actions)
    : actions_(std::move(actions)) {
    qApp->installEventFilter(this);
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<QMainWindow*>(widget)) install(*window);
}

ApplicationMenuBar::~ApplicationMenuBar() {
    if (qApp) qApp->removeEventFilter(this);
}

bool ApplicationMenuBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType())
        if (auto* window = qobject_cast<QMainWindow*>(watched); window && window->isWindow())
            install(*window);
    return QObject::eventFilter(watched, event);
}

void ApplicationMenuBar::install(QMainWindow& window) {
    if (window.property(installedProperty).toBool()) return;
    window.setProperty(installedProperty, true);
    QMenuBar& bar = *window.menuBar();
    removeOwnQuit(bar);
    QAction* first = bar.actions().isEmpty() ? nullptr : bar.actions().first();
    for (const AppMenu& spec : applicationMenus()) {
        const QString title = menuText(spec.titleKey);
        QMenu* menu = menuTitled(bar, title);
        const bool merged = menu != nullptr;
        if (!menu) {
            menu = new QMenu(title, &bar);
            // The application menu leads; the others follow the window's own.
            if (spec.titleKey == applicationMenus().front().titleKey && first)
                bar.insertMenu(first, menu);
            else
                bar.addMenu(menu);
        }
        QAction* before = merged && !menu->actions().isEmpty() ? menu->actions().first() : nullptr;
        std::vector<std::pair<AppCommand, QAction*>> made;
        for (const AppMenuItem& item : spec.items) {
            auto* action = new QAction(menuText(item.titleKey), menu);
            action->setProperty(installedProperty, true);
            if (*item.shortcut) {
                action->setShortcut(QKeySequence(QString::fromUtf8(item.shortcut)));
                action->setShortcutContext(Qt::WindowShortcut);
            }
            menu->insertAction(before, action);
            const AppCommand command = item.command;
            QObject::connect(action, &QAction::triggered, this, [this, command] {
                if (actions_.state && !appCommandEnabled(command, actions_.state())) return;
                auto found = actions_.perform.find(command);
                if (found != actions_.perform.end() && found->second) found->second();
            });
            made.emplace_back(command, action);
        }
        if (before) menu->insertSeparator(before);
        QObject::connect(menu, &QMenu::aboutToShow, this, [this, made] {
            const AppMenuState state = actions_.state ? actions_.state() : AppMenuState{};
            for (const auto& [command, action] : made) {
                const bool available = actions_.perform.count(command) && actions_.perform.at(command);
                action->setEnabled(available && appCommandEnabled(command, state));
            }
        });
        // Shortcuts of disabled actions never fire: enabled again once the menu closes, and a
        // trigger checks the state itself.
        QObject::connect(menu, &QMenu::aboutToHide, this, [this, made] {
            for (const auto& [command, action] : made)
                action->setEnabled(actions_.perform.count(command) && actions_.perform.at(command));
        });
    }
}

} // namespace vtl
