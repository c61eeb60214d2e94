// Adding files and new objects: the file kinds that may be dropped or picked, images with the
// canvas question, the defaults of new texts, speech and shapes, effects on the selection, and the
// queries of what is selected or visible at the playhead.

#include "DocumentImportSupport.h"
#include "MediaFixtures.h"
#include "drawing/StringAdditions.h"
#include "model/CompositionRectangularState.h"
#include "objects/CompositionImageObject.h"
#include "objects/CompositionShapeObject.h"
#include "objects/CompositionTextObject.h"
#include "objects/TextVisualization.h"
#include "platform/filetypes/FileTypes.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "support/TimeMoveKeyForTests.h"
#include "tracks/CompositionGeneratedSpeechTrackObject.h"
#include "tracks/CompositionMovieTrackObject.h"
#include "tracks/CompositionVistrelTrack.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace vtl {
namespace {

namespace fs = std::filesystem;
using test::ImportTestDocument;

// Drives a document through its adding calls and checks what comes back against what the window
// and the objects container hold afterwards. Each test builds its own ImportTestDocument, which
// pairs a document with a test window. Answers to canvas questions are queued in that window
// before the add call, and the alerts, selection and scrolling it recorded are read after it. The
// media comes from ffmpeg, from shared fixtures or from small files written here, all kept under
// one scratch folder. Helpers that make pictures and videos reuse a file already there, so tests
// must not change those files in place.
fs::path addingFolder() {
    return fs::path(test::scratchFolder()) / "adding-files";
}

// A single-colour picture of the size, made once by the ffmpeg tool.
std::string picture(int width, int height, const std::string& extension = "png") {
    // The size is part of the file name, so each size has a file of its own. The name matters to
    // the tests too: 40 by 30 gives "picture-40x30", which is later expected as the object's name.
    const fs::path path = addingFolder() / ("picture-" + std::to_string(width) + "x" +
                                            std::to_string(height) + "." + extension);
    // A picture that exists is used again without running ffmpeg. The folder has to be made first
    // because ffmpeg does not create missing folders for its output.
    if (!fs::exists(path)) {
        fs::create_directories(path.parent_path());
        // EXPECT is needed here rather than ASSERT, since ASSERT returns without a value and does
        // not compile in a function that returns a string.
        EXPECT_TRUE(test::runCommand(
            "ffmpeg -nostdin -v error -y -f lavfi -i color=c=blue:s=" + std::to_string(width) + "x" +
            std::to_string(height) + " -frames:v 1 '" + path.string() + "'"));
    }
    return path.string();
}

// Rewrites the file on every call. Binary mode keeps the bytes as given, and the unnamed stream is
// closed at the end of its statement, so the text is on disk before the path is returned.
std::string fileWithText(const std::string& name, const std::string& text) {
    const fs::path path = addingFolder() / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

// One second at 5 frames per second, a real and playable clip. Its refusal below is therefore
// about the kind of file and not about damaged content.
std::string flashVideo() {
    const fs::path path = addingFolder() / "clip.flv";
    if (!fs::exists(path)) {
        fs::create_directories(path.parent_path());
        EXPECT_TRUE(
            test::runCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=64x48:r=5:d=1 -c:v flv1 '" +
                             path.string() + "'"));
    }
    return path.string();
}

// Packages are plain folders told apart by their extension, so an empty folder with the right name
// is enough for the kind checks. A folder left from before is accepted.
std::string folderNamed(const std::string& name) {
    const fs::path path = addingFolder() / name;
    fs::create_directories(path);
    return path.string();
}

// One path with the two answers expected for it: wouldAdd for the path query, canAdd for the
// address query. They are kept apart because a recording package gets true from the first and
// false from the second.
struct KindCase {
    const char* name;
    std::string path;
    bool wouldAdd;
    bool canAdd;
};

// Every case goes through three queries: the path query, the address query with a bare path, and
// the address query with a file address. The last two must agree.
TEST(DocumentAddingFiles, FileKindsDecideWhatMayBeDroppedOrPicked) {
    ImportTestDocument fixture(addingFolder());
    const KindCase cases[] = {
        {"picture", picture(32, 24), true, true},
        {"picture with a misleading name",
         [] {
             // PNG data under a .dat name has to be accepted, which shows that the content counts
             // when the extension says nothing useful.
             const fs::path renamed = addingFolder() / "picture-named.dat";
             // Without overwrite_existing, copy_file throws when the copy from an earlier run is
             // still in the folder.
             fs::copy_file(picture(32, 24), renamed, fs::copy_options::overwrite_existing);
             return renamed.string();
         }(),
         true, true},
        {"movie", test::mediaFixture("h264-360p"), true, true},
        {"sound", test::mediaFixture("pcm-48k"), true, true},
        {"flash video", flashVideo(), false, false},
        {"protected sound", fileWithText("song.m4p", "protected"), false, false},
        {"plain text", fileWithText("notes.txt", "some notes\n"), false, false},
        {"recording package", folderNamed("Take.vistrelRecord"), true, false},
        {"composition package", folderNamed("Movie.vistrelcomposition"), false, false},
        {"plain folder", folderNamed("stuff"), false, false},
        {"nothing there", (addingFolder() / "missing.png").string(), false, false},
        {"fifo named like a movie",
         [] {
             // Opening a fifo for reading blocks until somebody writes to it. A lookup that opened
             // this path because of its .mov name would hang the test, so the kind of node has to
             // be settled first.
             const fs::path fifo = addingFolder() / "waiting.mov";
             // mkfifo fails when the path exists, so a fifo left from before is removed. Removing
             // a path that is not there is no error.
             fs::remove(fifo);
             EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
             return fifo.string();
         }(),
         false, false},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fixture.document.wouldAddFileFromPath(c.path), c.wouldAdd);
        EXPECT_EQ(fixture.document.canAddFileFromURL(c.path), c.canAdd);
        EXPECT_EQ(fixture.document.canAddFileFromURL("file://" + c.path), c.canAdd);
    }
    // In a file address an empty host and "localhost" both mean this machine, so the picture is
    // accepted. The next line names another host in front of the same path and must be refused,
    // although the path exists here.
    EXPECT_TRUE(fixture.document.canAddFileFromURL("file://localhost" + picture(32, 24)));
    EXPECT_FALSE(fixture.document.canAddFileFromURL("file://elsewhere" + picture(32, 24)));
    // The escape decodes to a zero byte, which would end the path early in C calls and make it
    // look like the existing picture. The address has to be refused as a whole.
    EXPECT_FALSE(fixture.document.canAddFileFromURL("file://" + picture(32, 24) + "%00"));
    // An empty list holds no file to add, so the answer is false and not vacuously true.
    EXPECT_FALSE(fixture.document.wouldAddAtLeastOneFileFromFilesAtPaths({}));
}

