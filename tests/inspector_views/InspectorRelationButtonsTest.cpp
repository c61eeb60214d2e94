// The mask group's Set Mask… and the dependencies group's Add… open the window's pickers, the ones
// the clip's menu opens, for the inspected object.

#include "inspector/views/InspectorPaneView.h"
#include "mainwindow/CompositionMainWindowController.h"
#include "mainwindow/PopoverManager.h"
#include "model/support/ModelFixture.h"
#include "support/ProcessEventsUntil.h"

#include <QApplication>
#include <QPushButton>
#include <any>
#include <gtest/gtest.h>

namespace vtl {
namespace {

// Answers true to each request without showing anything, so the window's popover manager treats
// the picker as open. The anchors are kept in call order and are only compared with null, never
// dereferenced.
class RecordingPresenter : public PopoverPresenter {
public:
    bool presentPopover(CompositionViewController&, const void* anchor, PopoverEdge,
                        PopoverClosing) override {
        anchors.push_back(anchor);
        return true;
    }
    void dismissPopover() override {}
    std::vector<const void*> anchors;
};

// Content that copies the info it is set up with into the PopoverInfo given at construction. It
// holds a plain pointer, so that PopoverInfo has to outlive the content.
class PickerContent : public CompositionViewController {
public:
    explicit PickerContent(PopoverInfo* info)
        : info_(info) {}
    void setupWithInfo(const PopoverInfo& info) override { *info_ = info; }

private:
    PopoverInfo* info_;
};

class InspectorRelationButtons : public test::ModelFixture {
protected:
    InspectorRelationButtons() {
        // The factories capture this fixture and are registered under the pickers' class names,
        // outside any object the fixture owns. The destructor therefore registers nullptr under
        // the same names, or a later lookup would call into a dead fixture.
        for (const char* className : {popovers::maskRelation, popovers::dependentTrack})
            registerCompositionViewController(className, [this](CompositionMainWindowController&) {
                return std::make_unique<PickerContent>(&info);
            });
        for (const auto& object : {plain, mask, masked, dependent}) {
            // All four objects ask for the same two groups, so differences between the buttons
            // come from the relations made below and not from the groups listed.
            object->setPropertyNames({"MaskProperties.nib", "DependentObjectPropertiesView.nib"});
            container()->addObject(object);
        }
        container()->establishMaskRelation(mask, masked);
        plain->addDependentTrack(dependent);
        dependent->setOwningTrack(plain);
        settle();
        host.setDocument(&document);
        host.popovers().setPresenter(&presenter);
        pane.resize(320, 600);
        pane.show();
        pane.setDocument(&document);
        QApplication::processEvents();
    }
    ~InspectorRelationButtons() override {
        // The popover is closed while its presenter is still installed and the fixture's info
        // still exists. The presenter is then taken out by hand because it is declared after the
        // host and so is destroyed before it.
        host.popovers().closeCurrentPopover();
        pane.setDocument(nullptr);
        host.popovers().setPresenter(nullptr);
        host.setDocument(nullptr);
        for (const char* className : {popovers::maskRelation, popovers::dependentTrack})
            registerCompositionViewController(className, nullptr);
    }

    // Gives the first button with this exact title that would show if the pane did, which passes
    // over buttons in hidden groups. It returns null when there is none, and select() relies on
    // that to tell whether the groups are up.
    QPushButton* button(const QString& title) const {
        for (QPushButton* found : pane.findChildren<QPushButton*>())
            if (found->text() == title && found->isVisibleTo(&pane)) return found;
        return nullptr;
    }
    bool select(const std::shared_ptr<CompositionBaseObject>& object) {
        // Through an empty selection, so that the groups seen are the new object's.
        host.editingState().setSelectedObjects({});
        // Without this wait the previous object's button would satisfy the second wait at once,
        // and the test would read stale groups.
        if (!test::processEventsUntil([&] { return button(QStringLiteral("Set Mask…")) == nullptr; }))
            return false;
        host.editingState().setSelectedObjects({object});
        // The groups follow the selection on the inspector's next turn.
        return test::processEventsUntil([&] { return button(QStringLiteral("Set Mask…")) != nullptr; });
    }

    std::shared_ptr<CompositionRectangularObject> plain = makeObject(0, 10);
    std::shared_ptr<CompositionRectangularObject> mask = makeObject(0, 10);
    std::shared_ptr<CompositionRectangularObject> masked = makeObject(0, 10);
    std::shared_ptr<CompositionRectangularObject> dependent = makeObject(0, 10);
    // The host is declared before the pane, which is built from it, so the pane is also destroyed
    // first.
    CompositionMainWindowController host;
    RecordingPresenter presenter;
    PopoverInfo info;
    InspectorPaneView pane{host};
};

TEST_F(InspectorRelationButtons, TheButtonsAreOfferedAsTheGroupsRulesSayAndOpenTheWindowsPickers) {
    struct Row {
        const char* selection;
        std::shared_ptr<CompositionBaseObject> object;
        bool setMask, addDependency;
    };
    // Being on either side of a mask relation turns Set Mask… off, and being a dependent turns
    // Add… off. The plain picture already owns a dependent track and still expects both buttons
    // on.
    const Row rows[] = {
        {"a plain picture", plain, true, true},
        {"a mask", mask, false, true},
        {"a masked picture", masked, false, true},
        {"a dependent track", dependent, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.selection);
        ASSERT_TRUE(select(row.object));
        QPushButton* setMask = button(QStringLiteral("Set Mask…"));
        QPushButton* add = button(QStringLiteral("Add…"));
        ASSERT_TRUE(setMask && add);
        EXPECT_EQ(setMask->isEnabled(), row.setMask);
        EXPECT_EQ(add->isEnabled(), row.addDependency);
        const struct {
            QPushButton* button;
            bool enabled;
            const char* picker;
        } pickers[] = {{setMask, row.setMask, popovers::maskRelation},
                       {add, row.addDependency, popovers::dependentTrack}};
        for (const auto& p : pickers) {
            if (!p.enabled) continue;
            SCOPED_TRACE(p.picker);
            // Emptied before each click, so an object left by the previous picker cannot satisfy
            // the checks below.
            info = {};
            p.button->click();
            EXPECT_EQ(host.popovers().currentClassName(), p.picker);
            ASSERT_FALSE(presenter.anchors.empty());
            EXPECT_NE(presenter.anchors.back(), nullptr) << "anchored at the group";
            const auto object = info.find("object");
            ASSERT_NE(object, info.end());
            // The cast needs the exact stored type: a pointer to a derived class put into the info
            // would throw here, even for the right object.
            EXPECT_EQ(std::any_cast<std::shared_ptr<CompositionBaseObject>>(object->second), row.object);
            EXPECT_EQ(info.count("clips"), 1u);
            // Closed so that the next picker's class name can only come from its own click.
            host.popovers().closeCurrentPopover();
        }
    }
}

} // namespace
} // namespace vtl
