// Copy and paste of composition objects: what the archive carries for transitions, pasting into
// the same document (times, tracks, names, shared media, selection, one undo step), into another
// document of the same run (media copied, the canvas question only for a larger picture), and the
// payloads that are refused with a beep and change nothing.

#include "DocumentImportSupport.h"
#include "MediaFixtures.h"
#include "model/support/UndoRoundTrip.h"
#include "objects/CompositionImageObject.h"
#include "objects/CompositionTransition.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "support/TimeMoveKeyForTests.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <set>

namespace vtl {
namespace {

namespace fs = std::filesystem;

// Runs copy and paste between two documents that share a media manager and a pasteboard. A test
// fills a container, settles the document so that its undo stack is empty, selects objects,
// copies, and pastes into the same document or the other one. Refused pastes are judged by beeps
// and by comparing archives of the whole container before and after. Pasting media into the other
// document copies files beside the main thread, so the main loop has to run until the progress
// sheet is gone before results are checked. Pictures are made once per name, so a name must stand
// for one size.
std::string pictureFile(const std::string& name, int width, int height) {
    const std::string path = test::scratchFolder() + "/paste-" + name + ".png";
    if (!fs::exists(path)) {
        EXPECT_TRUE(test::runCommand(
            "ffmpeg -nostdin -v error -y -f lavfi -i color=c=red:s=" + std::to_string(width) + "x" +
            std::to_string(height) + " -frames:v 1 '" + path + "'"));
    }
    return path;
}

// A window that counts the progress sheets the document puts over it while work runs beside the
// main thread.
class PasteTestWindow : public test::ImportTestWindow {
public:
    // Keeps both a history and a balance: the titles tell how many sheets were ever shown, while
    // sheetsUp tells whether one is up now and falls back to 0 when each begin was matched by an
    // end.
    void beginProgressSheet(const std::string& titleKey) override {
        sheetTitles.push_back(titleKey);
        ++sheetsUp;
    }
    void endProgressSheet() override { --sheetsUp; }
    std::vector<std::string> sheetTitles;
    int sheetsUp = 0;
};

// Two documents of one run: one media manager, one pasteboard.
class DocumentCopyPaste : public ::testing::Test {
protected:
    // The media manager's folder is built from folder_, which works because folder_ is declared
    // before media_ and so is initialised first. Both sides then get the same manager and
    // pasteboard, which makes them documents of one run.
    DocumentCopyPaste()
        : folder_(fs::path(test::scratchFolder()) / "copy-paste")
        , media_(folder_ / "TemporaryResources") {
        registerVisualObjectClasses();
        for (auto* side : {&a_, &b_}) {
            side->document.setSharedMediaManager(&media_);
            side->document.setWindow(&side->window);
            side->document.setPasteboard(&pasteboard_);
        }
    }
    // The window is detached first because in Side it is declared after the document and so is
    // destroyed before it; the document would otherwise keep a pointer to a dead window. Each
    // document's media entries are dropped while the manager still exists.
    ~DocumentCopyPaste() override {
        for (auto* side : {&a_, &b_}) {
            side->document.setWindow(nullptr);
            side->document.objectsContainer()->tearDownObjects();
            media_.removeEntriesForDocument(&side->document);
        }
    }
    struct Side {
        CompositionDocument document;
        PasteTestWindow window;
        CompositionObjectsContainer& container() { return *document.objectsContainer(); }
    };

