#include "editing/EditingState.h"
#include "inspector/CompositionObjectPropertiesViewController.h"
#include "inspector/InspectorCollapseRecord.h"
#include "inspector/InspectorGroupPlan.h"
#include "model/CompositionModelNotifications.h"
#include "model/support/ModelFixture.h"
#include "support/InspectorTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>

namespace vtl {
namespace {

const std::vector<std::string> paneNibs = {
    "TranslationPropertiesView.nib",        "ObjectFramePropertiesView.nib",
    "ObjectFrameShadowPropertiesView.nib",  "CompositionInspectorReset.nib",
    "CompositionBackgroundPropertiesView",  "CompositionMetaDataProperties",
    "CompositionCanvasSizePropertyView",    "GlobalShadowPropertiesView",
    "CompositionInspectorMultipleSelection"};

class InspectorPane : public test::ModelFixture {
protected:
    InspectorPane() {
        test::registerRecordingControllers(registry, paneNibs);
        a->setPropertyNames({"TranslationPropertiesView.nib", "ObjectFramePropertiesView.nib",
                             "ObjectFrameShadowPropertiesView.nib"});
        b->setPropertyNames({"CompositionInspectorReset.nib", "TranslationPropertiesView.nib"});
        container()->addObject(a);
        container()->addObject(b);
        settle();
        pane.setHost(&host);
        pane.setDocument(document.objectsContainer(), &editing);
    }

    std::vector<std::string> groupKeys() const {
        std::vector<std::string> keys;
        for (const auto& group : pane.groups())
            keys.push_back(group.controller->serializationKey());
        return keys;
    }
    void select(ObjectList objects) { editing.setSelectedObjects(objects); }
    void giveHeights(double height) {
        for (std::size_t i = 0; i < pane.groups().size(); ++i)
            pane.setGroupContentHeight(i, height);
    }

