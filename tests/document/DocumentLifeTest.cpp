// The document's life: what a new document holds, the observation of its container, the hand-over
// to its window, tear-down, undo announcements, and the controller's export progress.

#include "DocumentTestSupport.h"
#include "document/CompositionDocumentController.h"
#include "model/CompositionModelNotifications.h"
#include "model/SharedMediaManager.h"
#include "model/support/ModelFixture.h"
#include "objects/CompositionShapeObject.h"
#include "objects/CompositionTextObject.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "support/TimeMoveKeyForTests.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vtl::test {
namespace {

// Checks how a document starts, is observed, undoes changes and ends, and how the controller
// tracks several documents. The tests drive real documents through fake windows, counting
// statistics and notification observers, then compare the recorded calls and counts. The fixture
// gives a test its own scratch folder, media manager and document, while the controller tests do
// without it and create their documents themselves. Some work is deferred to the main loop, so
// tests turn the loop by hand before they check it, or check first to show that it was deferred.
class DocumentLife : public ::testing::Test {
protected:
    DocumentLife()
        : folder_(documentScratchFolder("life"))
        , media_(folder_ / "TemporaryResources") {
        registerVisualObjectClasses();
        document_.setSharedMediaManager(&media_);
        document_.setStatistics(&statistics_);
    }
    // This body runs before the members are destroyed, so the document ends while its media
    // manager and folder still exist. Some tests have already torn the document down, so this
    // relies on a second tearDown being harmless.
    ~DocumentLife() override {
        document_.tearDown();
        docfs::remove_all(folder_);
    }

    // Adds a rectangle lasting from 0 to 3 and returns shared ownership, so a test can remove the
    // object from the container and still hold it.
    std::shared_ptr<CompositionShapeObject> addShape() {
        auto shape = makeModelObject<CompositionShapeObject>(document_.objectsContainer().get(),
                                                             int32_t(ShapeKind::Rectangle));
        shape->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 3);
        document_.objectsContainer()->addObject(shape);
        return shape;
    }

    // Declaration order matters. media_ is built from folder_, so the folder must come first.
    // document_ is given the addresses of media_ and statistics_, so it comes last and is
    // destroyed before them.
    docfs::path folder_;
    SharedMediaManager media_;
    CountingStatistics statistics_;
    CompositionDocument document_;
};

TEST_F(DocumentLife, ANewDocumentHasTwoTracksAStepTimeAndNoUndo) {
    std::unique_ptr<CompositionDocument> made = CompositionDocument::makeNewDocument();
    EXPECT_EQ(made->objectsContainer()->countOfTracks(), 2u);
    EXPECT_EQ(made->timeScale(), 0.04);
    EXPECT_TRUE(made->canChangeStats());
    EXPECT_FALSE(made->undoManager()->canUndo());
    // This document is not the fixture's, so the test has to tear it down itself.
    made->tearDown();
    // Must be checked before identifier() is called, because asking for the identifier is what
    // creates it.
    EXPECT_FALSE(document_.hasIdentifier());
    const std::string identifier = document_.identifier();
    EXPECT_FALSE(identifier.empty());
    EXPECT_EQ(document_.identifier(), identifier) << "made once";
}

// The local shape pointer keeps the removed object alive, so lastAddedShape() turning empty shows
// that the removal cleared it, not that the object died. The text stays in the container and must
// still be remembered.
TEST_F(DocumentLife, RemovedObjectsAreForgottenAndSnippetPreviewsDropped) {
    auto shape = addShape();
    auto text = makeModelObject<CompositionTextObject>(document_.objectsContainer().get());
    text->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 3);
    document_.objectsContainer()->addObject(text);
    document_.setLastAddedShape(shape);
    document_.setLastAddedText(text);
    SnippetPreviewCache& cache = document_.snippetPreviewCache();
    cache.entry("snippet");
    document_.objectsContainer()->removeObject(shape.get());
    EXPECT_FALSE(document_.lastAddedShape());
    EXPECT_EQ(document_.lastAddedText(), text);
    // Removing an object empties the cache only in a later turn of the main loop, so the test
    // waits, with a limit of 2. The changes in the table below get no turn of the loop before
    // their check.
    EXPECT_TRUE(runMainLoopUntil([&] { return cache.empty(); }, 2)) << "a moment after the change";

    // What the previews are drawn over drops them at once.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"canvas",
         [&] {
             document_.objectsContainer()->setCanvasSize({100, 100});
         }},
        {"background colour",
         [&] { document_.objectsContainer()->setBackgroundColor1(RGBAColor::device(1, 0, 0, 1)); }},
        {"background kind", [&] { document_.objectsContainer()->setBackgroundKind(BackgroundKind::None); }},
        {"text presets", [] { SnippetPreviewCache::forgetEveryDocumentsPreviews(); }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        // The cache is refilled for each row, and the assertion confirms it, since otherwise the
        // emptiness left by the previous row would let the next one pass.
        cache.entry("snippet");
        ASSERT_FALSE(cache.empty());
        change();
        EXPECT_TRUE(cache.empty());
    }
}