TEST(DocumentAddingFiles, BothFileTypeLookupsAnswerInOneProgram) {
    // The drawing library's lookup and the file-kind one are linked together here.
    const std::string png = picture(32, 24);
    EXPECT_EQ(typeOfFile(png), "public.png");
    const std::optional<FileType> type = fileTypeAtPath(png);
    // ASSERT ends the test here if the lookup found nothing, because the next line dereferences
    // the optional.
    ASSERT_TRUE(type);
    EXPECT_TRUE(type->conformsTo(imageFileType));
}

TEST(DocumentAddingFiles, OfAMixedDropOnlyThePictureIsAdded) {
    ImportTestDocument fixture(addingFolder());
    const std::vector<std::string> paths = {fileWithText("song.m4p", "protected"), flashVideo(),
                                            picture(40, 30), fileWithText("notes.txt", "notes")};
    // The count, the yes-or-no query and the add call below get the same four paths and have to
    // agree: one picture counted, one object added.
    EXPECT_EQ(fixture.document.numberOfFilesThatWouldGetAddedFromPaths(paths), 1u);
    EXPECT_TRUE(fixture.document.wouldAddAtLeastOneFileFromFilesAtPaths(paths));
    const ObjectList added = fixture.document.addFilesFromPaths(paths, 2.0);
    ASSERT_EQ(added.size(), 1u);
    auto* image = dynamic_cast<CompositionImageObject*>(added[0].get());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->name(), "picture-40x30");
    EXPECT_DOUBLE_EQ(image->startTime(), 2.0);
    // The picture is put at 2 and ends at 12, so a still picture gets a length of 10 seconds.
    EXPECT_DOUBLE_EQ(image->endTime(), 12.0);
    // Refused files must leave nothing in the container either, not merely be absent from the
    // returned list.
    EXPECT_EQ(fixture.document.objectsContainer()->objects().size(), 1u);

    // The same through file addresses, with an escaped space.
    const fs::path spaced = addingFolder() / "a picture.png";
    fs::copy_file(picture(40, 30), spaced, fs::copy_options::overwrite_existing);
    const ObjectList byURL =
        fixture.document.addFilesFromURLs({"file://" + addingFolder().string() + "/a%20picture.png"}, 0);
    ASSERT_EQ(byURL.size(), 1u);
    // The name is the file name without its extension, taken after the address was decoded:
    // "a%20picture.png" becomes "a picture".
    EXPECT_EQ(byURL[0]->name(), "a picture");
}