    InspectorGroupRegistry registry;
    test::ManualInspectorScheduler scheduler;
    EditingState editing;
    test::RecordingPaneHost host;
    std::shared_ptr<CompositionRectangularObject> a = makeObject(0, 10);
    std::shared_ptr<CompositionRectangularObject> b = makeObject(0, 10);
    CompositionObjectPropertiesViewController pane{registry, scheduler};
};

using Content = CompositionObjectPropertiesViewController::Content;

TEST_F(InspectorPane, OneSelectedObjectShowsItsGroupsAtOnce) {
    select({a});
    EXPECT_EQ(pane.content(), Content::Object);
    EXPECT_EQ(groupKeys(), (std::vector<std::string>{"_Position", "_Frame", "_Shadow"}));
    for (const auto& group : pane.groups())
        EXPECT_EQ(group.controller->currentObject(), a);
}

TEST_F(InspectorPane, NothingOrSeveralSelectedWaitBeforeTheyEmptyThePane) {
    struct Case {
        const char* what;
        ObjectList selection;
        Content after;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {"nothing selected",
         {},
         Content::DocumentGroups,
         {"Canvas_Background", "Document_MetaData", "Document_CanvasSize", "Document_GlobalShadow"}},
        {"two selected", {a, b}, Content::MultipleSelection, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        select({a});
        select(c.selection);
        scheduler.advance(0.05);
        EXPECT_EQ(pane.content(), Content::Object) << "not before the wait is over";
        scheduler.advance(0.06);
        EXPECT_EQ(pane.content(), c.after);
        EXPECT_EQ(groupKeys(), c.keys);
    }
    // The document groups edit the composition, not an object, and the message has no title bar.
    select({});
    scheduler.advance(0.2);
    for (const auto& group : pane.groups()) {
        EXPECT_TRUE(group.controller->editsComposition());
        EXPECT_EQ(group.titleBarHeight, 28);
    }
    select({a, b});
    scheduler.advance(0.2);
    ASSERT_EQ(pane.groups().size(), 1u);
    EXPECT_EQ(pane.groups()[0].titleBarHeight, 0);
}

TEST_F(InspectorPane, ReselectingWithinTheWaitNeverShowsTheDocumentGroups) {
    select({a});
    const int before = host.replacements;
    select({});
    scheduler.advance(0.05);
    select({b});
    scheduler.advance(1);
    EXPECT_EQ(pane.content(), Content::Object);
    EXPECT_EQ(pane.shownObject(), b);
    EXPECT_EQ(host.replacements, before + 1) << "only b's groups were built";
    EXPECT_EQ(scheduler.pending(), 0u);
}

TEST_F(InspectorPane, GroupsStackWithCollapsedOnesCountingTheirTitleBar) {
    select({a});
    giveHeights(100);
    const auto ys = [&] {
        std::vector<double> y;
        for (const auto& group : pane.groups())
            y.push_back(group.y);
        return y;
    };
    EXPECT_EQ(ys(), (std::vector<double>{0, 128, 256}));
    EXPECT_EQ(pane.documentHeight(), 384);
    pane.setGroupExpanded(0, false);
    EXPECT_EQ(ys(), (std::vector<double>{0, 28, 156}));
    EXPECT_EQ(pane.documentHeight(), 284);
    pane.setGroupContentHeight(1, 50);
    EXPECT_EQ(ys(), (std::vector<double>{0, 28, 106}));
    pane.setGroupExpanded(0, true);
    EXPECT_EQ(ys(), (std::vector<double>{0, 128, 206}));
}

TEST_F(InspectorPane, CollapsedGroupsAreRememberedPerObjectAcrossSaving) {
    select({a});
    pane.setGroupExpanded(1, false);
    select({b});
    EXPECT_TRUE(pane.groups()[1].expanded) << "b's position group is b's own";
    select({a});
    EXPECT_FALSE(pane.groups()[1].expanded);
    EXPECT_TRUE(pane.groups()[0].expanded);

    // Saved and read into another window's pane.
    const PlistDictionary saved = pane.expandedCollapsedPropertyViewStates();
    EditingState otherEditing;
    CompositionObjectPropertiesViewController reopened(registry, scheduler);
    reopened.setExpandedCollapsedStates(saved);
    reopened.setDocument(document.objectsContainer(), &otherEditing);
    otherEditing.setSelectedObjects({a});
    EXPECT_FALSE(reopened.groups()[1].expanded);
}

TEST_F(InspectorPane, DocumentGroupCollapsesAreNotRemembered) {
    select({});
    scheduler.advance(0.2);
    pane.setGroupExpanded(0, false);
    EXPECT_TRUE(pane.expandedCollapsedPropertyViewStates().empty());
    select({a});
    select({});
    scheduler.advance(0.2);
    EXPECT_TRUE(pane.groups()[0].expanded);
}

TEST_F(InspectorPane, SavingDropsTheEntriesOfObjectsThatAreGone) {
    select({a});
    pane.setGroupExpanded(0, false);
    select({b});
    pane.setGroupExpanded(0, false);
    PlistDictionary stored = pane.record().dictionary();
    stored.set("no-such-object", PropertyList(PlistDictionary{{"_Position", PropertyList(true)}}));
    pane.setExpandedCollapsedStates(stored);
    const PlistDictionary saved = pane.expandedCollapsedPropertyViewStates();
    EXPECT_TRUE(saved.contains(a->uniqueID()));
    EXPECT_TRUE(saved.contains(b->uniqueID()));
    EXPECT_FALSE(saved.contains("no-such-object"));
}

TEST_F(InspectorPane, AnEmptyAndFillPairComesBackToTheScrollPosition) {
    struct Case {
        const char* what;
        double heightAtReturn;
        double expectedOffset;
    };
    const Case cases[] = {
        {"same height", 400, 120},
        {"within half a point", 400.3, 120},
        {"another height", 380, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        select({b});
        select({a});
        host.visible = 400;
        host.offset = 120;
        NotificationCenter::defaultCenter().post(emptyInspectorNotification, container());
        EXPECT_EQ(pane.content(), Content::MultipleSelection);
        host.visible = c.heightAtReturn;
        host.offset = 0;
        NotificationCenter::defaultCenter().post(fillInspectorNotification, container());
        EXPECT_EQ(pane.shownObject(), a);
        EXPECT_EQ(host.offset, c.expectedOffset);
    }
    // A dropped position is gone for good.
    const PropertyList* entry = pane.record().dictionary().find(a->uniqueID());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->get("y"), nullptr);
    EXPECT_EQ(entry->get("validForHeight"), nullptr);
}

TEST_F(InspectorPane, SelectionChangesAlwaysOpenAtTheTop) {
    select({a});
    host.offset = 200;
    select({b});
    EXPECT_EQ(host.offset, 0);
    host.offset = 90;
    select({a});
    EXPECT_EQ(host.offset, 0) << "a forced rebuild neither saves nor restores";
}

TEST_F(InspectorPane, FillFocusesTheNamedGroup) {
    select({a});
    NotificationCenter::defaultCenter().post(emptyInspectorNotification, container());
    NotificationCenter::defaultCenter().post(
        fillInspectorNotification, container(),
        {{"nibName", std::string("ObjectFramePropertiesView.nib")}, {"tag", std::int64_t{7}}});
    ASSERT_TRUE(host.focused.has_value());
    EXPECT_EQ(*host.focused, std::make_pair(std::size_t{1}, 7));
}

TEST_F(InspectorPane, PropertyNameChangesRebuild) {
    select({a});
    a->setPropertyNames({"CompositionInspectorReset.nib"});
    EXPECT_EQ(groupKeys(), std::vector<std::string>{"_Reset"});
}

TEST_F(InspectorPane, TimeStepsReachEveryGroupWithoutRebuilding) {
    select({a});
    const int builds = host.replacements;
    editing.setCurrentTime(3.5);
    EXPECT_EQ(host.replacements, builds);
    for (const auto& group : pane.groups())
        EXPECT_EQ(group.controller->currentTime(), 3.5);
}

TEST_F(InspectorPane, PlayingSkipsUnforcedRebuilds) {
    select({a});
    editing.setIsPlaying(true);
    pane.setCurrentObject(b, false);
    EXPECT_EQ(pane.shownObject(), a);
    pane.setCurrentObject(b, false, true);
    EXPECT_EQ(pane.shownObject(), b);
}

TEST_F(InspectorPane, AFrozenPaneIgnoresEverythingUntilResumed) {
    select({a});
    pane.stopObserving();
    EXPECT_EQ(pane.content(), Content::MultipleSelection);
    select({b});
    scheduler.advance(1);
    EXPECT_EQ(pane.content(), Content::MultipleSelection);
    pane.resumeObserving();
    select({a});
    EXPECT_EQ(pane.shownObject(), a);
}

// While frozen the pane says several objects are selected; resumed, it tells the truth about the
// selection as it then stands, even when that did not change while it was frozen.
TEST_F(InspectorPane, AResumedPaneShowsTheSelectionAsItNowStands) {
    struct Row {
        const char* what;
        ObjectList before, during;
        Content content;
        std::shared_ptr<CompositionBaseObject> shown;
    };
    const Row rows[] = {
        {"emptied while frozen", {a}, {}, Content::DocumentGroups, nullptr},
        {"nothing selected throughout", {}, {}, Content::DocumentGroups, nullptr},
        {"another object selected while frozen", {a}, {b}, Content::Object, b},
        {"the same object throughout", {a}, {a}, Content::Object, a},
        {"two objects selected while frozen", {}, {a, b}, Content::MultipleSelection, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        select(row.before);
        scheduler.advance(1);
        pane.stopObserving();
        select(row.during);
        scheduler.advance(1);
        pane.resumeObserving();
        scheduler.advance(1);
        EXPECT_EQ(pane.content(), row.content);
        if (row.shown) {
            EXPECT_EQ(pane.shownObject(), row.shown);
        }
    }
}

TEST_F(InspectorPane, ADeletedObjectIsLeftBeforeAnyGroupCanWriteToIt) {
    select({a});
    container()->removeObject(a.get());
    endPass();
    EXPECT_NE(pane.shownObject(), a);
    for (const auto& group : pane.groups())
        EXPECT_NE(group.controller->currentObject(), a);
}

TEST_F(InspectorPane, ARebuildAskedForDuringARebuildRunsOnTheNextTurn) {
    // A group that, while being set up, makes the selection change again.
    bool reentered = false;
    registry.registerController("CompositionInspectorReset.nib", [&](const InspectorGroupSpec& spec) {
        auto controller = std::make_unique<test::RecordingGroupController>(spec);
        if (!reentered) {
            reentered = true;
            pane.setCurrentObject(a, false, true);
        }
        return controller;
    });
    select({b});
    EXPECT_EQ(pane.shownObject(), b) << "the running rebuild finished with its own object";
    EXPECT_EQ(groupKeys(), (std::vector<std::string>{"_Reset", "_Position"}));
    scheduler.advance(0);
    EXPECT_EQ(pane.shownObject(), a);
}

} // namespace
} // namespace vtl
