/*
 * Drives the visualization preset views as a user would and checks both what they show and what
 * they write to the model. Presets come from controllers over a private defaults file, pass
 * through a menu model into the pop-up, and are edited in popovers that write back to the
 * controllers. The mouse group's test goes one step further, from the controls through the group
 * controller to a track, and back by a refresh. Two tests need no presets: one steps the click
 * preview's animation by hand and samples its pixels, the other enters names in the renaming
 * popover. Event processing between steps lets showing and closing take effect before they are
 * checked.
 */
#include "editing/EditingState.h"
#include "inspector/InspectorGroupPlan.h"
#include "inspector/MouseCursorVisualizationGroupController.h"
#include "inspector/MouseVisualizationController.h"
#include "inspector/TextVisualizationController.h"
#include "inspector/views/InspectorContentView.h"
#include "inspector/views/InspectorContentViewRegistry.h"
#include "inspector/views/MouseVisualizationConfigurationPopoverViewController.h"
#include "inspector/views/RenamingViewController.h"
#include "inspector/views/TextPropertiesPopoverViewController.h"
#include "inspector/views/VisualizationEditorView.h"
#include "inspector/views/VisualizationPresetComboBox.h"
#include "model/support/ModelFixture.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Popover.h"
#include "platform/ui/View.h"
#include "recordui/views/MouseVisualizationPreviewView.h"
#include "support/TimeMoveKeyForTests.h"
#include "tracks/CompositionVistrelTrack.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace vtl {
namespace {

namespace fs = std::filesystem;

// Preset stores over defaults of the test's own.
class PresetStores {
public:
    PresetStores()
        : file_(fs::path(::testing::TempDir()) / ("editor-views-" + std::to_string(::getpid()) + ".plist")) {
        fs::remove(file_);
    }
    ~PresetStores() { fs::remove(file_); }

private:
    // Declared ahead of the stores because members are initialized in this order: the defaults
    // need the path, and both controllers need the defaults.
    fs::path file_;

public:
    UserDefaults defaults{file_};
    MouseVisualizationController mouse{defaults};
    TextVisualizationController text{defaults};
};

TEST(VisualizationPresetPopup, TitlesAreDisabledPresetsIndentedAndActionsReselect) {
    PresetStores stores;
    auto mine = stores.mouse.copyOfVisualization(*stores.mouse.visualizationAtIndex(0));
    // The outer spaces and brackets would show any trimming or rewriting of the title on its way
    // to the pop-up. The name is set before the menu is built, since the menu is made from the
    // names at that time.
    mine->setName("  Mine (odd name) ");
    const VisualizationMenuModel menu =
        visualizationsMenuForObject(stores.mouse, nullptr, nullptr, true, true);
    VisualizationPresetComboBox box;
    std::vector<std::size_t> chosen;
    // The handler is given indexes into the menu's items, which is why chosen[0] can be looked up
    // there directly below.
    box.setChosenHandler([&](std::size_t index) { chosen.push_back(index); });
    box.setMenu(menu, menu.indexOfUid(mine->uid));

    EXPECT_EQ(box.currentText(), "  Mine (odd name) ") << "the name exactly";
    auto* model = qobject_cast<QStandardItemModel*>(box.model());
    ASSERT_TRUE(model);
    // Rows and menu items are matched through menuIndexOfRow and not by equal numbers, and a row
    // without an index is passed over.
    for (int row = 0; row < box.count(); ++row) {
        const std::optional<std::size_t> index = box.menuIndexOfRow(row);
        if (!index) continue; // a separator
        const VisualizationMenuItem& item = menu.items[*index];
        SCOPED_TRACE(item.title);
        EXPECT_EQ(model->item(row)->isEnabled(), item.kind != VisualizationMenuItem::Kind::SectionTitle);
        EXPECT_EQ(box.itemData(row, VisualizationPresetComboBox::indentationRole).toInt(),
                  item.kind == VisualizationMenuItem::Kind::Preset ? 1 : 0);
    }

    // The edit item runs, then the pop-up shows the chosen preset again.
    const int editRow = box.count() - 1;
    ASSERT_EQ(box.itemText(editRow), "Edit Presets…");
    // Setting the index in code doesn't emit activated, so the signal is sent by hand to complete
    // a user's choice.
    box.setCurrentIndex(editRow);
    emit box.activated(editRow);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(menu.items[chosen[0]].kind, VisualizationMenuItem::Kind::EditPresets);
    EXPECT_EQ(box.currentText(), "  Mine (odd name) ");
}

// --- The editors

class PresetEditorViews : public test::ModelFixture {
protected:
    // The track spans 0 to 10, so the playhead at 3 used by the mouse group's test lies inside it.
    PresetEditorViews() {
        track->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
        container()->addObject(track);
        settle();
    }
    PresetStores stores;
    std::shared_ptr<CompositionVistrelTrack> track = makeModelObject<CompositionVistrelTrack>(container());
};

TEST_F(PresetEditorViews, AddDuplicateRemoveAndRenameInTheMouseEditor) {
    MouseVisualizationConfigurationPopoverViewController editor(stores.mouse);
    std::vector<std::string> applied;
    editor.editor().setApplyHandler([&](const auto& v) { applied.push_back(v->name()); });
    editor.editor().setVisualization(stores.mouse.visualizationAtIndex(1), track, container());
    editor.show();
    QApplication::processEvents();
    EXPECT_EQ(editor.presetPopup()->currentText(), "Vistrel 2");
    EXPECT_TRUE(editor.nameField()->isReadOnly()) << "a built-in keeps its name";
    EXPECT_EQ(editor.strengthField()->value(), 4);
    EXPECT_TRUE(editor.filledBox()->isChecked());

    // A built-in can't be renamed, so the rest of the test works on a duplicate, which the editor
    // selects at once.
    QTest::mouseClick(editor.duplicateButton(), Qt::LeftButton);
    EXPECT_EQ(editor.presetPopup()->currentText(), "Copy of Vistrel 2");
    EXPECT_FALSE(editor.nameField()->isReadOnly());

    editor.nameField()->setFocus();
    editor.nameField()->selectAll();
    QTest::keyClicks(editor.nameField(), "Rings");
    EXPECT_EQ(editor.presetPopup()->currentText(), "Rings") << "the pop-up follows the typing";
    editor.nameField()->selectAll();
    // Deleting the selected text leaves the field empty, but the preset keeps the last name it
    // accepted.
    QTest::keyClick(editor.nameField(), Qt::Key_Backspace);
    EXPECT_EQ(editor.editor().currentlySelectedVisualization()->name(), "Rings")
        << "an empty name is refused";

    editor.strengthField()->setValue(6);
    // The editor hands presets out as their base type. The static cast is unchecked and holds only
    // because this editor works on the mouse store.
    EXPECT_EQ(std::static_pointer_cast<MouseVisualization>(editor.editor().currentlySelectedVisualization())
                  ->strength,
              6);

    QTest::mouseClick(editor.addButton(), Qt::LeftButton);
    EXPECT_EQ(editor.presetPopup()->currentText(), "New Visualization");
    QTest::mouseClick(editor.removeButton(), Qt::LeftButton);
    // After a removal the selection goes to the first preset, not back to "Rings", which was
    // selected before the addition. The apply handler hears of that new selection too.
    EXPECT_EQ(editor.presetPopup()->currentText(), "Vistrel 1");
    EXPECT_EQ(applied.back(), "Vistrel 1");
    // The three are "Vistrel 1", "Vistrel 2" and "Rings"; the added preset is gone again.
    EXPECT_EQ(stores.mouse.availableVisualizations().size(), 3u);
}

TEST_F(PresetEditorViews, TheFontDialogClosesWithItsEditor) {
    View anchor(Rect{{0, 0}, {120, 30}});
    anchor.show();
    auto* editor = new TextPropertiesPopoverViewController(stores.text);
    QPointer<TextPropertiesPopoverViewController> guard(editor);
    bool closed = false;
    std::shared_ptr<Popover> popover = showVisualizationEditor(
        editor, stores.text.visualizationAtIndex(0), nullptr, container(), [](const auto&) {}, &anchor,
        anchor.bounds(), [&] { closed = true; });
    QApplication::processEvents();
    EXPECT_EQ(editor->fontButton()->text(), "Helvetica 48 pt.");
    EXPECT_FALSE(editor->fontButton()->isEnabled()) << "a built-in keeps its font";
    // The font button is disabled for a built-in, so the click on it below would do nothing
    // without this duplicate.
    QTest::mouseClick(editor->duplicateButton(), Qt::LeftButton);
    QTest::mouseClick(editor->fontButton(), Qt::LeftButton);
    // A guarded pointer, because the dialog is deleted along with its editor and is still asked
    // about afterwards.
    QPointer<QFontDialog> dialog = editor->fontDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    QFont courier("Courier");
    courier.setPointSizeF(20);
    dialog->setCurrentFont(courier);
    // The size arrives in the user's preset as soon as the dialog's current font changes, without
    // the dialog being accepted.
    EXPECT_EQ(stores.text.visualizationsUser().front()->font().pointSize, 20);

    popover->close();
    QApplication::processEvents();
    EXPECT_TRUE(closed);
    // Right after closing the dialog may be hidden or already deleted, and both are accepted. Its
    // deletion is awaited only after the popover has been released.
    EXPECT_TRUE(!dialog || !dialog->isVisible());
    popover.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 30000)) << "gone with its editor";
}