    // Every clip gets the same name, "Clip". Pasting two of them therefore also tests how copies
    // with clashing names are numbered.
    std::shared_ptr<CompositionRectangularObject> clip(Side& side, double start, double end) {
        auto object = makeModelObject<CompositionRectangularObject>(&side.container());
        object->setStartTimeEndTime(vtl::test::timeMoveKey(), start, end);
        object->setName("Clip");
        side.container().addObject(object);
        return object;
    }
    // Empties the undo stack after a test's set-up. The loop runs first so that anything it still
    // finishes is cleared as well; after this, canUndo being true means that the step under test
    // left something.
    static void settle(Side& side) {
        runMainLoopOnce(0);
        side.document.undoManager()->removeAllActions();
    }
    // Pastes into the side and runs the loop until the work the paste started beside the main
    // thread has ended, and with it the paste.
    static void pasteInto(Side& side) {
        side.document.paste();
        // A paste that put up no sheet meets the condition at once. One that did is given a
        // limited wait, and running out of it fails the test instead of hanging it.
        EXPECT_TRUE(runMainLoopUntil([&] { return side.window.sheetsUp == 0; }, 30));
        runMainLoopOnce(0);
    }
    // The track groups of the pasteboard's payload: per group, whether each entry is a transition.
    std::vector<std::vector<bool>> payloadShape() {
        std::vector<std::vector<bool>> shape;
        auto bytes = pasteboard_.dataForType(CompositionDocument::copyPasteType);
        // An empty pasteboard gives an empty shape, which a test can tell from a payload with
        // groups.
        if (!bytes) return shape;
        KeyedUnarchiver coder;
        EXPECT_TRUE(coder.open(*bytes));
        auto root = coder.decodeDictionaryForKey(KeyedArchiver::rootKey);
        EXPECT_TRUE(root);
        // The failure is already noted by EXPECT. Returning here avoids dereferencing a missing
        // root, as ASSERT cannot be used in a function that returns a value.
        if (!root) return shape;
        const ArchivedValue value(*root);
        for (const auto& group : *value.get("objectDictionaryRepresentations")->arrayValue()) {
            auto& kinds = shape.emplace_back();
            // An entry without the flag, or with one that is no number, counts as a plain clip
            // because the value falls back to 0.
            for (const auto& entry : *group.arrayValue())
                kinds.push_back(entry.get("isTransition")->numberValue().value_or(0) != 0);
        }
        return shape;
    }

