// Inserting custom snippets: laid over at the current time or into the timeline with the room
// made and the transition time before the current time, one undo step for all of it, each media
// object on its own copy, and nothing inserted (but a beep and a notice naming the snippet) when
// its data or copies are missing or were tampered with.

#include "CustomSnippetTestSupport.h"
#include "model/CompositionMediaEntry.h"
#include "model/support/UndoRoundTrip.h"
#include "recorder/synthetic/SyntheticRecording.h"
#include "snippets/CustomSnippetGeneration.h"
#include "snippets/CustomSnippetInserter.h"
#include "snippets/SnippetDispatch.h"
#include "snippets/SnippetItem.h"
#include "snippets/VTLSnippetsProcessor.h"
#include "support/TestSourceDir.h"
#include "support/TimeMoveKeyForTests.h"

#include <algorithm>
#include <cmath>

namespace vtl::test {
namespace {

// Times are in seconds and the defaulted comparison is exact, which is why spans() rounds before
// it fills these in.
struct Span {
    double start;
    double end;
    bool operator==(const Span&) const = default;
};

// Lets a failed comparison print spans such as 3.5–13.5 instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Span& span) {
    return out << span.start << "–" << span.end;
}

// A test makes its snippet in a short-lived source composition, inserts it into target_ through
// inserter_, then reads the outcome from the target's container, undo manager and window. The
// catalog and the media of both compositions lie under one scratch folder.
class CustomSnippetInsertion : public ::testing::Test {
protected:
    CustomSnippetInsertion() { registerVisualObjectClasses(); }
    // The body of a destructor runs before the members are destroyed, so the files go while
    // catalog_ and target_ still exist. Nothing in the members' own teardown may count on files in
    // this folder.
    ~CustomSnippetInsertion() override { snippetfs::remove_all(folder_); }

    // A snippet of shapes with these spans, made in a composition of its own.
    std::shared_ptr<SnippetItem> makeSnippet(const std::vector<Span>& spans) {
        // The source lives only until the return, so a snippet that still leaned on its objects or
        // its registry would fail when inserted. Its temporary folder differs from the target's
        // for the same reason.
        SnippetTestComposition source(folder_ / "source-tmp");
        ObjectList objects;
        for (const Span& span : spans)
            objects.push_back(source.addShape(span.start, span.end));
        auto made = generatedSnippet(source, objects, "Boxes", catalog_);
        // An ASSERT cannot be used in a function that returns a value. Failure is therefore
        // recorded here and handed on as null, which callers must check before they dereference
        // the snippet.
        EXPECT_TRUE(made) << made.error();
        return made ? made.value() : nullptr;
    }

    // Inserts as the browser does and waits for the insertion to end (its media come in beside the
    // main thread first).
    Status insert(const SnippetItem& item, SnippetInsertMode mode, double transition, double time) {
        VTLSnippetsProcessor unused;
        const Status started = addSnippetToDocument(target_.document, item, mode, transition, time, unused,
                                                    SnippetBuilderRegistry::shared(), &inserter_);
        // A refusal at the start is returned without waiting, so lastInsertion() is not read for
        // an insertion that did not begin.
        if (!started) return started;
        EXPECT_TRUE(target_.window.waitForWork());
        // An insertion without an outcome becomes a failed Status, so the caller's assertion
        // reports it instead of reading an empty optional.
        return inserter_.lastInsertion().value_or(fail("the insertion did not end"));
    }

    // The spans of the target's objects, in time order.
    std::vector<Span> spans() {
        std::vector<Span> all;
        // Rounding to a thousandth removes the noise of sums such as 0.3 + 3.4, so that the result
        // equals the literal 3.7 exactly.
        for (const auto& object : target_.container().allObjects())
            all.push_back(
                {std::round(object->startTime() * 1000) / 1000, std::round(object->endTime() * 1000) / 1000});
        // Equal starts are ordered by their end, so {0, 0.3} comes before {0, 2} and the expected
        // lists do not depend on the container's order.
        std::sort(all.begin(), all.end(), [](const Span& a, const Span& b) {
            return a.start != b.start ? a.start < b.start : a.end < b.end;
        });
        return all;
    }