TEST(DocumentAddingFiles, OneLargePictureAnsweredWithKeepScalesAllToFit) {
    ImportTestDocument fixture(addingFolder());
    // The first number picks the alert's button. Here 1 keeps the canvas, and 0 further down
    // enlarges it. It must be queued before the add call, which asks while it runs.
    fixture.window.answers.push_back({1, false});
    const ObjectList added =
        fixture.document.addImagesFromPaths({picture(200, 100), picture(2560, 1440), picture(300, 300)}, 0);
    ASSERT_EQ(added.size(), 3u);
    // Three pictures bring one question, not one each. The size check also guards the index on the
    // next line.
    EXPECT_EQ(fixture.window.alertsShown.size(), 1u);
    EXPECT_FALSE(fixture.window.alertsShown[0].showsSuppressionBox);
    EXPECT_EQ(fixture.document.objectsContainer()->canvasSize(), (Size{1280, 720}));
    const Rect large = added[1]->asVisual()->rectForTime(0);
    // 2560 by 1440 is scaled by 0.5 to fill the 1280 by 720 canvas exactly. The other two pictures
    // fit already.
    EXPECT_NEAR(large.size.width, 1280, 0.5);
    EXPECT_NEAR(large.size.height, 720, 0.5);
    // Pictures that fit stay at their size, centred.
    const Rect small = added[0]->asVisual()->rectForTime(0);
    EXPECT_NEAR(small.size.width, 200, 0.5);
    // With its width of 200 kept, the left edge lies at (1280 - 200) / 2 = 540.
    EXPECT_NEAR(small.origin.x, (1280 - 200) / 2.0, 0.5);
    // The new objects become the selection, in the order in which they were added.
    EXPECT_EQ(fixture.window.editing.selectedObjects(), added);

    // "Increase" grows the canvas instead; damaged pictures are passed over.
    ImportTestDocument grown(addingFolder());
    grown.window.answers.push_back({0, false});
    const ObjectList more = grown.document.addImagesFromPaths(
        {picture(2560, 1440), fileWithText("broken.png", "\x89PNG broken")}, 0);
    // Two paths went in and one object came out: the broken file neither becomes an object nor
    // stops the good one.
    ASSERT_EQ(more.size(), 1u);
    EXPECT_EQ(grown.document.objectsContainer()->canvasSize(), (Size{2560, 1440}));
}

