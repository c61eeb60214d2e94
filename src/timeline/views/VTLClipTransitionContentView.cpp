/*
 * Draws a transition's body and carries its settings to and from the clipboard. Painting and trim
 * handle placement both subtract the object's snap start time from the transition's global start
 * and end and scale by the same pixels per second, so marks and handles rest on the same numbers.
 * A right click builds a fresh menu whose actions call the copy and paste methods. The settings
 * travel as bytes under one clipboard type, which copying writes and which both the menu and
 * pasting read.
 */
#include "timeline/views/VTLClipTransitionContentView.h"

#include "model/CompositionBaseObject.h"
#include "model/TransitionCapability.h"
#include "objects/CompositionTransition.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "timeline/ClipActionCommands.h"
#include "timeline/ClipDrops.h"
#include "timeline/SequencerGeometry.h"
#include "timeline/TransitionClipRules.h"
#include "timeline/views/ClipViewSupport.h"
#include "timeline/views/VTLClipDescriptionView.h"

#include <QApplication>
#include <QClipboard>
#include <QGraphicsSceneContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

namespace vtl {

using detail::bodyItemRect;
using detail::rectOf;
using detail::selectedControlColor;

// Stretches the name over the clip's full width from x 0 and keeps its own y and height. Without a
// name view nothing happens.
void VTLClipTransitionContentView::repositionNameView() {
    if (VTLClipDescriptionView* name = nameView()) {
        name->setPos(0, name->pos().y());
        name->setSize(QSizeF(width(), name->boundingRect().height()));
    }
}

namespace {

std::optional<PlistDictionary> clipboardTransitionSettings() {
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    if (!mime || !mime->hasFormat(transitionSettingsClipboardType)) return std::nullopt;
    const QByteArray bytes = mime->data(transitionSettingsClipboardType);
    return readTransitionSettingsPayload(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

} // namespace

QMenu* VTLClipTransitionContentView::makeTransitionMenu() {
    auto* menu = new QMenu;
    // popup() returns at once, so the menu has to delete itself when it closes. A caller that
    // never shows it must delete it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu can outlive this item. The guarded pointer turns null when the view goes, and the
    // actions then do nothing.
    QPointer<VTLClipTransitionContentView> self(this);
    menu->addAction(QString::fromStdString(localizedString("Sequencer_Copy_Transition_Settings")), [self] {
        if (self) self->copyTransitionSettings();
    });
    // The payload is decoded here and not just looked up by format, so unreadable bytes do not
    // bring up the paste entry.
    if (clipboardTransitionSettings())
        menu->addAction(QString::fromStdString(localizedString("Sequencer_Paste_Transition_Settings")),
                        [self] {
                            if (self) self->pasteTransitionSettings();
                        });
    return menu;
}

void VTLClipTransitionContentView::copyTransitionSettings() {
    const auto* transition = dynamic_cast<const CompositionTransition*>(object());
    // For another kind of object the clipboard keeps what it had.
    if (!transition) return;
    const std::vector<std::uint8_t> bytes = transitionSettingsPayload(transition->serializedSettings());
    auto* mime = new QMimeData;
    mime->setData(transitionSettingsClipboardType,
                  QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    // The clipboard takes ownership of the mime data.
    QApplication::clipboard()->setMimeData(mime);
}

bool VTLClipTransitionContentView::pasteTransitionSettings() {
    auto* transition = dynamic_cast<CompositionTransition*>(const_cast<CompositionBaseObject*>(object()));
    // Read anew, because the clipboard may have changed since the menu was built.
    const std::optional<PlistDictionary> settings = clipboardTransitionSettings();
    if (!transition || !settings) return false;
    // The namespace is needed: inside the class the plain name finds this method and not the free
    // function.
    if (Status pasted = vtl::pasteTransitionSettings(*transition, *settings); !pasted) {
        logMessage("Transition settings: " + pasted.error());
        return false;
    }
    return true;
}

void VTLClipTransitionContentView::contextMenuEvent(QGraphicsSceneContextMenuEvent* event) {
    // Accepting keeps the event from going on to the items beneath.
    event->accept();
    makeTransitionMenu()->popup(event->screenPos());
}

// The order of painting matters: the selection tint goes over the bar and arrow, and the red marks
// come last so that the tint does not dull them. The exposed rectangle is not used; the whole body
// is painted.
void VTLClipTransitionContentView::paintBody(QPainter& painter, const QRectF&) {
    const QRectF bounds = boundingRect();
    const Rect b = rectOf(bounds);
    const QColor barColour = isSelectedLook() ? selectedControlColor() : QColor(200, 200, 200);
    painter.fillRect(bounds, Qt::white);
    painter.fillRect(QRectF(0, 0, bounds.width(), ClipContentPainter::topBarHeight), barColour);
    const TransitionArrow arrow = transitionArrow(b);
    painter.setRenderHint(QPainter::Antialiasing);
    // The shaft is optional, while the head is drawn in any case.
    if (arrow.shaft) painter.fillRect(bodyItemRect(*arrow.shaft), barColour);
    const QRectF head = bodyItemRect(arrow.head);
    QPainterPath triangle;
    triangle.moveTo(head.topLeft());
    triangle.lineTo(head.right(), head.center().y());
    triangle.lineTo(head.bottomLeft());
    triangle.closeSubpath();
    painter.fillPath(triangle, barColour);
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (isSelectedLook()) {
        QColor tint = selectedControlColor();
        tint.setAlphaF(ClipContentPainter::selectionTintAlpha);
        painter.fillRect(bounds, tint);
    }
    if (const TransitionCapability* transition = object()->asTransition()) {
        // Marks are placed from the body's left edge, so global times become offsets: with a snap
        // start of 12 s, a transition from 12.5 to 14 s gives 0.5 and 2 s.
        const double start = object()->snapStartTime();
        for (const Rect& mark : transitionMarks(transition->transitionStartTimeInGlobalTime() - start,
                                                transition->transitionEndTimeInGlobalTime() - start,
                                                pixelsPerSecond(), b.height()))
            painter.fillRect(bodyItemRect(mark), Qt::red);
    }
}

// Uses the same offsets as the red marks in paintBody, so a change to one must be made to the
// other. An object that is no transition gives no frames.
std::optional<TrimHandleFrames> VTLClipTransitionContentView::ownTrimHandleFrames() const {
    const TransitionCapability* transition = object()->asTransition();
    if (!transition) return std::nullopt;
    const double start = object()->snapStartTime();
    return transitionTrimHandleFrames(Rect(0, 0, width(), boundingRect().height()),
                                      transition->transitionStartTimeInGlobalTime() - start,
                                      transition->transitionEndTimeInGlobalTime() - start, pixelsPerSecond());
}

} // namespace vtl
