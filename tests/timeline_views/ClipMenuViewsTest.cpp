// The clip menus on screen: a QMenu built from a menu description, the contextual menu of a right click
// on the timeline, the clip details popover of a double click, and the mask and dependent-track
// pickers.

#include "TimelineWindowFixture.h"
#include "document/CompositionDocument.h"
#include "editing/EditingState.h"
#include "mainwindow/views/CompositionMainWindow.h"
#include "mainwindow/views/TimelinePaneRegistry.h"
#include "model/CompositionObjectsContainer.h"
#include "objects/CompositionRectangularObject.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Popover.h"
#include "timeline/ClipDetails.h"
#include "timeline/views/AnimatedScrollView.h"
#include "timeline/views/ClipMenuBuilder.h"
#include "timeline/views/SequencerClipMenus.h"
#include "timeline/views/SequencerPane.h"
#include "timeline/views/VTLClipBaseContentView.h"
#include "timeline/views/VTLClipBaseView.h"
#include "timeline/views/VTLSequencerClipDetailsPopoverController.h"
#include "timeline/views/VTLSequencerMaskRelationEstablishPopoverController.h"
#include "timeline/views/VTLSequencerView.h"
#include "ui/WidgetsTestEnvironment.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace vtl {
namespace {

// With literal set, the title is shown as written; otherwise it is a key that the menu looks up in
// the localized strings.
ClipMenuItem specItem(const char* title, ClipMenuAction action, bool literal = false) {
    ClipMenuItem item;
    item.title = title;
    item.literalTitle = literal;
    item.action = action;
    return item;
}

// Builds one menu holding a plain item, a separator, a filled and an empty submenu, a disabled
// title, a checked and an unchecked choice and a literal title. It then compares the actions by
// position and triggers some of them to see which items reach the callback.
TEST(ClipMenuBuilder, AMenuFollowsItsSpec) {
    ClipMenuItem separator;
    separator.kind = ClipMenuItem::Kind::Separator;
    ClipMenuItem header = specItem("Fades", ClipMenuAction::None, true);
    header.enabled = false;
    ClipMenuItem fade = specItem("Fade In", ClipMenuAction::AddAnimation, true);
    fade.indentation = 1;
    ClipMenuItem animations = specItem("_SequencerView_AddAnimationMenu", ClipMenuAction::None);
    animations.kind = ClipMenuItem::Kind::Submenu;
    animations.submenu = {header, fade};
    // Copied from the filled submenu, so the two differ only in having entries; that alone must
    // decide whether the item is enabled.
    ClipMenuItem empty = animations;
    empty.submenu.clear();
    ClipMenuItem title = specItem("_SequencerView_Stretch_Title", ClipMenuAction::None);
    title.enabled = false;
    ClipMenuItem checked = specItem("_SequencerView_StretchNone", ClipMenuAction::SetStretchMode);
    checked.indentation = 1;
    checked.checked = true;
    // The tag tells apart items that share an action: 0 and 1 for the two stretch modes here.
    checked.tag = 0;
    ClipMenuItem unchecked = specItem("_SequencerView_StretchRelative", ClipMenuAction::SetStretchMode);
    unchecked.indentation = 1;
    unchecked.tag = 1;
    const std::vector<ClipMenuItem> items = {
        specItem("_SequencerView_RemoveObjectMenuTitle", ClipMenuAction::RemoveObjects),
        separator,
        animations,
        empty,
        title,
        checked,
        unchecked,
        specItem("Print Debug info to console", ClipMenuAction::PrintDebugInfo, true)};
    // Declared before the menu because the callback refers to it, so the menu is destroyed first.
    std::vector<ClipMenuItem> chosen;
    std::unique_ptr<QMenu> menu(
        buildClipMenu(items, [&](const ClipMenuItem& item) { chosen.push_back(item); }));
    const QList<QAction*> actions = menu->actions();
    // One action for each item, the separator and the empty submenu included, so positions in the
    // menu match positions in the list.
    ASSERT_EQ(actions.size(), 8);
    EXPECT_EQ(actions[0]->text().toStdString(), localizedString("_SequencerView_RemoveObjectMenuTitle"));
    EXPECT_TRUE(actions[1]->isSeparator());
    ASSERT_TRUE(actions[2]->menu());
    const QList<QAction*> submenu = actions[2]->menu()->actions();
    ASSERT_EQ(submenu.size(), 2);
    EXPECT_EQ(submenu[0]->text(), "Fades");
    EXPECT_FALSE(submenu[0]->isEnabled()) << "a group header is not choosable";
    // The indentation is put in front of the title as part of the text, so the text ends with the
    // title but is longer than it.
    EXPECT_TRUE(submenu[1]->text().endsWith("Fade In"));
    EXPECT_GT(submenu[1]->text().size(), QString("Fade In").size()) << "indented";
    ASSERT_TRUE(actions[3]->menu());
    EXPECT_FALSE(actions[3]->isEnabled()) << "an empty submenu opens onto nothing";
    EXPECT_FALSE(actions[4]->isEnabled());
    EXPECT_TRUE(actions[5]->isCheckable() && actions[5]->isChecked());
    EXPECT_FALSE(actions[6]->isChecked());
    EXPECT_EQ(actions[7]->text(), "Print Debug info to console") << "literal titles stay as they are";

    // The triggers run in the order submenu item, stretch item, disabled header. The first two
    // fill chosen[0] and chosen[1], and the third must add nothing.
    submenu[1]->trigger();
    actions[6]->trigger();
    submenu[0]->trigger();
    ASSERT_EQ(chosen.size(), 2u) << "the header chose nothing";
    EXPECT_EQ(chosen[0].action, ClipMenuAction::AddAnimation);
    EXPECT_EQ(chosen[1].tag, 1);
}

// A window on a document of two clips on track 0, first (0–4 s) and second (6–10 s), and a third
// on track 1 (0–5 s).
class ClipMenuViews : public test::TimelineWindowFixture {
protected:
    ClipMenuViews() {
        first = addClip(0, 4, 0);
        second = addClip(6, 10, 0);
        third = addClip(0, 5, 1);
        openWindow();
    }