// --- The click preview

TEST(MouseClickPreview, TicksOnlyWhileShownAndDrawsARingMidClick) {
    QWidget window;
    auto* preview = new MouseVisualizationPreviewView(&window);
    preview->setFrame(Rect{{0, 0}, {200, 120}});
    preview->setStrength(3);
    preview->setColor(ArchivedColor{1, 0, 0, 1, ArchivedColor::deviceRgb});
    preview->setSize(20);
    preview->setDuration(1);
    // The preview has all its settings but its window isn't shown yet, so being configured must
    // not start it.
    EXPECT_FALSE(preview->isPreviewing());
    window.show();
    QApplication::processEvents();
    EXPECT_TRUE(preview->isPreviewing());
    window.hide();
    // Checked without processing events first: the hide itself has to stop the ticking.
    EXPECT_FALSE(preview->isPreviewing()) << "a hidden preview does not tick";
    window.show();
    QApplication::processEvents();

    // Half-way through the click the rings lie 10, 20 and 30 points from the centre.
    preview->advanceAnimationTo(0.5);
    QImage half = preview->grab().toImage();
    // The view is 200 by 120, so its centre is (100, 60). The pixel at x = 110 lies on the first
    // ring, and x = 115 falls midway between the rings at 10 and 20.
    const QColor onRing = half.pixelColor(100 + 10, 60);
    EXPECT_GT(onRing.redF(), onRing.greenF() + 0.2) << "red ring expected";
    const QColor between = half.pixelColor(100 + 15, 60);
    // Grey has equal channels, so comparing red with green tells ring from background without
    // fixing the background's shade.
    EXPECT_LT(std::abs(between.redF() - between.greenF()), 0.05) << "grey between the rings";

    // During the pause only the well shows.
    preview->advanceAnimationTo(1.5);
    // The duration is 1, so 1.5 is past the end of the click and the fraction is back at zero.
    EXPECT_EQ(preview->fraction(), 0.0f);
    QImage pause = preview->grab().toImage();
    const QColor quiet = pause.pixelColor(100 + 10, 60);
    EXPECT_LT(std::abs(quiet.redF() - quiet.greenF()), 0.05);
}