    // The order of these members matters. The sides come last and are destroyed first, while the
    // manager and pasteboard they point to are still alive.
    fs::path folder_;
    SharedMediaManager media_;
    MemoryPasteboard pasteboard_;
    Side a_, b_;
};

TEST_F(DocumentCopyPaste, ATransitionTravelsOnlyWithBothItsClips) {
    // The clips overlap from 4 to 6, which gives the transition a stretch where both exist.
    auto from = clip(a_, 0, 6);
    auto to = clip(a_, 4, 10);
    auto transition = CompositionTransition::transitionWithObjects(from, to, &a_.container());
    a_.container().addObject(transition);
    auto other = clip(a_, 20, 22);
    settle(a_);

    a_.window.editing.setSelectedObjects({from, to, transition});
    a_.document.copy();
    // One group with one entry, marked as a transition. The two clips do not appear as entries of
    // their own, or the shape would hold three values.
    EXPECT_EQ(payloadShape(), (std::vector<std::vector<bool>>{{true}})) << "one entry carrying both clips";

    // The second clip is left out of the selection, so the transition has lost one side and must
    // not be in the payload.
    a_.window.editing.setSelectedObjects({from, transition, other});
    a_.document.copy();
    // Entries are counted across all groups, so the check does not depend on how the two clips are
    // spread over them.
    std::size_t entries = 0;
    for (const auto& group : payloadShape())
        for (bool isTransition : group) {
            EXPECT_FALSE(isTransition);
            ++entries;
        }
    EXPECT_EQ(entries, 2u) << "the transition is dropped, its one clip goes alone";

    a_.window.editing.setSelectedObjects({transition});
    // The count is taken just before the copy, so the comparison covers that one call alone.
    const int beeps = a_.window.beeps;
    a_.document.copy();
    EXPECT_EQ(a_.window.beeps, beeps + 1) << "nothing left to copy";
}

TEST_F(DocumentCopyPaste, PastingIntoTheSameDocumentKeepsTimesAndSharesMedia) {
    auto first = clip(a_, 1, 3);
    auto second = clip(a_, 5, 9);
    auto picture = makeModelObject<CompositionImageObject>(&a_.container());
    picture->setImageFromMediaEntry(
        media_.entryForResourceWithFileSystemPath(pictureFile("small", 64, 48), &a_.document));
    picture->setStartTimeEndTime(vtl::test::timeMoveKey(), 2, 4);
    picture->setName("Picture");
    a_.container().addObject(picture);
    settle(a_);
    const std::size_t before = a_.container().allObjects().size();
    a_.window.editing.setSelectedObjects({first, second, picture});
    a_.document.copy();
    // The paste runs inside the round-trip check of the undo manager. The assertions after it need
    // the pasted objects in place, so the check has to end with the paste applied.
    test::UndoRoundTrip(*a_.document.undoManager(), a_.document.objectsContainer()).check("paste", [&] {
        a_.document.paste();
    });
    ASSERT_EQ(a_.container().allObjects().size(), before + 3);
    const ObjectList& pasted = a_.window.editing.selectedObjects();
    ASSERT_EQ(pasted.size(), 3u);
    // A multiset ignores the order of the pasted objects yet still shows a name given twice, which
    // a plain set would hide.
    std::multiset<std::string> names;
    for (const auto& object : pasted) {
        // A pasted object remembers the identifier of the one it was copied from. That link is how
        // each copy is matched with its original here.
        auto original = a_.container().objectWithID(object->originalObjectUniqueID());
        ASSERT_TRUE(original);
        EXPECT_DOUBLE_EQ(object->startTime(), original->startTime());
        EXPECT_DOUBLE_EQ(object->endTime(), original->endTime());
        EXPECT_NE(object->uniqueID(), original->uniqueID());
        EXPECT_NE(object->containerTrack(), original->containerTrack()) << "the original's track is taken";
        names.insert(object->name());
        if (auto image = std::dynamic_pointer_cast<CompositionImageObject>(object)) {
            // Both objects hold the same media entry, compared by pointer, so no second file was
            // made within the document.
            EXPECT_EQ(image->mediaEntry(), picture->mediaEntry()) << "the copy shows the same file";
        }
    }
    // Two clips named "Clip" become "Clip copy" and "Clip copy 2", while the picture, whose name
    // does not clash, gets no number.
    EXPECT_EQ(names, (std::multiset<std::string>{"Clip copy", "Clip copy 2", "Picture copy"}));
    EXPECT_EQ(a_.window.beeps, 0);
}

TEST_F(DocumentCopyPaste, ADeletedOriginalOrAnotherRunBeepsAndChangesNothing) {
    auto first = clip(a_, 1, 3);
    settle(a_);
    a_.window.editing.setSelectedObjects({first});
    a_.document.copy();
    // The payload stays on the pasteboard while the object it was made from disappears from the
    // document. The paste must notice that and refuse.
    a_.container().removeObject(first.get());
    settle(a_);
    // Taken after settling, this snapshot of the whole container serves both refused pastes. Equal
    // bytes show that nothing was added, moved or renamed.
    const PlistBytes archived = test::archiveOf(a_.document.objectsContainer());
    a_.document.paste();
    runMainLoopOnce(0);
    EXPECT_EQ(a_.window.beeps, 1);
    EXPECT_EQ(test::archiveOf(a_.document.objectsContainer()), archived);
    EXPECT_FALSE(a_.document.undoManager()->canUndo());

    // A copy made by another run of the program (another media manager, another launch).
    SharedMediaManager otherRun(folder_ / "OtherRun");
    CompositionDocument elsewhere;
    test::ImportTestWindow elsewhereWindow;
    elsewhere.setSharedMediaManager(&otherRun);
    elsewhere.setWindow(&elsewhereWindow);
    elsewhere.setPasteboard(&pasteboard_);
    auto foreign = makeModelObject<CompositionRectangularObject>(elsewhere.objectsContainer().get());
    foreign->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 1);
    elsewhere.objectsContainer()->addObject(foreign);
    elsewhereWindow.editing.setSelectedObjects({foreign});
    // This copy goes to the same pasteboard and so replaces the payload of the deleted clip.
    elsewhere.copy();
    // elsewhereWindow is declared after its document and is destroyed before it, so the document
    // has to let go of it first.
    elsewhere.setWindow(nullptr);
    a_.document.paste();
    runMainLoopOnce(0);
    // The count runs on from the first refusal: one beep for the deleted original, one for the
    // foreign copy.
    EXPECT_EQ(a_.window.beeps, 2);
    EXPECT_EQ(test::archiveOf(a_.document.objectsContainer()), archived);
}

TEST_F(DocumentCopyPaste, DamagedPayloadsBeepAndChangeNothing) {
    auto first = clip(a_, 1, 3);
    settle(a_);
    a_.window.editing.setSelectedObjects({first});
    ObjectList serialized;
    auto good = a_.document.serializedTrackByTrackDataFromObjects({first}, &serialized);
    ASSERT_TRUE(good);
    // Rewrites the root dictionary of a good payload.
    auto rewritten = [&](const std::function<void(ArchivedDictionary&)>& change) {
        // The good payload is decoded anew on each call, so the changes of one case do not carry
        // over into the next.
        KeyedUnarchiver coder;
        EXPECT_TRUE(coder.open(*good));
        auto root = coder.decodeDictionaryForKey(KeyedArchiver::rootKey);
        EXPECT_TRUE(coder.finishDecoding());
        change(*root);
        KeyedArchiver archiver;
        archiver.encodeObject(KeyedArchiver::rootKey, ArchivedValue(*root));
        return archiver.finishEncoding().valueOr({});
    };
    // With a single clip serialized, the first entry of the first group is that clip. The
    // reference points into root and is valid just as long as root lives, which is why it is used
    // within the change callback.
    auto firstEntry = [](ArchivedDictionary& root) -> ArchivedValue& {
        return root.find("objectDictionaryRepresentations")->arrayValue()->front().arrayValue()->front();
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // Each case keeps the rest of the payload intact and spoils one thing, going from bytes that
    // are no archive to a sound archive with one impossible value. A refusal can so be traced to
    // that one thing.
    const Case cases[] = {
        {"not an archive", {1, 2, 3, 4}},
        {"no objects",
         rewritten([](ArchivedDictionary& root) { root.set("objectDictionaryRepresentations", 7); })},
        {"an identifier that is no string", rewritten([](ArchivedDictionary& root) {
             // The list itself is an array as expected, but its one element is the number 3 where
             // a string belongs.
             root.set("uniqueObjectIDs", ArchivedValue(ArchivedArray{3}));
         })},
        {"an object that is a string", rewritten([&](ArchivedDictionary& root) {
             firstEntry(root).dictionaryValue()->set("object", "text");
         })},
        {"a clip posing as a transition", rewritten([&](ArchivedDictionary& root) {
             // The entry still holds the data of one plain clip, so a reader that trusted the flag
             // would look for two clips that are not there.
             firstEntry(root).dictionaryValue()->set("isTransition", true);
         })},
        {"a dangling identifier", rewritten([](ArchivedDictionary& root) {
             // Type and form are right here; the identifier simply names no object in the
             // document.
             root.set("uniqueObjectIDs", ArchivedValue(ArchivedArray{ArchivedValue("no such object")}));
         })},
        {"a time that is no number",
         [&] {
             // The object's start in the archive's object table becomes NaN.
             Result<PropertyList> plist = PropertyList::fromBytes(*good);
             EXPECT_TRUE(plist.ok());
             PropertyList archive = std::move(plist).valueOr(PropertyList());
             for (PropertyList& object : *archive.get("$objects")->arrayValue())
                 if (object.get("startTime"))
                     object.set("startTime", std::numeric_limits<double>::quiet_NaN());
             return archive.toBytes(PropertyListFormat::Binary).valueOr({});
         }()},
    };
    const PlistBytes archived = test::archiveOf(a_.document.objectsContainer());
    int beeps = a_.window.beeps;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pasteboard_.setData(CompositionDocument::copyPasteType, c.bytes);
        a_.document.paste();
        runMainLoopOnce(0);
        // The expected count is raised before comparing, so each damaged payload must beep exactly
        // once, neither silently nor twice.
        EXPECT_EQ(a_.window.beeps, ++beeps);
        EXPECT_EQ(test::archiveOf(a_.document.objectsContainer()), archived);
    }
    // Checked once after all the cases: not one of the refused pastes may leave an undo step, not
    // even an empty one.
    EXPECT_FALSE(a_.document.undoManager()->canUndo());
}

TEST_F(DocumentCopyPaste, PastingIntoAnotherDocumentCopiesMediaAndAsksOnlyForALargerPicture) {
    // Here answer is the button the window will pick if asked, and questions is how often it
    // should be asked. The canvas size is the one expected after the paste.
    struct Case {
        const char* what;
        Size picture;
        std::size_t answer;
        std::size_t questions;
        Size canvas;
    };
    // Against a canvas of 1280 by 720, 64 by 48 fits and brings no question. 1600 by 200 is too
    // wide, and enlarging grows the width alone to 1600 by 720, since 720 already exceeds 200. The
    // same picture with answer 1 leaves the canvas as it was.
    const Case cases[] = {
        {"smaller", {64, 48}, 0, 0, {1280, 720}},
        {"wider, enlarged", {1600, 200}, 0, 1, {1600, 720}},
        {"wider, kept", {1600, 200}, 1, 1, {1280, 720}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every round starts from the same canvas. Setting it before settle keeps this change off
        // the undo stack, so the undo at the end meets the paste and nothing else.
        b_.container().setCanvasSize({1280, 720});
        auto picture = makeModelObject<CompositionImageObject>(&a_.container());
        const std::string file =
            pictureFile(std::to_string(int(c.picture.width)) + "x" + std::to_string(int(c.picture.height)),
                        int(c.picture.width), int(c.picture.height));
        picture->setImageFromMediaEntry(media_.entryForResourceWithFileSystemPath(file, &a_.document));
        picture->setStartTimeEndTime(vtl::test::timeMoveKey(), 2, 4);
        a_.container().addObject(picture);
        settle(a_);
        settle(b_);
        a_.window.editing.setSelectedObjects({picture});
        a_.document.copy();
        b_.window.alertsShown.clear();
        // Assigning the list, not adding to it, drops an answer left over from a round that asked
        // nothing. The first round leaves one, and it would otherwise be used up by the second.
        b_.window.answers = {DocumentAlertAnswer{c.answer, false}};
        const std::size_t before = b_.container().allObjects().size();
        b_.document.paste();
        // These two checks come before the main loop runs again: the sheet is already up, but no
        // object has been added yet.
        EXPECT_EQ(b_.window.sheetsUp, 1) << "the copy runs beside the main thread under the sheet";
        EXPECT_EQ(b_.container().allObjects().size(), before) << "the paste ends once the copy has";
        EXPECT_TRUE(runMainLoopUntil([&] { return b_.window.sheetsUp == 0; }, 30));
        runMainLoopOnce(0);
        EXPECT_EQ(b_.window.beeps, 0);
        ASSERT_EQ(b_.container().allObjects().size(), before + 1);
        EXPECT_EQ(b_.window.alertsWithMessage("_CompositionDocument_AddTrack_IncreaseCanvasSize_Title"),
                  c.questions);
        EXPECT_EQ(b_.container().canvasSize(), c.canvas);
        auto pasted =
            std::dynamic_pointer_cast<CompositionImageObject>(b_.window.editing.selectedObjects().front());
        ASSERT_TRUE(pasted && pasted->mediaEntry());
        EXPECT_EQ(pasted->mediaEntry()->document(), &b_.document) << "the file is now the target's";
        // The picture in the first document keeps its own entry; the paste made a second one for
        // the target.
        EXPECT_NE(pasted->mediaEntry(), picture->mediaEntry());
        EXPECT_TRUE(pasted->mediaEntry()->isInTmp())
            << "a never-saved document keeps it in the temporary place";
        EXPECT_TRUE(fs::exists(pasted->mediaEntry()->dataPath()));
        EXPECT_EQ(b_.window.sheetTitles.size(), 1u) << "the copy runs under the progress sheet";
        // The sheet count above expects exactly one title, so the list is emptied for the next
        // round.
        b_.window.sheetTitles.clear();
        // One step takes all of it back.
        b_.document.undoManager()->undo();
        // A single undo takes away the object and, in the enlarged round, also brings the canvas
        // back from 1600 to 1280.
        EXPECT_EQ(b_.container().allObjects().size(), before);
        EXPECT_EQ(b_.container().canvasSize(), (Size{1280, 720}));
    }
}

} // namespace
} // namespace vtl