TEST_F(DocumentLife, AnUndoAnnouncesTheChangeAndUpdatesTheTimeline) {
    FakeDocumentWindow window;
    document_.makeWindowControllers(&window);
    // Lets the work deferred by makeWindowControllers finish, then clears the undo stack, so that
    // canUndo() below can only be true because of the added shape.
    runMainLoopOnce(0);
    document_.undoManager()->removeAllActions();
    int changes = 0;
    auto& center = NotificationCenter::defaultCenter();
    ScopedNotificationObserver observer(center, center.addObserver(objectChangedNotificationName,
                                                                   document_.objectsContainer().get(),
                                                                   [&](const Notification&) { ++changes; }));
    addShape();
    runMainLoopOnce(0);
    ASSERT_TRUE(document_.undoManager()->canUndo());
    // Both baselines are taken after the add, so only what the undo causes is measured. The checks
    // ask for at least one more, not an exact number, because one undo may announce several
    // changes.
    const int updatesBefore = window.sequencerUpdates;
    changes = 0;
    document_.undoManager()->undo();
    EXPECT_GE(changes, 1);
    EXPECT_GT(window.sequencerUpdates, updatesBefore);
    // The window is a local and is gone before the fixture's destructor runs, so the document must
    // let go of it here.
    document_.tearDown();
    EXPECT_EQ(window.tearDowns, 1);
}

// Each case plays at 2.5 and is torn down twice. A document never saved counts one cancelled first
// save and no completed one; a saved document counts the reverse.
TEST_F(DocumentLife, TearDownEndsEverythingOnceAndCountsUnsavedDocuments) {
    struct Case {
        const char* name;
        bool saved;
        int cancelledCount;
    };
    for (const Case& c : {Case{"unsaved", false, 1}, Case{"saved", true, 0}}) {
        SCOPED_TRACE(c.name);
        CountingStatistics statistics;
        auto document = std::make_unique<CompositionDocument>();
        document->setSharedMediaManager(&media_);
        document->setStatistics(&statistics);
        if (c.saved) {
            ASSERT_TRUE(
                document->writeSafelyToURL((folder_ / "saved.vistrelcomposition").string(), PackageIcon::Skip)
                    .ok());
        }
        FakeDocumentWindow window;
        window.playing = true;
        window.editing.setCurrentTime(2.5);
        document->makeWindowControllers(&window);
        // Starts at a value that cannot be mistaken for the expected 2.5, so a missing
        // notification fails the check.
        double stoppedAt = -1;
        auto& center = NotificationCenter::defaultCenter();
        ScopedNotificationObserver observer(
            center, center.addObserver(didStopPlayNotification, document->objectsContainer().get(),
                                       [&](const Notification& note) {
                                           if (auto* t = note.value<double>("currentTime")) stoppedAt = *t;
                                       }));
        (void)document->identifier();
        document->tearDown();
        // The second call must add nothing: the statistics and the window's counters below still
        // have to show single calls.
        document->tearDown();
        EXPECT_EQ(statistics.counts["Recording_InitialSavedCancelled"], c.cancelledCount);
        EXPECT_EQ(statistics.counts["Recording_InitialSaved"], c.saved ? 1 : 0);
        EXPECT_EQ(stoppedAt, 2.5);
        EXPECT_FALSE(window.playing);
        EXPECT_EQ(window.inspectorClears, 1);
        EXPECT_EQ(window.menusHidden, 1);
        EXPECT_EQ(window.tearDowns, 1);
        EXPECT_FALSE(document->window());
        EXPECT_FALSE(document->hasIdentifier());
        EXPECT_TRUE(media_.entriesForDocument(document.get()).empty());
        EXPECT_FALSE(document->objectsContainer()->extractionInterrupted());
        runMainLoopOnce(0); // the deferred chapter-mark announcement finds the document torn down
    }
}