    // Context menu events and QTest take whole pixels, so the centre is rounded.
    QPoint bodyPoint(const CompositionBaseObject& object) { return bodyCentre(object).toPoint(); }
    // Looks through the top level only and compares the whole text, so an indented item or one
    // inside a submenu is not found. Returns null when nothing matches.
    QAction* actionTitled(QMenu& menu, const char* key) {
        for (QAction* action : menu.actions())
            if (action->text().toStdString() == localizedString(key)) return action;
        return nullptr;
    }

    std::shared_ptr<CompositionRectangularObject> first, second, third;
};

TEST_F(ClipMenuViews, ARightClickSelectsTheClipAndItsMenuRemovesItInOneStep) {
    // Another clip is selected first, so the selection checked below can only come from the right
    // click.
    window->controller().editingState().setSelectedObjects({third});
    QContextMenuEvent click(QContextMenuEvent::Mouse, bodyPoint(*second),
                            viewport()->mapToGlobal(bodyPoint(*second)));
    // sendEvent returns after the event is handled, so the menu must be shown without blocking for
    // the test to go on and use it.
    QApplication::sendEvent(viewport(), &click);
    QMenu* menu = pane().clipMenus().currentMenu();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(window->controller().editingState().selectedObjects(), ObjectList{second});
    // The second clip's menu ends with its neighbour items.
    const QList<QAction*> actions = menu->actions();
    EXPECT_EQ(actions.back()->text().toStdString(),
              localizedString("_SequencerView_TransitionToPreviousObject"))
        << "a plain clip blends but does not extend";

    QAction* remove = actionTitled(*menu, "_SequencerView_RemoveObjectMenuTitle");
    ASSERT_TRUE(remove);
    remove->trigger();
    menu->close();
    // The item's removal and the end of the undo group both come while events run. The step count
    // and the undo below are read only once the group is closed, at level 0.
    ASSERT_TRUE(test::processEventsUntil([&] {
        return !pane().scene().clipItemAsIs(*second) && document.undoManager()->groupingLevel() == 0;
    }));
    EXPECT_FALSE(document.objectsContainer()->containsObject(second.get()));
    EXPECT_FALSE(pane().scene().clipItemAsIs(*second));
    // Setting up the clips left no step of its own, so the removal is the only one and a single
    // undo brings the clip back.
    EXPECT_EQ(document.undoManager()->undoStepCount(), 1u);
    document.undoManager()->undo();
    EXPECT_TRUE(document.objectsContainer()->containsObject(second.get()));
}

TEST_F(ClipMenuViews, ADoubleClickOpensTheDetailsAndAnEntryMovesTheClip) {
    const QPoint at = bodyPoint(*second);
    QTest::mouseDClick(viewport(), Qt::LeftButton, {}, at);
    // The popover waits for the double click's release, as a popup shown mid-press would take it.
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, at);
    // The popover opens from the event loop and not inside the release, so the controller can be
    // asked for only after this wait.
    ASSERT_TRUE(test::processEventsUntil([&] {
        return pane().clipMenus().clipDetailsPopover() && pane().clipMenus().clipDetailsPopover()->isShown();
    }));
    VTLSequencerClipDetailsPopoverController* details = pane().clipMenus().clipDetailsController();
    ASSERT_TRUE(details);
    ASSERT_TRUE(pane().clipMenus().clipDetailsPopover()->isShown());
    // Index 2 is the seconds field. The clip runs from 6 to 10 s, so the start shows 06 and the
    // duration 04.
    const auto& start = details->startFields();
    EXPECT_EQ(start[2]->text(), "06");
    EXPECT_EQ(details->durationFields()[2]->text(), "04");
    start[2]->setValue(12);
    // Setting the value from code does not emit editingFinished, which is what a user's Enter or
    // loss of focus would send, so it is emitted by hand.
    emit start[2]->editingFinished();
    EXPECT_DOUBLE_EQ(second->snapStartTime(), 12);
    EXPECT_EQ(details->startFields()[2]->text(), "12");
    pane().clipMenus().clipDetailsPopover()->close();
    // Closing does not drop the controller at once; it goes while events are processed.
    EXPECT_TRUE(test::processEventsUntil([&] { return !pane().clipMenus().clipDetailsController(); }));
}