namespace vtl {
namespace {

TEST_F(DocumentCopyPaste, AMediaFileThatCannotBeCopiedTakesTheWholePasteBackAndSaysWhy) {
    // The test deletes this file later, so it works on a copy of its own and leaves the picture
    // shared with other tests alone.
    const fs::path file = folder_ / "vanishing.png";
    fs::create_directories(folder_);
    fs::copy_file(pictureFile("64x48", 64, 48), file, fs::copy_options::overwrite_existing);
    auto picture = makeModelObject<CompositionImageObject>(&a_.container());
    picture->setImageFromMediaEntry(media_.entryForResourceWithFileSystemPath(file.string(), &a_.document));
    picture->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 2);
    a_.container().addObject(picture);
    // The clip needs no media and could be pasted by itself. It is in the selection to show that
    // one failing file takes back the whole paste, not just the picture.
    auto plain = clip(a_, 0, 2);
    settle(a_);
    settle(b_);
    a_.window.editing.setSelectedObjects({picture, plain});
    a_.document.copy();
    // The file goes after the copy was made, so copying succeeds and the failure first appears
    // when the paste tries to copy the file for the other document.
    fs::remove(file);
    const PlistBytes archived = test::archiveOf(b_.document.objectsContainer());
    // The failure comes up in work beside the main thread. The helper waits for the sheet to
    // close, so the alert and the rollback can be checked afterwards.
    pasteInto(b_);
    EXPECT_EQ(b_.window.alertsWithMessage("_CompositionDocument_Paste_Failed_Title"), 1u);
    EXPECT_EQ(test::archiveOf(b_.document.objectsContainer()), archived) << "nothing of the paste stays";
    // A paste that was taken back must not leave a step that Undo would offer.
    EXPECT_FALSE(b_.document.undoManager()->canUndo());
}

} // namespace
} // namespace vtl