// --- The mouse group's view

TEST_F(PresetEditorViews, TheMouseGroupsControlsWriteAtThePlayhead) {
    std::optional<InspectorGroupSpec> spec = inspectorGroupSpecForPropertyName("MouseVisualization.nib");
    MouseCursorVisualizationPropertiesViewController group(
        spec ? *spec : InspectorGroupSpec{"MouseVisualization.nib"}, &stores.mouse);
    EditingState editing;
    // The object, the time and the document are given to the group before its view is made, so the
    // view starts from a complete state.
    group.setCurrentObject(track);
    group.setCurrentTime(3);
    group.setCompositionDocument(container(), &editing);
    InspectorContentViewRegistry registry;
    registerBuiltInInspectorContentViews(registry);
    QWidget window;
    InspectorContentView* view = registry.makeView("MouseVisualization.nib", group, &window);
    ASSERT_TRUE(view);
    // Refreshes the view after the group reports changed values. The view is captured as a plain
    // pointer and belongs to the window, so the handler must not run once the window is gone.
    group.setValuesChangedHandler([view] { view->refresh(); });
    window.show();
    QApplication::processEvents();

    const QList<QCheckBox*> boxes = view->findChildren<QCheckBox*>();
    ASSERT_EQ(boxes.size(), 3);
    // The current value is read first and its opposite expected, so the check doesn't depend on
    // the track's default.
    const bool clicks = track->visualizesMouseEventsAtTime(3);
    QTest::mouseClick(boxes[1], Qt::LeftButton);
    EXPECT_EQ(track->visualizesMouseEventsAtTime(3), !clicks);
    QTest::mouseClick(boxes[2], Qt::LeftButton);
    EXPECT_TRUE(track->audiblizesMouseClicks());

    auto* kinds = view->findChild<QComboBox*>("visualizationKindPopupButton");
    ASSERT_TRUE(kinds);
    ASSERT_EQ(kinds->count(), 3) << "no recorded cursor images";
    const int blackDot = kinds->findData(int(MouseCursorKind::BlackDot));
    emit kinds->activated(blackDot);
    EXPECT_EQ(track->mouseCursorKindAtTime(3), MouseCursorKind::BlackDot);
    // Emitting activated doesn't move the combo box's own selection. The new kind can show here
    // only because the view took it up again after the write.
    EXPECT_EQ(kinds->currentData().toInt(), int(MouseCursorKind::BlackDot));

    auto* presets = view->findChild<VisualizationPresetComboBox*>("visualizationPresetPopup");
    ASSERT_TRUE(presets);
    const int row = presets->findText("Vistrel 2");
    ASSERT_GE(row, 0);
    emit presets->activated(row);
    ASSERT_TRUE(track->mouseVisualizationStyle());
    EXPECT_EQ(track->mouseVisualizationStyle()->name(), "Vistrel 2");
    EXPECT_EQ(presets->currentText(), "Vistrel 2");
    // Done while the document, the editing state and the view still exist; the window is destroyed
    // before the group when the test ends.
    group.tearDown();
}

