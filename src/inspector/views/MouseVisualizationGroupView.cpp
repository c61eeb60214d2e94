/*
 * Builds the content view of the mouse cursor group and ties its widgets to the group controller,
 * which holds the state. Reading callbacks pull from the controller's values when the view
 * refreshes; writing callbacks call its setters and pass the result on, so that a refusal can be
 * shown. The preset editor opens in a popover through an opener stored in the controller, and the
 * preset chosen there goes back to the same controller. Registration under a nib name is how the
 * pane reaches the maker.
 */
#include "inspector/views/MouseVisualizationGroupView.h"

#include "inspector/MouseCursorVisualizationGroupController.h"
#include "inspector/MouseVisualizationController.h"
#include "inspector/views/InspectorContentView.h"
#include "inspector/views/InspectorContentViewRegistry.h"
#include "inspector/views/MouseVisualizationConfigurationPopoverViewController.h"
#include "inspector/views/VisualizationEditorView.h"
#include "inspector/views/VisualizationPresetComboBox.h"
#include "objects/MouseVisualization.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Popover.h"
#include "platform/ui/View.h"
#include "tracks/CompositionTrackObject.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPointer>

namespace vtl {

namespace {

QString groupText(const char* key) {
    return QString::fromStdString(localizedString(key));
}

using Group = MouseCursorVisualizationPropertiesViewController;

// A controller of another class gives null before any widget is made. The callbacks keep the plain
// group pointer and call values() each time they run, so a refresh shows the present state and not
// the one at building.
InspectorContentView* makeMouseVisualizationView(InspectorGroupViewController& controller, QWidget* parent) {
    auto* group = dynamic_cast<Group*>(&controller);
    if (!group) return nullptr;
    auto* view = new InspectorContentView(parent);
    view->setObjectName(QString::fromStdString(controller.spec().nibName));
    view->setGroupController(group);

    view->addCheckBox(
        groupText("MouseVisualization_ShowCursor"), [group] { return group->values().visualizesMouseCursor; },
        [group](bool on) { return group->setVisualizesMouseCursor(on); },
        [group] { return group->values().enabled; });

    // The kind is the item's data, for reading and writing alike.
    auto* kinds = new QComboBox();
    kinds->setObjectName("visualizationKindPopupButton");
    // activated reports the user's choices only, so setting the index from code does not write.
    // The guarded pointer becomes null if the view is destroyed.
    QObject::connect(kinds, &QComboBox::activated, kinds, [group, kinds, shown = QPointer(view)](int row) {
        const QVariant kind = kinds->itemData(row);
        if (kind.isValid())
            InspectorContentView::showIfRefused(shown,
                                                group->setMouseCursorKind(MouseCursorKind(kind.toInt())));
    });
    view->addWidget(groupText("MouseVisualization_CursorKind"), kinds, [group, kinds] {
        const QSignalBlocker block(kinds);
        // The rows are rebuilt at each refresh, as the kinds on offer come from the controller's
        // values.
        kinds->clear();
        for (const MouseCursorKindItem& item : group->values().kinds)
            kinds->addItem(QString::fromStdString(item.title), int(item.kind));
        // An index of 2 selects the third row; no index gives -1, which leaves the box without a
        // selection.
        kinds->setCurrentIndex(group->values().kindIndex ? int(*group->values().kindIndex) : -1);
        kinds->setEnabled(group->values().enabled);
    });

    view->addCheckBox(
        groupText("MouseVisualization_ShowClicks"), [group] { return group->values().visualizesMouseEvents; },
        [group](bool on) { return group->setVisualizesMouseEvents(on); },
        [group] { return group->values().enabled; });

    // The editor's popover is placed beside a view laid over the preset pop-up.
    auto* presets = new VisualizationPresetComboBox();
    presets->setObjectName("visualizationPresetPopup");
    auto* anchor = new View();
    anchor->setObjectName("visualizationPresetAnchor");
    // As a child of the pop-up the anchor moves and ends with it.
    anchor->setParent(presets);
    // Lets clicks pass through the anchor to the pop-up beneath.
    anchor->setAttribute(Qt::WA_TransparentForMouseEvents);
    presets->setChosenHandler([group, shown = QPointer(view)](std::size_t index) {
        InspectorContentView::showIfRefused(shown, group->chooseMenuItem(index));
    });
    view->addWidget(groupText("MouseVisualization_Preset"), presets, [group, presets] {
        presets->setMenu(group->values().presetMenu, group->values().presetIndex);
        presets->setEnabled(group->values().enabled);
    });

    view->addCheckBox(
        groupText("MouseVisualization_ClickSounds"),
        [group] { return group->values().audiblizesMouseClicks; },
        [group](bool on) { return group->setAudiblizesMouseClicks(on); },
        [group] { return group->values().enabled; });

    QPointer<View> anchorGuard(anchor);
    QPointer<InspectorContentView> viewGuard(view);
    group->setPresetEditorOpener([group, anchorGuard, viewGuard] {
        std::shared_ptr<CompositionTrackObject> track = group->track();
        // Nothing opens when the group has no track or the pop-up has gone with its anchor.
        if (!track || !anchorGuard) return;
        // Sized at each opening, because the pop-up may have been resized since: at 180 by 24 the
        // anchor covers 0, 0 to 180, 24.
        if (QWidget* popUp = anchorGuard->parentWidget())
            anchorGuard->setFrame(Rect{{0, 0}, {double(popUp->width()), double(popUp->height())}});
        auto* editorView = new MouseVisualizationConfigurationPopoverViewController(group->store());
        std::shared_ptr<Popover> popover = showVisualizationEditor(
            editorView, track->mouseVisualizationStyle(), track, group->container(),
            [group, viewGuard](const std::shared_ptr<BaseVisualization>& chosen) {
                InspectorContentView::showIfRefused(viewGuard, group->setMouseVisualization(chosen));
            },
            anchorGuard, anchorGuard->bounds(),
            [group, alive = group->lifetime(), viewGuard] {
                // The group, or its view, may have gone while the popover was open.
                if (alive.expired()) return;
                // The closer is dropped first, as its popover is closing. The menu is then rebuilt
                // so that presets changed in the editor are taken up, and the refresh comes last
                // because it reads that menu.
                group->setPresetEditorCloser({});
                group->rebuildVisualizationsPopup();
                if (viewGuard) viewGuard->refresh();
            });
        // The controller stores the closer, so a strong pointer in it would keep the popover
        // alive. With the weak one, closing a popover that has gone does nothing.
        std::weak_ptr<Popover> weak = popover;
        group->setPresetEditorCloser([weak] {
            if (std::shared_ptr<Popover> open = weak.lock()) open->close();
        });
    });
    // Fills the widgets for the first time; until now the kinds and presets lists have no rows.
    view->refresh();
    return view;
}

} // namespace

void registerMouseVisualizationContentView(InspectorContentViewRegistry& registry) {
    // The name must match the nibName in the group's spec, since the pane looks the maker up by
    // it.
    registry.registerView("MouseVisualization.nib", makeMouseVisualizationView);
}

} // namespace vtl