    // Must stay the first member: the initialisers of catalog_ and target_ below build their paths
    // from it.
    snippetfs::path folder_ = snippetScratchFolder("insertion");
    SnippetManager catalog_{folder_ / "support"};
    SnippetTestComposition target_{folder_ / "tmp"};
    CustomSnippetInserter inserter_{catalog_};
};

// The 10 s snippet starts at 4 − 0.5 = 3.5 and ends at 13.5. The clip is cut at 4, and its second
// half moves by 10 − 2 × 0.5 = 9, from 4–10 to 13–19. The snippet so overlaps its neighbours by
// 0.5 s at both ends.
TEST_F(CustomSnippetInsertion, InsertingIntoAClipSplitsItAndStartsTheTransitionTimeEarlier) {
    auto snippet = makeSnippet({{0, 10}});
    ASSERT_TRUE(snippet);
    target_.addShape(0, 10);
    // Clears the undo action of adding the clip, so that the round trip concerns the insertion
    // alone.
    target_.settle();
    UndoRoundTrip roundTrip(*target_.document.undoManager(), target_.document.objectsContainer());
    // The ASSERT inside the lambda leaves only the lambda, so the checks below run even when the
    // insertion failed.
    roundTrip.check("insert at 4 s with 0.5 s",
                    [&] { ASSERT_TRUE(insert(*snippet, SnippetInsertMode::Insert, 0.5, 4)); });
    EXPECT_EQ(spans(), (std::vector<Span>{{0, 4}, {3.5, 13.5}, {13, 19}}));
    // The two halves of the split clip are not counted as inserted; only the snippet's own object
    // is.
    ASSERT_EQ(inserter_.insertedObjects().size(), 1u);
    EXPECT_DOUBLE_EQ(inserter_.insertedObjects().front()->startTime(), 3.5);
}

TEST_F(CustomSnippetInsertion, WhereAndHowFarTheSnippetAndTheRestGo) {
    // The snippet runs from its earliest start to its latest end, 6 − 2 = 4 s, which is more than
    // either shape lasts. The shape that starts at 2 lands on the insertion point and the other
    // stays 1 s behind it.
    auto snippet = makeSnippet({{2, 4}, {3, 6}});
    ASSERT_TRUE(snippet);
    struct Case {
        const char* what;
        SnippetInsertMode mode;
        double transition;
        double time;
        std::vector<Span> expected;
    };
    // Laying over ignores the transition time and leaves the clip whole: 2–4 becomes 10–12 and 3–6
    // becomes 11–14. Without a transition the clip is cut at 5 and its rest moves by the full 4 s,
    // from 5–20 to 9–24.
    const Case cases[] = {
        {"laid over at the current time, distances kept",
         SnippetInsertMode::Overlay,
         0.5,
         10,
         {{0, 20}, {10, 12}, {11, 14}}},
        // The transition time becomes the current time: the rest moves 4 − 2 × 0.3.
        {"a transition longer than the current time starts at 0",
         SnippetInsertMode::Insert,
         0.5,
         0.3,
         {{0, 0.3}, {0, 2}, {1, 4}, {3.7, 23.4}}},
        {"inserted without a transition", SnippetInsertMode::Insert, 0, 5, {{0, 5}, {5, 7}, {6, 9}, {9, 24}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy of the list, so that removing objects from the container does not disturb the
        // loop, and the shared pointers keep each object alive while it is removed.
        const ObjectList previous = target_.container().allObjects();
        for (const auto& object : previous)
            target_.container().removeObject(object.get());
        target_.addShape(0, 20);
        // Drops the steps of the previous case and of this setup, otherwise the count of one below
        // would include them.
        target_.settle();
        ASSERT_TRUE(insert(*snippet, c.mode, c.transition, c.time));
        runMainLoopOnce(0);
        EXPECT_EQ(spans(), c.expected);
        // The cut, the move of the rest and the added shapes must undo together, so more than one
        // step here means that they were recorded apart.
        EXPECT_EQ(target_.document.undoManager()->undoStepCount(), 1u);
    }
}

TEST_F(CustomSnippetInsertion, EachMediaObjectShowsItsOwnCopy) {
    SnippetTestComposition source(folder_ / "source-tmp");
    // Two colours make the two files differ in content, which the comparison of bytes at the end
    // relies on.
    const auto red = writeSnippetPicture(folder_ / "red.png", Qt::red);
    const auto blue = writeSnippetPicture(folder_ / "blue.png", Qt::blue);
    auto made = generatedSnippet(source, {source.addImage(red, 0), source.addImage(blue, 1)}, "Two Pictures",
                                 catalog_);
    ASSERT_TRUE(made) << made.error();
    // The sources go: the inserted pictures must not need them.
    snippetfs::remove(red);
    snippetfs::remove(blue);
    ASSERT_TRUE(insert(*made.value(), SnippetInsertMode::Overlay, 0, 3));
    const ObjectList& inserted = inserter_.insertedObjects();
    // An ASSERT, because shown[0] and shown[1] are read after the loop.
    ASSERT_EQ(inserted.size(), 2u);
    std::vector<std::string> shown;
    for (const auto& object : inserted) {
        auto* visual = dynamic_cast<CompositionRectangularObject*>(object.get());
        ASSERT_TRUE(visual && visual->mediaEntry());
        // Compares addresses: the entry has to belong to the target's registry, not to that of the
        // composition the snippet was made in.
        EXPECT_EQ(&visual->mediaEntry()->sharedManager(), &target_.media);
        shown.push_back(snippetFileBytes(visual->mediaEntry()->dataPath()));
        // A missing copy read as an empty string would still differ from the other picture, so
        // each one is checked for content as well.
        EXPECT_FALSE(shown.back().empty()) << visual->mediaEntry()->dataPath();
    }
    EXPECT_NE(shown[0], shown[1]) << "each picture shows its own file";
}

// Kinds whose end does not follow their start when moved (a recording, a composition object) land
// whole, start and end, as the shapes do.
TEST_F(CustomSnippetInsertion, EveryKindLandsWithItsOwnLength) {
    SnippetTestComposition source(folder_ / "source-tmp");
    SyntheticRecordingSettings settings;
    settings.screen.width = 96;
    settings.screen.height = 64;
    settings.framesPerSecond = 5;
    // The expected end of the recording, 6 + 3 = 9, follows from this length.
    settings.seconds = 3;
    const snippetfs::path recording = folder_ / "three.vistrelRecord";
    ASSERT_TRUE(writeSyntheticRecording(recording.string(), settings));
    const snippetfs::path builtins =
        snippetfs::path(VISTREL_TEST_SOURCE_DIR) / ".." / ".." / "resources" / "QuartzObjects";
    snippetfs::create_directories(folder_ / "comet");
    for (const char* name : {"Comet1.qtz", "Particle1.png"})
        snippetfs::copy_file(builtins / name, folder_ / "comet" / name);
    const std::optional<ObjectList> recorded =
        source.document.addVistrelRecordFromPath(recording.string(), 0);
    // The optional is tested first, so a failed import is reported without being dereferenced.
    ASSERT_TRUE(recorded && recorded->size() == 1);
    const ObjectList comets =
        source.document.addQuartzCompositionsFromPaths({(folder_ / "comet" / "Comet1.qtz").string()}, 0);
    ASSERT_EQ(comets.size(), 1u);
    // Four seconds, unlike the recording's three, so that an object which took the other's length
    // would show up in the expected ends.
    comets.front()->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 4);
    auto made = generatedSnippet(source, {recorded->front(), comets.front()}, "Both", catalog_);
    ASSERT_TRUE(made) << made.error();

    target_.addShape(0, 20);
    target_.settle();
    ASSERT_TRUE(insert(*made.value(), SnippetInsertMode::Overlay, 0, 6));
    struct Expected {
        const char* kind;
        double start;
        double end;
    };
    for (const Expected e :
         {Expected{"CompositionVistrelTrack", 6, 9}, Expected{"CompositionQuartzObject", 6, 10}}) {
        SCOPED_TRACE(e.kind);
        std::shared_ptr<CompositionBaseObject> found;
        // Looked up by class name, so the test does not depend on the order in which the objects
        // were inserted.
        for (const auto& object : inserter_.insertedObjects())
            if (object->className() == e.kind) found = object;
        ASSERT_TRUE(found);
        EXPECT_DOUBLE_EQ(found->startTime(), e.start);
        EXPECT_DOUBLE_EQ(found->endTime(), e.end);
        // The snap times are held separately from the plain ones in this check, so a move that
        // updated just one pair is caught.
        EXPECT_DOUBLE_EQ(found->snapStartTime(), e.start);
        EXPECT_DOUBLE_EQ(found->snapEndTime(), e.end);
    }
}

// Each case makes a sound snippet, spoils one part of it and tries to insert it. The document and
// its undo steps must stay as they were, with one beep and one notice.
TEST_F(CustomSnippetInsertion, MissingOrTamperedDataInsertsNothing) {
    struct Case {
        const char* what;
        std::function<void(SnippetItem&)> spoil;
    };
    const Case cases[] = {
        {"the data file is gone",
         [&](SnippetItem& item) { snippetfs::remove(catalog_.snippetsDataPath() / item.identifier()); }},
        {"the data is not an archive",
         [&](SnippetItem& item) {
             // Opening the stream empties the file, and the temporary is closed at the end of the
             // statement, so the new content is on disk before the insertion reads it.
             std::ofstream(catalog_.snippetsDataPath() / item.identifier(), std::ios::binary)
                 << "not a plist";
         }},
        {"the media copy is gone",
         [&](SnippetItem& item) { snippetfs::remove(item.objectResourceMapping().begin()->second); }},
        {"the mapping leads out of the media folder",
         [&](SnippetItem& item) {
             for (auto& [objectID, path] : item.objectResourceMappingDictionary())
                 path = (catalog_.snippetsMediaPath() / ".." / "elsewhere.png").string();
         }},
        {"the mapping names another snippet's copy",
         [&](SnippetItem& item) {
             // Bound by reference, so the item's stored mapping itself changes.
             for (auto& [objectID, path] : item.objectResourceMappingDictionary())
                 path = (catalog_.snippetsMediaPath() / "other-1.png").string();
         }},
    };
    writeSnippetPicture(folder_ / "elsewhere.png", Qt::black);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new source and a new snippet for each case, so that the damage of one does not reach
        // the next.
        SnippetTestComposition source(folder_ / "source-tmp");
        auto picture = writeSnippetPicture(folder_ / "picture.png", Qt::yellow);
        auto made = generatedSnippet(source, {source.addImage(picture, 0)}, "Spoilt", catalog_);
        ASSERT_TRUE(made) << made.error();
        // The other copy really exists, so the case that points to it cannot be refused merely for
        // a missing file.
        writeSnippetPicture(catalog_.snippetsMediaPath() / "other-1.png", Qt::white);
        c.spoil(*made.value());
        target_.settle();
        const std::size_t before = target_.container().allObjects().size();
        // The window counts over all the cases, so the beep is measured against this value.
        const int beeps = target_.window.beeps;
        // Whether it is refused at the start or while the media come in, insert() gives back a
        // failed Status.
        const Status inserted = insert(*made.value(), SnippetInsertMode::Insert, 0.5, 1);
        ASSERT_FALSE(inserted);
        EXPECT_NE(inserted.error().find("Spoilt"), std::string::npos) << inserted.error();
        runMainLoopOnce(0);
        EXPECT_EQ(target_.container().allObjects().size(), before);
        EXPECT_EQ(target_.document.undoManager()->undoStepCount(), 0u);
        EXPECT_EQ(target_.window.beeps, beeps + 1);
        // Guards back(), which is undefined on an empty list.
        ASSERT_FALSE(target_.window.alerts.empty());
        EXPECT_EQ(target_.window.alerts.back().details, "Spoilt");
    }
}

} // namespace
} // namespace vtl::test