TEST(DocumentAddingFiles, CanvasQuestionsComeBeforeTheStepOpensAndTheAnswerIsOneStep) {
    struct Case {
        const char* name;
        // The optional return type lets both calls share one signature. Adding a movie returns an
        // optional list, while the picture call's plain list is wrapped in one.
        std::function<std::optional<ObjectList>(CompositionDocument&)> add;
        Size canvasAfter;
    };
    const Case cases[] = {
        {"pictures",
         [](CompositionDocument& document) -> std::optional<ObjectList> {
             return document.addImagesFromPaths({picture(200, 100), picture(2560, 1440)}, 0);
         },
         {2560, 1440}},
        {"a movie",
         [](CompositionDocument& document) {
             return document.addMovieFromPath(test::mediaFixture("h264-1080p"), 0, EnlargeQuestion::Ask);
         },
         {1920, 1080}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh document, since the first one enlarges the canvas and uses up
        // its answer.
        ImportTestDocument fixture(addingFolder());
        // One turn of the main loop lets anything pending from the set-up finish, so that the step
        // count taken below belongs to the add call alone.
        runMainLoopOnce(0);
        fixture.window.answers.push_back({0, false});
        const std::size_t steps = fixture.document.undoManager()->undoStepCount();
        const std::optional<ObjectList> added = c.add(fixture.document);
        ASSERT_TRUE(added);
        ASSERT_FALSE(added->empty());
        runMainLoopOnce(0);
        // The window notes the undo grouping level at each alert. A single 0 means that one
        // question was asked and that no undo group was open while it waited for the answer.
        EXPECT_EQ(fixture.window.groupingLevelsAtAlerts, std::vector<int>{0});
        EXPECT_EQ(fixture.document.objectsContainer()->canvasSize(), c.canvasAfter);
        // The larger canvas and the new objects together count as one step. The single undo below
        // must therefore bring back 1280 by 720 and empty the container.
        EXPECT_EQ(fixture.document.undoManager()->undoStepCount(), steps + 1);
        EXPECT_FALSE(fixture.document.undoManager()->undoActionName().empty()) << "Edit's Undo names it";
        fixture.document.undoManager()->undo();
        EXPECT_EQ(fixture.document.objectsContainer()->canvasSize(), (Size{1280, 720}));
        EXPECT_TRUE(fixture.document.objectsContainer()->objects().empty());
    }
}

TEST(DocumentAddingFiles, ANewTextHasTheDefaultShadowOrTheLastTextsPreset) {
    ImportTestDocument fixture(addingFolder());
    fixture.window.editing.setCurrentTime(3);
    // The observer's callback writes to this counter by reference, so the counter is declared
    // before the observer and outlives it.
    int inspectorFills = 0;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    ScopedNotificationObserver observer(
        center, center.addObserver(fillInspectorNotification, fixture.document.objectsContainer().get(),
                                   [&](const Notification&) { ++inspectorFills; }));
    fixture.document.addText();
    auto* text = dynamic_cast<CompositionTextObject*>(fixture.document.lastAddedText().get());
    ASSERT_TRUE(text);
    EXPECT_DOUBLE_EQ(text->startTime(), 3);
    // The text begins at the playhead, 3, and ends at 7, a default length of 4 seconds.
    EXPECT_DOUBLE_EQ(text->endTime(), 7);
    ASSERT_TRUE(text->textVisualizationStyle());
    EXPECT_TRUE(text->textVisualizationStyle()->anonymous());
    const auto& state = text->textVisualizationStyle()->state();
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->drawsShadow());
    EXPECT_FLOAT_EQ(state->shadowOpacity(), 0.7f);
    EXPECT_FLOAT_EQ(state->shadowDistance(), 4.0f);
    EXPECT_TRUE(text->autoResizeMode());
    // Adding the text posts the notification exactly once for this container; a second post would
    // show up here as 2.
    EXPECT_EQ(inspectorFills, 1);
    ASSERT_EQ(fixture.window.editing.selectedObjects().size(), 1u);
    EXPECT_EQ(fixture.window.editing.selectedObjects()[0].get(), text);
    EXPECT_EQ(fixture.window.scrolledTo.size(), 1u);
    const Rect rect = text->rectForTime(3);
    // The middle of the 1280 wide canvas is 640, and the text's box must be centred on it to
    // within one point, whatever its own width.
    EXPECT_NEAR(rect.origin.x + rect.size.width / 2, 640, 1.0);

    // A shared style of the last text carries over; an anonymous one does not.
    auto preset = std::make_shared<TextVisualization>();
    text->setTextVisualization(preset);
    fixture.document.addText();
    auto* second = dynamic_cast<CompositionTextObject*>(fixture.document.lastAddedText().get());
    // Checking that this is a different object matters, because lastAddedText would still return
    // the first text if the second add had failed.
    ASSERT_TRUE(second && second != text);
    // The comparison is by pointer: the new text uses the very same style object, not one with
    // equal values.
    EXPECT_EQ(second->textVisualizationStyle(), preset);
}

