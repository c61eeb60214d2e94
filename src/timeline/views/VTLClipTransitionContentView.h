#pragma once
// The body of a transition: a white box with a bar and an arrow and red marks at the transition's
// start and end, with a menu of its own. Owned by the clip's root item; main thread only.

#include "timeline/views/VTLClipBaseContentView.h"

#include <optional>

class QMenu;

namespace vtl {

class VTLClipTransitionContentView : public VTLClipBaseContentView {
    Q_OBJECT
public:
    using VTLClipBaseContentView::VTLClipBaseContentView;
    void repositionNameView() override;
    // Its own menu: copy the settings, and paste them while the clipboard holds settings that
    // can be pasted. The caller owns the menu.
    QMenu* makeTransitionMenu();
    void copyTransitionSettings();
    // False when the clipboard holds nothing that can be pasted.
    bool pasteTransitionSettings();

protected:
    void paintBody(QPainter& painter, const QRectF& exposed) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;
    // At the red marks: the handles move where the blend starts and ends.
    std::optional<TrimHandleFrames> ownTrimHandleFrames() const override;
};

} // namespace vtl