TEST_F(DocumentLife, ANewWindowWithoutSavedStateGetsItsGoodSizeAndTheChapterMarksAnnouncement) {
    FakeDocumentWindow window;
    int announcements = 0;
    auto& center = NotificationCenter::defaultCenter();
    ScopedNotificationObserver observer(center,
                                        center.addObserver(chapterMarksChangedNotification, &document_,
                                                           [&](const Notification&) { ++announcements; }));
    document_.makeWindowControllers(&window);
    EXPECT_EQ(window.goodInitialSizes, 1);
    EXPECT_FALSE(window.frameRestored);
    EXPECT_EQ(document_.objectsContainer()->languageScript(), -1);
    EXPECT_EQ(announcements, 0) << "deferred to a later turn";
    runMainLoopOnce(0);
    EXPECT_EQ(announcements, 1);
    document_.tearDown();
}

// Keeps only the latest values it was given. The initial progress of -1 matches no expected step,
// so a display that was never called is noticed.
class FakeProgressDisplay : public ExportProgressDisplay {
public:
    void setExportProgress(double p, bool s) override {
        progress = p;
        show = s;
    }
    double progress = -1;
    bool show = true;
};

TEST_F(DocumentLife, TheControllerShowsTheAverageProgressOfExportingDocuments) {
    FakeProgressDisplay display;
    CompositionDocumentController controller(&display);
    int countChanges = 0;
    auto& center = NotificationCenter::defaultCenter();
    ScopedNotificationObserver observer(center,
                                        center.addObserver(documentCountChangedNotification, &controller,
                                                           [&](const Notification&) { ++countChanges; }));
    CompositionDocument first, second;
    controller.addDocument(&first);
    controller.addDocument(&second);
    EXPECT_EQ(countChanges, 2);
    struct Step {
        double firstProgress, secondProgress;
        bool firstExporting, secondExporting;
        double shown;
        bool visible;
    };
    // Only exporting documents enter the average: 0.2 and 0.6 give 0.4, while in the third row the
    // finished first document is left out and 0.5 remains. The display is hidden when the average
    // reaches 1.0 and when nothing is exporting.
    const Step steps[] = {
        {0.2, 0.6, true, true, 0.4, true},
        {1.0, 1.0, true, true, 1.0, false},
        {1.0, 0.5, false, true, 0.5, true},
        {0.0, 0.0, false, false, 0.0, false},
    };
    for (const Step& step : steps) {
        // The steps reuse the same two documents, so both flags and both progress values are set
        // again before the display is read.
        first.objectsContainer()->setIsInExport(step.firstExporting);
        second.objectsContainer()->setIsInExport(step.secondExporting);
        first.setCurrentExportProgress(step.firstProgress);
        second.setCurrentExportProgress(step.secondProgress);
        EXPECT_DOUBLE_EQ(display.progress, step.shown);
        EXPECT_EQ(display.show, step.visible);
    }
    // Removing a document also tears it down and announces a new count, which makes three
    // announcements with the two additions.
    controller.removeDocument(&first);
    EXPECT_TRUE(first.isTornDown());
    EXPECT_EQ(controller.documents().size(), 1u);
    EXPECT_EQ(countChanges, 3);
    controller.removeDocument(&second);
}

