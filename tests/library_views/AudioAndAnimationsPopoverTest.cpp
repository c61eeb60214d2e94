/*
 * Drives the audio effects and animations popovers with synthetic mouse events and checks what
 * reaches the composition, the undo stack and the drag data. Each test opens a popover through the
 * fixture, acts on a row, and then looks at whether the popover closed and what changed. Applying
 * or dragging closes the popover, so anything needed from it is copied beforehand and a new
 * pointer is fetched after each open(). The drag starter and the registered popover factory are
 * global and refer to a test's own objects, so the fixtures' destructors take them back.
 */
#include "EffectPopoverFixture.h"
#include "library/AnimationPreviewSample.h"
#include "library/LibraryEffectApplying.h"
#include "library/views/AnimationsPopoverViewController.h"
#include "library/views/LibraryAudioEffectsPopoverViewController.h"
#include "library/views/LibraryEffectDrag.h"
#include "mainwindow/views/CompositionSimpleViewer.h"
#include "objects/AnimationCatalog.h"
#include "objects/CompositionImageObject.h"
#include "support/TimeMoveKeyForTests.h"
#include "tracks/CompositionAudioTrackObject.h"

#include <QMouseEvent>
#include <gtest/gtest.h>

using namespace vtl;

namespace {

// Bytes that are no property list, or one that is not a dictionary, give an empty dictionary, so
// the caller's comparison fails instead of crashing.
PlistDictionary mimeDictionary(const QMimeData& data, const char* type) {
    // Kept in a local because the string_view below only points into it.
    const QByteArray bytes = data.data(QString::fromLatin1(type));
    Result<PropertyList> read =
        PropertyList::fromBytes(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    return read && read->dictionaryValue() ? *read->dictionaryValue() : PlistDictionary{};
}

// Pressed on the point and moved away with the button held, as a drag out of a list begins.
void dragFrom(QAbstractItemView& view, QPoint at) {
    QWidget* viewport = view.viewport();
    const auto send = [&](QEvent::Type type, QPoint point, Qt::MouseButton button) {
        // The button argument names the one that changed, which is none for a move; the held
        // buttons stay at left throughout, or the view would see a plain hover.
        QMouseEvent event(type, QPointF(point), QPointF(viewport->mapToGlobal(point)), button, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };
    send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    // Moves 4 + 4 = 8 pixels, still under Qt's default drag distance of 10; the next move, 80
    // pixels from the press, is well past it.
    send(QEvent::MouseMove, at + QPoint(4, 4), Qt::NoButton);
    send(QEvent::MouseMove, at + QPoint(40, 40), Qt::NoButton);
}

// The events a double click brings: press, release, press, double click, release.
void doubleClick(QAbstractItemView& view, QPoint at) {
    QWidget* viewport = view.viewport();
    // held is the state after the event, so a release reports no button down.
    const auto send = [&](QEvent::Type type, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(at), QPointF(viewport->mapToGlobal(at)), Qt::LeftButton, held,
                          Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
}

// Two audio tracks from 0 to 10 s beside the shapes.
class AudioEffectsPopoverTest : public test::EffectPopoverFixture {
protected:
    AudioEffectsPopoverTest() {
        // Loops over the members' addresses, so that each new track is stored in the member
        // itself.
        for (auto* track : {&soundA, &soundB}) {
            *track = makeModelObject<CompositionAudioTrackObject>(container());
            (*track)->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
            (*track)->setMovieStartTimeMovieEndTime(0, 10);
            container()->addObject(*track);
        }
        settle();
    }
    // A test's starter holds a reference to that test's local list and must not outlive it.
    ~AudioEffectsPopoverTest() override { setLibraryEffectDragStarter(nullptr); }

    std::shared_ptr<CompositionAudioTrackObject> soundA, soundB;
};

} // namespace

TEST_F(AudioEffectsPopoverTest, ADoubleClickAddsTheRowsEffectToTheTakersAndCloses) {
    // A shape is selected along with the two tracks and must not keep them from getting the
    // effect.
    select({red, soundA, soundB});
    auto* popover = open<LibraryAudioEffectsPopoverViewController>(popovers::audioEffects);
    ASSERT_TRUE(popover);
    QListWidget* list = popover->audioFiltersTableView();
    // Fourteen rows, 0 to 13; the calls below use row 14 as the first index past the end.
    ASSERT_EQ(list->count(), 14);
    EXPECT_EQ(list->item(0)->text(), "Low Pass");
    // Outside the rows: nothing, the popover stays.
    popover->tableviewDoubleClicked(14);
    EXPECT_TRUE(controller.popovers().hasPopover());
    const std::size_t steps = undoManager().undoStepCount();
    // A copy made before the double click, since the popover that owns the list closes with it.
    const PlistDictionary reverb = popover->audioFilters()[10];
    const QRect row = list->visualItemRect(list->item(10));
    doubleClick(*list, row.center());
    EXPECT_FALSE(controller.popovers().hasPopover());
    // The undo steps are counted after the pass has ended, here and below.
    endPass();
    EXPECT_EQ(undoManager().undoStepCount(), steps + 1) << "both tracks in one step";
    // Indirect proof that the effect arrived: a track that has it refuses a second one at 2 s, the
    // window's current time.
    EXPECT_FALSE(soundA->canAddEffectAtTime(reverb, 2));
    EXPECT_FALSE(soundB->canAddEffectAtTime(reverb, 2));

    // Nothing selected: nothing added, no step, the popover still closes.
    select({});
    popover = open<LibraryAudioEffectsPopoverViewController>(popovers::audioEffects);
    ASSERT_TRUE(popover);
    popover->tableviewDoubleClicked(0);
    EXPECT_FALSE(controller.popovers().hasPopover());
    endPass();
    // Still the one step from the first double click.
    EXPECT_EQ(undoManager().undoStepCount(), steps + 1);
}

TEST_F(AudioEffectsPopoverTest, ADragCarriesTheRowsEffectDictionary) {
    std::vector<std::unique_ptr<QMimeData>> drags;
    // Stands in for a real drag, which would wait for the user. It takes ownership of the data, so
    // the bytes can still be read after the popover has closed.
    setLibraryEffectDragStarter(
        [&](std::unique_ptr<QMimeData> data, QPixmap, QPoint) { drags.push_back(std::move(data)); });
    auto* popover = open<LibraryAudioEffectsPopoverViewController>(popovers::audioEffects);
    ASSERT_TRUE(popover);
    QListWidget* list = popover->audioFiltersTableView();
    // The popover goes when the drag starts.
    const PlistDictionary delay = popover->audioFilters()[13];
    dragFrom(*list, list->visualItemRect(list->item(13)).center());
    // Also guards the index below: without a drag there is no drags[0].
    ASSERT_EQ(drags.size(), 1u);
    EXPECT_EQ(mimeDictionary(*drags[0], audioEffectDragType), delay);
    EXPECT_FALSE(controller.popovers().hasPopover());
}

namespace {

// A catalogue of two categories, the second holding a bad group that is left out, and a clock the
// test sets.
class AnimationsPopoverTest : public test::EffectPopoverFixture {
protected:
    AnimationsPopoverTest() {
        // Fades alpha from 0 to 1 over 0.75 s, so frames taken at 0 and 0.5 s must differ; the
        // preview test relies on that.
        PropertyList fadeIn = PropertyList::dictionary({{"Name", "Animation_FadeIn"}, {"InsertionTime", 2}});
        fadeIn.set("Steps",
                   PropertyList::array({PropertyList::dictionary({{"Time", 0.0}, {"Alpha", 0.0}}),
                                        PropertyList::dictionary({{"Time", 0.75}, {"Alpha", 1.0}})}));
        PropertyList fades = PropertyList::dictionary({{"Name", "AnimationGroup_Fades"}});
        fades.set("Animations", PropertyList::array({fadeIn}));
        PropertyList spins = PropertyList::dictionary({{"Name", "AnimationGroup_Spins"}});
        PropertyList spin = PropertyList::dictionary({{"Name", "Animation_SpinOnce"}, {"InsertionTime", 2}});
        spin.set("Steps",
                 PropertyList::array({PropertyList::dictionary({{"Time", 0.0}, {"Rotation", 0.0}}),
                                      PropertyList::dictionary({{"Time", 1.0}, {"Rotation", 6.28}})}));
        // "Broken" has a name but neither InsertionTime nor Steps, and the outline must not list
        // it.
        spins.set("Animations", PropertyList::array({spin, PropertyList::dictionary({{"Name", "Broken"}})}));
        catalog = AnimationCatalog::fromPropertyList(PropertyList::array({fades, spins}));
        // The base constructor has already run registerLibraryEffectPopovers(), so this
        // registration comes later and is the one open() uses. The factory reads catalog when it
        // makes a controller, so a changed catalogue shows at the next open(); the clock reads now
        // at each call.
        registerCompositionViewController(popovers::animations, [this](
                                                                    CompositionMainWindowController& window) {
            return std::make_unique<AnimationsPopoverViewController>(window, catalog, [this] { return now; });
        });
    }
    ~AnimationsPopoverTest() override {
        // The base destructor closes the popover as well, but by then catalog and now are
        // destroyed, and the controller's clock reads now.
        controller.popovers().closeCurrentPopover();
        // The factory captured this, so it has to go before the fixture does.
        registerCompositionViewController(popovers::animations, nullptr);
        setLibraryEffectDragStarter(nullptr);
    }
    // Both indexes must exist: the category item is used without a null check.
    QTreeWidgetItem* group(AnimationsPopoverViewController& popover, int category, int index) {
        return popover.animationMarkerGroupOutlineView()->topLevelItem(category)->child(index);
    }

    AnimationCatalog catalog;
    // Not zero, so that a preview which used the clock's value directly, and not the time since
    // its start, would be noticed.
    double now = 100;
};

} // namespace

TEST_F(AnimationsPopoverTest, TheOutlineListsCategoriesAsHeadersAndGroupsAsLeaves) {
    auto* popover = open<AnimationsPopoverViewController>(popovers::animations);
    ASSERT_TRUE(popover);
    QTreeWidget* outline = popover->animationMarkerGroupOutlineView();
    ASSERT_EQ(outline->topLevelItemCount(), 2);
    EXPECT_EQ(outline->topLevelItem(0)->text(0), "Fades");
    EXPECT_EQ(outline->topLevelItem(1)->childCount(), 1) << "the bad group is left out";
    for (int c = 0; c < 2; ++c) {
        EXPECT_TRUE(outline->topLevelItem(c)->isExpanded()) << "the first two categories are open";
        EXPECT_FALSE(outline->topLevelItem(c)->flags() & Qt::ItemIsSelectable);
        // Headers stand for no group, so nothing can be applied or dragged from them.
        EXPECT_EQ(popover->animationGroupOfItem(outline->topLevelItem(c)), nullptr);
    }
    EXPECT_EQ(*popover->animationGroupOfItem(group(*popover, 1, 0))->find("Name")->stringValue(),
              "Animation_SpinOnce");

    // A double click on a header only closes it.
    QTreeWidgetItem* header = outline->topLevelItem(0);
    // Both categories start open, so the double click collapses this one; unlike one on a group,
    // it leaves the popover up.
    doubleClick(*outline, outline->visualItemRect(header).center());
    EXPECT_FALSE(header->isExpanded());
    EXPECT_TRUE(controller.popovers().hasPopover());

    // No catalogue: an empty outline.
    controller.popovers().closeCurrentPopover();
    // A file that cannot be read gives an empty catalogue, not an error.
    catalog = AnimationCatalog::fromFile("/nonexistent/Animations.plist");
    popover = open<AnimationsPopoverViewController>(popovers::animations);
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->animationMarkerGroupOutlineView()->topLevelItemCount(), 0);
    popover->applySelectedAnimationGroup();
    EXPECT_TRUE(controller.popovers().hasPopover()) << "Apply without a group only beeps";
}

TEST_F(AnimationsPopoverTest, ApplyNeedsAGroupAndAnObjectOnTheTimelineNow) {
    auto later = shape(Rect(10, 10, 40, 40), RGBAColor{1, 1, 1, 1});
    // shape() gives a life from 0 to 10 s; 5 to 8 s leaves out the window's current time of 2 s.
    later->setStartTimeEndTime(vtl::test::timeMoveKey(), 5, 8);
    settle();
    auto* popover = open<AnimationsPopoverViewController>(popovers::animations);
    ASSERT_TRUE(popover);
    QPushButton* apply = popover->applySelectedAnimationGroupButton();
    EXPECT_FALSE(apply->isEnabled()) << "no group";
    group(*popover, 0, 0)->setSelected(true);
    EXPECT_FALSE(apply->isEnabled()) << "nothing selected";
    select({later});
    EXPECT_FALSE(apply->isEnabled()) << "the selection is not on the timeline now";
    // One object alive now is enough; the one that is not does not disable the button.
    select({later, red, green});
    EXPECT_TRUE(apply->isEnabled()) << "follows the window's selection";

    const std::size_t steps = undoManager().undoStepCount();
    // click() does nothing on a disabled button, so this depends on the selection above.
    apply->click();
    EXPECT_FALSE(controller.popovers().hasPopover());
    endPass();
    EXPECT_EQ(undoManager().undoStepCount(), steps + 1) << "both shapes in one step";
    EXPECT_FALSE(red->states().empty());
    EXPECT_EQ(red->states().size(), green->states().size());
    EXPECT_TRUE(later->states().empty()) << "no keyframes outside an object's life";

    // A double click on a group applies it too.
    select({later, green});
    popover = open<AnimationsPopoverViewController>(popovers::animations);
    ASSERT_TRUE(popover);
    // The first Apply already gave green keyframes, so only a growing count shows that the second
    // group was applied.
    const std::size_t before = green->states().size();
    QTreeWidget* outline = popover->animationMarkerGroupOutlineView();
    doubleClick(*outline, outline->visualItemRect(group(*popover, 1, 0)).center());
    EXPECT_FALSE(controller.popovers().hasPopover());
    EXPECT_GT(green->states().size(), before);
}

TEST_F(AnimationsPopoverTest, ThePreviewLoopsOnceASecondAndStopsWithThePopover) {
    auto* popover = open<AnimationsPopoverViewController>(popovers::animations);
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isPreviewTimerRunning());
    CompositionSimpleViewer* viewer = popover->simpleViewer();
    EXPECT_EQ(viewer->objects(), ObjectList{popover->sample().sampleObject()});
    EXPECT_EQ(popover->sample().container()->undoManager(), nullptr) << "the preview records no undo";
    // The sample lives in a container of its own, so playing it cannot touch the document.
    EXPECT_NE(popover->sample().container().get(), container());
    EXPECT_GT(popover->sample().sampleObject()->originalImageSize().width, 0) << "the program's picture";
    group(*popover, 0, 0)->setSelected(true);
    // Sets the clock and ticks by hand, so the frames do not depend on real time. copy() detaches
    // the picture from whatever the viewer draws next.
    const auto frameAt = [&](double seconds) {
        now = 100 + seconds;
        popover->timerTimed();
        return viewer->drawFrame().copy();
    };
    const QImage start = frameAt(0.0), middle = frameAt(0.5);
    EXPECT_NE(start, middle) << "the fade shows";
    EXPECT_NEAR(viewer->time(), 0.5, 1e-9);
    // Time wraps at one second: 1.0 s shows the frame for 0 again, and 2.5 s the one for 0.5.
    EXPECT_EQ(frameAt(1.0), start) << "after a second it starts again";
    EXPECT_EQ(frameAt(2.5), middle);
    EXPECT_NEAR(viewer->time(), 0.5, 1e-9);

    // No tick after the popover has freed its resources.
    popover->freeResources();
    EXPECT_FALSE(popover->isPreviewTimerRunning());
}

TEST_F(AnimationsPopoverTest, ADragCarriesTheGroupDictionary) {
    std::vector<std::unique_ptr<QMimeData>> drags;
    setLibraryEffectDragStarter(
        [&](std::unique_ptr<QMimeData> data, QPixmap, QPoint) { drags.push_back(std::move(data)); });
    auto* popover = open<AnimationsPopoverViewController>(popovers::animations);
    ASSERT_TRUE(popover);
    QTreeWidget* outline = popover->animationMarkerGroupOutlineView();
    dragFrom(*outline, outline->visualItemRect(group(*popover, 1, 0)).center());
    ASSERT_EQ(drags.size(), 1u);
    // Item (1, 0) of the outline and animations[0] of the second group are both the spin, since
    // the bad entry after it was dropped.
    EXPECT_EQ(mimeDictionary(*drags[0], animationGroupDragType), catalog.groups()[1].animations[0].animation);
    EXPECT_FALSE(controller.popovers().hasPopover());
}