TEST(DocumentAddingFiles, ShapesTakeTheLastOrdinaryShapesLookButOutlinesNeither) {
    ImportTestDocument fixture(addingFolder());
    const RGBAColor green = RGBAColor::device(0, 1, 0, 1);
    fixture.document.addShapeOfShapeKind(static_cast<int32_t>(ShapeKind::Arrow));
    auto first = std::dynamic_pointer_cast<CompositionShapeObject>(fixture.document.lastAddedShape());
    ASSERT_TRUE(first);
    // Colour is a value over time, so it is set at the shape's start and read back at a given time
    // below.
    first->setColor(green, first->startTime());

    fixture.document.addShapeOfShapeKind(static_cast<int32_t>(ShapeKind::Square));
    // The outline has to be fetched through the selection, since lastAddedShape still returns the
    // arrow. at(0) throws if nothing is selected instead of reading past the end.
    auto outline =
        std::dynamic_pointer_cast<CompositionShapeObject>(fixture.window.editing.selectedObjects().at(0));
    ASSERT_TRUE(outline);
    EXPECT_EQ(fixture.document.lastAddedShape(), first) << "outlines do not pass their look on";
    EXPECT_NE(outline->colorForTime(0), green);
    // An outline has no fill and a frame 3 thick, its own defaults rather than anything taken from
    // the green arrow.
    EXPECT_FALSE(outline->isFilledForTime(0));
    EXPECT_TRUE(outline->drawsFrameAtTime(0));
    EXPECT_FLOAT_EQ(outline->frameThicknessForTime(0), 3.0f);

    fixture.document.addShapeOfShapeKind(static_cast<int32_t>(ShapeKind::LegacyCircle));
    auto circle =
        std::dynamic_pointer_cast<CompositionShapeObject>(fixture.window.editing.selectedObjects().at(0));
    ASSERT_TRUE(circle);
    // The legacy kind is accepted as input but turned into the current one, so the object reports
    // Circle.
    EXPECT_EQ(circle->shapeKind(), static_cast<int32_t>(ShapeKind::Circle));

    fixture.document.addShapeOfShapeKind(static_cast<int32_t>(ShapeKind::Arrow));
    auto second = std::dynamic_pointer_cast<CompositionShapeObject>(fixture.document.lastAddedShape());
    ASSERT_TRUE(second && second != first);
    // The new arrow is green like the first one, even though a square and a circle were added in
    // between.
    EXPECT_EQ(second->colorForTime(second->startTime()), green);
}

TEST(DocumentAddingFiles, SpeechStartsWithTheLastLanguagesText) {
    ImportTestDocument fixture(addingFolder());
    fixture.window.editing.setCurrentTime(1);
    fixture.document.addGeneratedSpeech();
    auto first = std::dynamic_pointer_cast<CompositionGeneratedSpeechTrackObject>(
        fixture.window.editing.selectedObjects().at(0));
    ASSERT_TRUE(first);
    // No language was set yet in this document, so the first speech object starts without any
    // text.
    EXPECT_TRUE(first->speechTexts().empty());
    fixture.document.setMostRecentLanguageName("German");
    fixture.document.addGeneratedSpeech();
    auto second = std::dynamic_pointer_cast<CompositionGeneratedSpeechTrackObject>(
        fixture.window.editing.selectedObjects().at(0));
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->hasTextForLanguage("German"));
    // Both speech objects start at the playhead, 1. The first one already standing there does not
    // push the second to a later time.
    EXPECT_DOUBLE_EQ(second->startTime(), 1);
}

TEST(DocumentAddingFiles, SelectedAndVisibleObjectsAtThePlayhead) {
    ImportTestDocument fixture(addingFolder());
    CompositionObjectsContainer& container = *fixture.document.objectsContainer();
    // Adds a shape with a given span. The four spans below are chosen around a playhead of 10 with
    // a tolerance of 0.5, that is the window from 9.5 to 10.5.
    auto makeShape = [&](double start, double end) {
        auto shape = makeModelObject<CompositionShapeObject>(&container, 1);
        shape->setStartTimeEndTime(vtl::test::timeMoveKey(), start, end);
        container.addObject(shape);
        return shape;
    };
    auto partly = makeShape(9.8, 20);
    auto covering = makeShape(5, 15);
    auto later = makeShape(10.4, 12);
    auto gone = makeShape(0, 9);
    fixture.window.editing.setCurrentTime(10);
    fixture.window.editing.setSelectedObjects({partly, covering, later, gone});
    const ObjectList selected = fixture.document.selectedVisibleObjectsForCurrentTimeWithTolerance(0.5);
    // The selected query wants the whole window covered. The span 5 to 15 does that, while 9.8
    // starts too late for 9.5, 10.4 starts after the playhead, and 9 is already over.
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0], covering);
    const ObjectList visible = fixture.document.visibleObjectsForCurrentTimeWithTolerance(0.5);
    // The visible query is content with an overlap, so the shapes starting at 9.8, 5 and 10.4 all
    // count. The one ending at 9 lies wholly before 9.5.
    EXPECT_EQ(visible.size(), 3u);
    EXPECT_NE(std::find(visible.begin(), visible.end(), partly), visible.end());
    EXPECT_EQ(std::find(visible.begin(), visible.end(), gone), visible.end());
    // With a tolerance of 0 the window shrinks to the playhead itself. Now 9.8 to 20 qualifies
    // beside 5 to 15, which makes two.
    EXPECT_EQ(
        fixture.document.selectedVisibleObjectsForCurrentTimeWithToleranceOfClass<CompositionShapeObject>(0)
            .size(),
        2u);
    // All selected objects are shapes, so leaving shapes out leaves nothing.
    EXPECT_TRUE(fixture.document
                    .selectedVisibleObjectsForCurrentTimeWithToleranceNotOfClass<CompositionShapeObject>(0)
                    .empty());
    // With no movie in the document the result is null, not some other selected object.
    EXPECT_FALSE(fixture.document.firstSelectedVideoTrackOrFirstVideoTrack());

    // A movie at the playhead is found even when another is selected elsewhere in time.
    auto movie =
        fixture.document.addMovieFromPath(test::mediaFixture("h264-360p"), 9, EnlargeQuestion::DontAsk);
    ASSERT_TRUE(movie && movie->size() == 1u);
    fixture.window.editing.setSelectedObjects({covering});
    // The selection holds just a shape, so the search falls back from the selected objects to the
    // movie in the document.
    EXPECT_EQ(fixture.document.firstSelectedVideoTrackOrFirstVideoTrack(), (*movie)[0]);
}

