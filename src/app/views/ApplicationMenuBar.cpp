#include "app/views/ApplicationMenuBar.h"

#include "mainwindow/MenuMnemonics.h"
#include "platform/foundation/Localization.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace vtl {

namespace {

constexpr const char* installedProperty = "vistrelApplicationMenus";
// Marks the Window menu's entries of document windows, made anew each time it opens.
constexpr const char* documentWindowProperty = "vistrelDocumentWindowEntry";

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

// Whether an item of the window's own menus answers the keys: the application's item for them is
// then left out, as two items on one key would leave it to neither.
bool ownItemAnswers(QMenuBar& bar, const QKeySequence& keys) {
    for (QAction* action : bar.findChildren<QAction*>())
        if (action->shortcut() == keys && !action->property(installedProperty).toBool()) return true;
    return false;
}

// Every title of the bar gets a letter of its own for Alt, the window's own marks kept first.
void giveTitlesMnemonics(QMenuBar& bar) {
    std::vector<QMenu*> menus;
    std::vector<std::string> titles;
    for (QAction* action : bar.actions())
        if (QMenu* menu = action->menu()) {
            menus.push_back(menu);
            titles.push_back(menu->title().toStdString());
        }
    titles = titlesWithMnemonics(titles);
    for (std::size_t i = 0; i < menus.size(); ++i)
        menus[i]->setTitle(QString::fromStdString(titles[i]));
}

// The title the window shows: its unsaved-changes mark in place of the placeholder.
std::string shownTitle(const QMainWindow& window) {
    QString title = window.windowTitle();
    title.replace(QStringLiteral("[*]"), window.isWindowModified() ? QStringLiteral("*") : QString());
    return title.toStdString();
}

// A window minimized for a recording comes back too: un-minimized, shown, raised and active.
void bringForward(QMainWindow& window) {
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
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
            if (*item.shortcut && ownItemAnswers(bar, QKeySequence(QString::fromUtf8(item.shortcut))))
                continue;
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
        const bool listsWindows = std::string(spec.titleKey) == "AppMenu_Window";
        QObject::connect(menu, &QMenu::aboutToShow, this, [this, made, menu, listsWindows, &window] {
            const AppMenuState state = actions_.state ? actions_.state() : AppMenuState{};
            for (const auto& [command, action] : made) {
                const bool available = actions_.perform.count(command) && actions_.perform.at(command);
                action->setEnabled(available && appCommandEnabled(command, state));
            }
            if (listsWindows) listDocumentWindows(*menu, window);
        });
        // Shortcuts of disabled actions never fire: enabled again once the menu closes, and a
        // trigger checks the state itself.
        QObject::connect(menu, &QMenu::aboutToHide, this, [this, made] {
            for (const auto& [command, action] : made)
                action->setEnabled(actions_.perform.count(command) && actions_.perform.at(command));
        });
    }
    giveTitlesMnemonics(bar);
}

void ApplicationMenuBar::listDocumentWindows(QMenu& menu, QMainWindow& owner) {
    for (QAction* action : menu.actions())
        if (action->property(documentWindowProperty).toBool()) {
            menu.removeAction(action);
            action->deleteLater();
        }
    const std::vector<QMainWindow*> windows =
        actions_.documentWindows ? actions_.documentWindows() : std::vector<QMainWindow*>{};
    if (windows.empty()) return;
    std::vector<std::string> titles;
    for (const QMainWindow* window : windows)
        titles.push_back(shownTitle(*window));
    const std::vector<std::string> entries = documentWindowEntryTitles(titles);
    QAction* separator = menu.addSeparator();
    separator->setProperty(documentWindowProperty, true);
    for (std::size_t i = 0; i < windows.size(); ++i) {
        auto* action = new QAction(QString::fromStdString(entries[i]), &menu);
        action->setProperty(documentWindowProperty, true);
        // The window the menu belongs to is ticked.
        action->setCheckable(windows[i] == &owner);
        action->setChecked(windows[i] == &owner);
        // The window may have gone by the time the entry is chosen.
        QObject::connect(action, &QAction::triggered, this, [target = QPointer<QMainWindow>(windows[i])] {
            if (target) bringForward(*target);
        });
        menu.addAction(action);
    }
}

} // namespace vtl
