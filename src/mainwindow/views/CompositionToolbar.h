#pragma once
// The composition window's fixed toolbar: the items of the default list built from their table
// (buttons, the shape, align and export pull-downs, the zoom pop-up, spaces), and the language
// chooser, kept from its first use and put in at its place only while the composition uses more
// than one language. Enabling follows the window controller's rules. Owned by the window; the
// controller is the window's and outlives it.

#include "mainwindow/MainWindowToolbar.h"
#include "platform/ui/Responder.h"

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QWidgetAction;
class QComboBox;
class QMenu;
class QWidget;

namespace vtl {

class CompositionMainWindowController;
class Toolbar;
class ToolbarItem;

class CompositionToolbar : public QObject, public Responder {
    Q_OBJECT
public:
    struct Commands {
        // A button's action ("showSnippets", "addText", …) with the button that sent it.
        std::function<void(const std::string& action, QWidget* sender)> perform;
        // The zoom pop-up chose the tag.
        std::function<void(int tag)> zoom;
    };

    CompositionToolbar(CompositionMainWindowController& controller, Commands commands, QWidget* parent);
    ~CompositionToolbar() override;

    Toolbar* toolbar() const { return toolbar_; }
    // The identifiers of the items shown, left to right.
    std::vector<std::string> itemIdentifiers() const;
    // The view of a shown item; null for none.
    QWidget* viewForItem(const std::string& identifier) const;
    ToolbarItem* item(const std::string& identifier) const;
    void validateItems();

    void showLanguageChooser(const std::vector<std::int32_t>& languageCodes, std::int32_t selected);
    void hideLanguageChooser();
    QComboBox* languagePopup() const { return languagePopup_; }
    QComboBox* zoomPopup() const { return zoomPopup_; }
    // Selects the zoom pop-up's item of the tag without sending it.
    void selectZoomTag(int tag);
    QMenu* exportMenu() const { return exportMenu_.get(); }
    QMenu* shapesMenu() const { return shapesMenu_.get(); }
    QMenu* alignMenu() const { return alignMenu_.get(); }

    // --- Responder
    std::optional<bool> validateToolbarItem(ToolbarItem& item) override;

private:
    std::unique_ptr<ToolbarItem> makeItem(const std::string& identifier);
    void buildLanguageItem();

    CompositionMainWindowController& controller_;
    Commands commands_;
    Toolbar* toolbar_;
    std::shared_ptr<QMenu> shapesMenu_;
    std::shared_ptr<QMenu> alignMenu_;
    std::shared_ptr<QMenu> exportMenu_;
    QComboBox* zoomPopup_ = nullptr;
    // The language chooser is kept while hidden; its action exists only while it is shown.
    std::unique_ptr<ToolbarItem> languageItem_;
    QComboBox* languagePopup_ = nullptr;
    QWidgetAction* languageAction_ = nullptr;
    bool languageShown_ = false;
    std::vector<std::int32_t> languageCodes_;
};

} // namespace vtl
