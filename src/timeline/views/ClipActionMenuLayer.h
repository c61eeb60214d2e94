#pragma once
// Where the clips' hover action menus open: a view over the timeline's viewport that takes the
// pointer only where a menu's bubble is, so the timeline under it stays live. Menus go through the
// composition window when there is one (it closes them when the pointer wanders off and knows
// which menus are open); without a window the layer shows them itself. Made by the timeline pane
// as a child of the viewport; main thread only.

#include "platform/graphics/Image.h"
#include "platform/ui/View.h"
#include "timeline/ClipActionMenu.h"

#include <QPointF>
#include <functional>
#include <set>

class QGraphicsView;

namespace vtl {

class ClipActionCommands;
class VTLMenu;

class ClipActionMenuLayer final : public View {
    Q_OBJECT
public:
    struct Hooks {
        // The document's answers and commands; null while there is no document.
        std::function<ClipActionCommands*()> commands;
        std::function<double()> currentTime;
    };

    ClipActionMenuLayer(QGraphicsView& view, Hooks hooks);
    ~ClipActionMenuLayer() override;

    ClipActionCommands* actionCommands() const { return hooks_.commands ? hooks_.commands() : nullptr; }
    double currentTime() const { return hooks_.currentTime ? hooks_.currentTime() : 0; }
    // A modal sheet or dialog is up: no menu then.
    bool windowHasSheet() const;
    bool windowHasMenuOpen() const;

    // Opens the menu with its pointer at a scene point; false when the window refuses it.
    bool showMenu(VTLMenu& menu, QPointF scenePoint);
    void hideMenu(VTLMenu& menu);
    // The menu is closing (its delegate passes this on); the layer stops taking the pointer there.
    void menuWillClose(VTLMenu& menu);
    bool isShowingMenus() const { return !menus_.empty(); }

    bool isFlipped() const override { return true; }

private:
    void updateMask();

    QGraphicsView& view_;
    Hooks hooks_;
    // Every menu open in the layer, and those the layer opened itself (no window).
    std::set<VTLMenu*> menus_;
    std::set<VTLMenu*> shownWithoutWindow_;
};

// The picture of a menu item, drawn once.
ImageRef clipActionImage(ClipAction action);

} // namespace vtl