TEST_F(ClipMenuViews, ARefusedEntryBeepsAndShowsTheModelAgain) {
    auto solo = addClip(12, 14, 0);
    (void)solo;
    // The controller is built without a popover, so its two callbacks, the beep and the close
    // request, are simply counted.
    int beeps = 0, closes = 0;
    VTLSequencerClipDetailsPopoverController details(
        std::make_unique<ClipDetailsEditor>(*document.objectsContainer(), second),
        {[&] { ++beeps; }, [&] { ++closes; }});
    // Over the whole first clip: no drag could put it there.
    details.startFields()[2]->setValue(0);
    // Start 0 and duration 9 ask for 0–9 s, which covers the first clip's 0–4 s. Both values are
    // in place before the one signal, so they are judged together and answered with one beep.
    details.durationFields()[2]->setValue(9);
    emit details.startFields()[2]->editingFinished();
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(details.startFields()[2]->text(), "06") << "refilled from the model";
    EXPECT_EQ(details.durationFields()[2]->text(), "04");
    EXPECT_DOUBLE_EQ(second->snapStartTime(), 6);

    // The fixture still holds the clip, so the editor has to notice that it left the container.
    // The beep count plays no part here.
    document.objectsContainer()->removeObject(second.get());
    emit details.durationFields()[0]->editingFinished();
    EXPECT_EQ(closes, 1) << "the clip went: the popover closes without acting";
}