// --- The renaming popover

TEST(RenamingPopover, ReturnRenamesAndClosesARefusedNameKeepsItOpen) {
    View anchor(Rect{{0, 0}, {120, 30}});
    anchor.show();
    std::vector<std::string> names;
    bool refuse = true;
    // The opener is shared by the whole program. It is needed only for the call below and is taken
    // out right after, which also sets up the last check.
    setRenamingPopoverOpener(RenamingViewController::opener());
    ASSERT_TRUE(openRenamingPopover({"Clip",
                                     [&](const std::string& name) -> Status {
                                         // Returns before recording, so names holds accepted names
                                         // alone. Flipping refuse later changes the answer for the
                                         // same open popover.
                                         if (refuse) return fail("taken");
                                         names.push_back(name);
                                         return {};
                                     }},
                                    &anchor, anchor.bounds()));
    setRenamingPopoverOpener({});
    QApplication::processEvents();
    // The field may hang below the application object or below a top-level window, which need not
    // be a child of it, so both are searched.
    auto* field = qApp->findChild<QLineEdit*>("renamingField");
    if (!field) {
        for (QWidget* top : QApplication::topLevelWidgets())
            if ((field = top->findChild<QLineEdit*>("renamingField"))) break;
    }
    ASSERT_TRUE(field);
    // The popup may be deleted when it closes, so later checks treat a null pointer as closed.
    QPointer<QWidget> popup = field->window();
    EXPECT_EQ(field->text(), "Clip");
    field->setText("  Intro ");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(popup && popup->isVisible()) << "a refused name keeps the popover";
    refuse = false;
    // The refused text is still in the field, so Return alone tries it again. The name arrives as
    // "Intro", without the spaces that were entered around it.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(names, std::vector<std::string>{"Intro"});
    QApplication::processEvents();
    EXPECT_TRUE(!popup || !popup->isVisible());
    EXPECT_FALSE(openRenamingPopover({}, &anchor, anchor.bounds())) << "no opener installed";
}

} // namespace
} // namespace vtl