TEST(DocumentAddingFiles, AnEffectGoesToTheSelectionAtThePlayheadOrAnAlertSaysWhy) {
    ImportTestDocument fixture(addingFolder());
    CompositionObjectsContainer& container = *fixture.document.objectsContainer();
    auto shape = makeModelObject<CompositionShapeObject>(&container, 1);
    shape->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
    container.addObject(shape);
    PlistDictionary effect;
    effect.set("filter", PropertyList("CIGaussianBlur"));
    effect.set("name", PropertyList("CIGaussianBlur"));
    // The shape is selected but ends at 10, so at 20 it is not under the playhead and the effect
    // has no target.
    fixture.window.editing.setCurrentTime(20);
    fixture.window.editing.setSelectedObjects({shape});
    fixture.document.addEffectsToCurrentSelectionAndTime(effect);
    EXPECT_EQ(
        fixture.window.alertsWithMessage("_CompositionDocument_AddEffectByDoubleClicking_NoSelection_Title"),
        1u);
    fixture.window.editing.setCurrentTime(5);
    fixture.document.addEffectsToCurrentSelectionAndTime(effect);
    // At 5 the shape is under the playhead. The total staying at 1 means that the second attempt
    // raised no alert.
    EXPECT_EQ(fixture.window.alertsShown.size(), 1u);

    fixture.document.editMaskForObject(shape, "CIGaussianBlur");
    // The request to edit the mask ends up in the window, which records the drag mode and the name
    // of the effect being edited.
    EXPECT_EQ(fixture.window.dragMode, 2);
    EXPECT_EQ(fixture.window.editingEffect, "CIGaussianBlur");
}

TEST(DocumentAddingFiles, TracksMadeElsewhereMoveToTheTimeKeepingTheirLength) {
    ImportTestDocument fixture(addingFolder());
    CompositionObjectsContainer& container = *fixture.document.objectsContainer();
    auto a = makeModelObject<CompositionShapeObject>(&container, 1);
    a->setStartTimeEndTime(vtl::test::timeMoveKey(), 2, 5);
    auto b = makeModelObject<CompositionShapeObject>(&container, 1);
    b->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 1);
    // Neither shape was put into the container before; addTracks does that as well as moving them.
    fixture.document.addTracks({a, b}, 10);
    EXPECT_DOUBLE_EQ(a->startTime(), 10);
    // Each object is moved by its own distance: 2 to 5 becomes 10 to 13, and 0 to 1 becomes 10 to
    // 11. The gap between their old starts is not kept.
    EXPECT_DOUBLE_EQ(a->endTime(), 13);
    EXPECT_DOUBLE_EQ(b->endTime(), 11);
    EXPECT_EQ(container.objects().size(), 2u);
    // Both now cover 10 to 11, so they cannot share a track.
    EXPECT_NE(a->containerTrack(), b->containerTrack());
}

} // namespace
} // namespace vtl