TEST(DocumentControllerOpening, OpensUntitledDocumentsInTheRegisteredWindowAndClosesThemInTurn) {
    CompositionDocumentController controller;
    int countChanges = 0;
    auto& center = NotificationCenter::defaultCenter();
    ScopedNotificationObserver observer(center,
                                        center.addObserver(documentCountChangedNotification, &controller,
                                                           [&](const Notification&) { ++countChanges; }));
    // No window maker is registered yet, so the document opens without a window. That is why
    // windows[0] below belongs to the second document opened.
    CompositionDocument* windowless = controller.openUntitledDocumentAndDisplay();
    ASSERT_NE(windowless, nullptr);
    EXPECT_EQ(windowless->window(), nullptr);
    EXPECT_FALSE(windowless->undoManager()->canUndo());

    std::vector<std::unique_ptr<FakeDocumentWindow>> windows;
    controller.setWindowMaker([&](CompositionDocument& document) {
        windows.push_back(std::make_unique<FakeDocumentWindow>());
        document.setWindow(windows.back().get());
    });
    CompositionDocument* kept = controller.openUntitledDocumentAndDisplay();
    CompositionDocument* closable = controller.openUntitledDocumentAndDisplay();
    EXPECT_EQ(kept->window(), windows[0].get());
    EXPECT_EQ(countChanges, 3);

    std::vector<CompositionDocument*> asked;
    controller.setWindowCloser([&](CompositionDocument& document, std::function<void(bool)> closed) {
        asked.push_back(&document);
        closed(&document != kept); // the user keeps one open
    });
    // An optional tells a callback that never came from one that reported false.
    std::optional<bool> result;
    controller.closeAllDocuments([&](bool allClosed) { result = allClosed; });
    // Closing goes from the last opened to the first and stops at the first refusal. closable
    // closes, kept refuses, and windowless is not reached, so it stays open too.
    EXPECT_EQ(asked, (std::vector<CompositionDocument*>{closable, kept}));
    EXPECT_EQ(result, false);
    EXPECT_EQ(controller.documents(), (std::vector<CompositionDocument*>{windowless, kept}));

    controller.setWindowCloser([](CompositionDocument&, std::function<void(bool)> closed) { closed(true); });
    result.reset();
    controller.closeAllDocuments([&](bool allClosed) { result = allClosed; });
    EXPECT_EQ(result, true);
    EXPECT_TRUE(controller.documents().empty());
    EXPECT_EQ(countChanges, 6); // three opened, three closed
}

TEST(DocumentControllerOpening, ClosingAllAsksAboutUnsavedWorkFirstSoACancelLeavesEveryWindowOpen) {
    CompositionDocumentController controller;
    std::vector<std::unique_ptr<FakeDocumentWindow>> windows;
    controller.setWindowMaker([&](CompositionDocument& document) {
        windows.push_back(std::make_unique<FakeDocumentWindow>());
        document.setWindow(windows.back().get());
    });
    CompositionDocument* first = controller.openUntitledDocumentAndDisplay();
    // The edited document is the middle one, so asking it first cannot be confused with plain
    // opening order or its reverse.
    CompositionDocument* edited = controller.openUntitledDocumentAndDisplay();
    CompositionDocument* last = controller.openUntitledDocumentAndDisplay();
    // A step as the user makes it, closed when its coalescing time runs out.
    edited->undoManager()->customUndoGroupRegisterUndo(edited, "nudge", [] {});
    edited->undoManager()->closeUndoGroupFromTimer();
    ASSERT_TRUE(edited->isDocumentEdited());

    // The refusing pass has to come first, because it leaves all three documents open for the
    // second pass.
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "the edited one kept" : "all let go");
        std::vector<CompositionDocument*> asked;
        controller.setWindowCloser([&](CompositionDocument& document, std::function<void(bool)> closed) {
            asked.push_back(&document);
            closed(!(keep && &document == edited));
        });
        std::optional<bool> result;
        controller.closeAllDocuments([&](bool allClosed) { result = allClosed; });
        EXPECT_EQ(result, !keep);
        if (keep) {
            EXPECT_EQ(asked, (std::vector<CompositionDocument*>{edited}));
            EXPECT_EQ(controller.documents(), (std::vector<CompositionDocument*>{first, edited, last}));
        } else {
            // After the edited document, the others follow from the last opened to the first.
            EXPECT_EQ(asked, (std::vector<CompositionDocument*>{edited, last, first}));
            EXPECT_TRUE(controller.documents().empty());
        }
    }
}

} // namespace
} // namespace vtl::test