TEST_F(ClipMenuViews, ThePickersListCandidatesAndActOnADoubleClick) {
    PopoverManager& popovers = window->controller().popovers();
    // With an empty list of candidates the picker still opens, showing its hint in place of rows.
    ASSERT_TRUE(popovers.showMaskRelationPopover(first, {}, viewport(), PopoverEdge::MinY));
    auto* picker =
        dynamic_cast<VTLSequencerMaskRelationEstablishPopoverController*>(popovers.currentController());
    ASSERT_TRUE(picker);
    QLabel* hint = picker->noAppropriateTracksHintView();
    QTableView* table = picker->tableView();
    ASSERT_TRUE(hint && table);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->geometry().center(), QRect(QPoint(0, 0), table->size()).center())
        << "centred in the table";
    EXPECT_FALSE(picker->generateDependencyButton()->isEnabled());
    // The first picker is closed before the menu opens its own, so currentController() below can
    // only return the new one.
    popovers.closeCurrentPopover();

    // The button's menu offers the mask; its picker lists what may mask the first clip.
    const ObjectList objects =
        clipMenuObjects(first, ClipMenuOrigin::MenuButton, window->controller().editingState());
    for (const ClipMenuItem& item : clipMenuItems(first, objects, ClipMenuOrigin::MenuButton, {}))
        if (item.action == ClipMenuAction::SetMask) pane().clipMenus().perform(item);
    picker = dynamic_cast<VTLSequencerMaskRelationEstablishPopoverController*>(popovers.currentController());
    ASSERT_TRUE(picker);
    table = picker->tableView();
    EXPECT_FALSE(picker->noAppropriateTracksHintView()->isVisible());
    ASSERT_EQ(table->model()->rowCount(), 2) << "the second and the third clip";
    EXPECT_EQ(table->model()->headerData(0, Qt::Horizontal, Qt::UserRole).toString(), "name");
    // Row 0 is the second clip, and column 1 shows its start, 6 s, as a time code. Row 1 is
    // therefore the third clip.
    EXPECT_EQ(table->model()->data(table->model()->index(0, 1)).toString(), "00:00:06");
    table->selectRow(1);
    EXPECT_TRUE(picker->generateDependencyButton()->isEnabled());
    // The button follows the selection both ways. Leaving nothing selected also means the double
    // click below has to choose its row itself.
    table->clearSelection();
    EXPECT_FALSE(picker->generateDependencyButton()->isEnabled());
    // visualRect is in the coordinates of the table's viewport, so the events are sent to the
    // viewport and not to the table.
    const QRect row = table->visualRect(table->model()->index(1, 0));
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                    QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        // The button that changed is the left one throughout, but the held buttons must be empty
        // on a release, as Qt reports them.
        const bool down = type != QEvent::MouseButtonRelease;
        QMouseEvent event(type, row.center(), table->viewport()->mapToGlobal(row.center()), Qt::LeftButton,
                          down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(table->viewport(), &event);
    }
    // The popover closes and the undo group ends while events run; the step count is only final
    // once both are done.
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return !popovers.hasPopover() && document.undoManager()->groupingLevel() == 0; }));
    EXPECT_EQ(first->asVisual()->maskObject(), third) << "the double-clicked row";
    EXPECT_FALSE(popovers.hasPopover());
    EXPECT_EQ(document.undoManager()->undoStepCount(), 1u);
}

TEST_F(ClipMenuViews, APickerWhoseObjectWentClosesWithoutActing) {
    PopoverManager& popovers = window->controller().popovers();
    // The candidates are handed over directly here, so row 0 is the second clip, the one that
    // would become dependent.
    ASSERT_TRUE(
        popovers.showAddingDependentObjectPopover(first, {second, third}, viewport(), PopoverEdge::MinY));
    auto* picker = dynamic_cast<ClipRelationPopoverController*>(popovers.currentController());
    ASSERT_TRUE(picker);
    picker->tableView()->selectRow(0);
    // An undo takes the object away while the popover is open.
    document.objectsContainer()->removeObject(first.get());
    EXPECT_TRUE(test::processEventsUntil([&] { return !popovers.hasPopover(); }));
    // The selected candidate must stay untouched: closing because the object went is not the same
    // as confirming the choice.
    EXPECT_FALSE(second->isSubtrack());
}

} // namespace
} // namespace vtl
