/*
 * Checks an object that plays a composition file on the canvas: where it sits in space and time,
 * what it draws, and what lasts through a copy, an archive and an undo. The tests work on files in
 * a temporary folder, reached through a media entry that is handed to the object. Input values are
 * edited on the object's renderer and then looked for in the settings, the pixels or the archive
 * bytes. An object read from an archive has no renderer until its resources are loaded, so the
 * tests that reopen a document check it both before and after that step.
 */
#include "ObjectPictures.h"
#include "ObjectsFixture.h"
#include "model/CompositionMediaEntry.h"
#include "model/SharedMediaManager.h"
#include "objects/CompositionQuartzObject.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/NotificationCenter.h"
#include "support/TestSourceDir.h"
#include "support/TimeMoveKeyForTests.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace vtl {
namespace {

namespace fs = std::filesystem;
using test::archiveOf;

// The path climbs two levels from the test source directory, so the compositions come from the
// source tree.
fs::path builtinQuartzFolder() {
    return fs::path(VISTREL_TEST_SOURCE_DIR) / ".." / ".." / "resources" / "QuartzObjects";
}

// The inputs array is empty: such a composition loads and gets a renderer but offers nothing to
// set.
constexpr const char* emptyComposition = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>VistrelComposition</key><integer>1</integer>
<key>generator</key><string>comet</string><key>inputs</key><array/></dict></plist>
)";

class QuartzObjectTest : public test::ObjectsFixture {
protected:
    // The process id in the folder name keeps test programs running side by side off each other's
    // files. Tests of one process share the name, so the copies overwrite whatever is there.
    QuartzObjectTest()
        : folder_(fs::path(::testing::TempDir()) / ("quartz-object-" + std::to_string(::getpid())))
        , media_(folder_ / "TemporaryResources") {
        fs::create_directories(folder_);
        for (const char* name : {"Comet1.qtz", "Particle1.png"})
            fs::copy_file(builtinQuartzFolder() / name, folder_ / name, fs::copy_options::overwrite_existing);
        // The stream is a temporary, so the text is written out and the file closed by the end of
        // this statement.
        std::ofstream(folder_ / "Empty.qtz") << emptyComposition;
    }
    ~QuartzObjectTest() override { fs::remove_all(folder_); }

    // Without a resource copy the entry goes on pointing at the file in folder_, which is the path
    // the tests expect to be saved.
    std::shared_ptr<CompositionMediaEntry> entry(const std::string& name) {
        return media_.entryForResourceWithFileSystemPath((folder_ / name).string(), &document,
                                                         SharedMediaManager::ResourceCopy::None);
    }
    // The object lives from 2 to 12 seconds, so time 3 in a test is one second into the
    // composition. It has its times and its composition before it joins the container.
    std::shared_ptr<CompositionQuartzObject> quartzObject(const std::string& name = "Comet1.qtz") {
        auto object = makeModelObject<CompositionQuartzObject>(container());
        object->setStartTimeEndTime(vtl::test::timeMoveKey(), 2, 12);
        object->setCompositionFromMediaEntry(entry(name));
        container()->addObject(object);
        return object;
    }
    static test::Rendered pictureAt(CompositionQuartzObject& object, double time) {
        ObjectImageRequest request;
        request.compositionTime = time;
        return test::renderPicture(object.createImageAtTime(request));
    }
    // Reads the bytes into a container kept by the fixture, so that it outlives this call and a
    // test can archive the whole again. Null means that decoding failed or the first object is of
    // another class; at(0) throws if the container is empty.
    std::shared_ptr<CompositionQuartzObject> reopened(const PlistBytes& bytes) {
        auto decoded = KeyedUnarchiver::unarchive<CompositionObjectsContainer>(bytes);
        EXPECT_TRUE(decoded.ok()) << decoded.error();
        if (!decoded.ok()) return nullptr;
        reopenedContainer_ = *decoded;
        return std::dynamic_pointer_cast<CompositionQuartzObject>(reopenedContainer_->objects().at(0));
    }

    // Declared before media_, whose path is built from it during construction.
    fs::path folder_;
    SharedMediaManager media_;
    std::shared_ptr<CompositionObjectsContainer> reopenedContainer_;
};

TEST_F(QuartzObjectTest, ANewObjectSpansTheCanvasAndDrawsItsComposition) {
    auto object = quartzObject();
    const Size canvas = container()->canvasSize();
    EXPECT_EQ(object->rectForTime(2), (Rect{Point{0, 0}, canvas}));
    EXPECT_EQ(object->originalSize(), canvas);
    EXPECT_NE(std::find(object->propertyNames().begin(), object->propertyNames().end(),
                        std::string(quartzCompositionPanel)),
              object->propertyNames().end());
    ASSERT_NE(object->renderer(), nullptr);
    EXPECT_TRUE(object->loadFailure().empty());
    EXPECT_EQ(object->mediaPathForSerialization(), (folder_ / "Comet1.qtz").string());

    const test::Rendered picture = pictureAt(*object, 3);
    EXPECT_EQ(picture.region, (PixelRegion{0, 0, int(canvas.width), int(canvas.height)}));
    // The object's own time drives the composition: one second in differs from two.
    EXPECT_NE(picture.bytes, pictureAt(*object, 4).bytes);
}

TEST_F(QuartzObjectTest, ACanvasResizeDrawsAtTheNewSize) {
    auto object = quartzObject();
    container()->setCanvasSize(Size{640, 480});
    EXPECT_EQ(pictureAt(*object, 3).region, (PixelRegion{0, 0, 640, 480}));
}

// Closing a gap, inserting a still or splitting for a snippet moves what lies after: a
// composition object used to move its start alone and come out longer or shorter.
TEST_F(QuartzObjectTest, MovesInTimeKeepItsLength) {
    auto object = quartzObject();
    // Both ends take the same -1.5: 2 to 12 becomes 0.5 to 10.5.
    object->moveSnapStartTimeByTimeValue(vtl::test::timeMoveKey(), -1.5);
    EXPECT_DOUBLE_EQ(object->startTime(), 0.5);
    EXPECT_DOUBLE_EQ(object->endTime(), 10.5);
    // The start at 0.5 lies after 0, so the object moves by 3: it starts at 3.5, ends at 13.5 and
    // is still 10 long.
    container()->moveAllObjectsBeginningAfter(vtl::test::timeMoveKey(), 0, 3);
    EXPECT_DOUBLE_EQ(object->startTime(), 3.5);
    EXPECT_DOUBLE_EQ(object->duration(), 10);
}

TEST_F(QuartzObjectTest, WithoutSettableInputsThePanelGoesAndDoesNotComeBack) {
    auto object = quartzObject("Empty.qtz");
    const auto& names = object->propertyNames();
    EXPECT_EQ(std::find(names.begin(), names.end(), std::string(quartzCompositionPanel)), names.end());
    // Nine is the count without the panel. It is checked again once a composition with settable
    // inputs is in place, where a panel put back would make ten.
    EXPECT_EQ(names.size(), 9u);
    ASSERT_TRUE(object->quartzRenderer());
    EXPECT_FALSE(object->quartzRenderer()->compositionHasSettableInputValues());
    object->setCompositionFromMediaEntry(entry("Comet1.qtz"));
    EXPECT_TRUE(object->quartzRenderer()->compositionHasSettableInputValues());
    EXPECT_EQ(object->propertyNames().size(), 9u);
}

TEST_F(QuartzObjectTest, ACopyRendersWithTheSameInputs) {
    auto object = quartzObject();
    object->renderer()->setValue("Particles", 40.0);
    object->renderer()->setValue("Color", quartz::InputColor{0.2, 0.9, 0.4, 1});
    // A rect unlike the canvas tells a copied place from the one a new object is given.
    object->setRect(Rect(10, 20, 300, 200), 2);
    auto copy = std::dynamic_pointer_cast<CompositionQuartzObject>(object->copy());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->compositionSettings(), object->compositionSettings());
    EXPECT_EQ(copy->rectForTime(2), object->rectForTime(2)) << "a copy is not a new object";
    // The two must not share a renderer, so the equal settings above have to come from copied
    // values.
    EXPECT_NE(copy->quartzRenderer(), object->quartzRenderer());
    EXPECT_EQ(pictureAt(*copy, 3).bytes, pictureAt(*object, 3).bytes);
}

TEST_F(QuartzObjectTest, SettingsSurviveASaveAndAReopen) {
    auto object = quartzObject();
    object->renderer()->setValue("Particles", 123.0);
    object->setRespectQuartzTransparency(true);
    // Taken after both edits, these bytes are the reference for the archives made later in the
    // test.
    const PlistBytes bytes = archiveOf(document.objectsContainer());
    auto read = reopened(bytes);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->quartzRenderer(), nullptr) << "the composition is loaded with the resources";
    // A document can be saved again before its renderers exist, so the object has to hold the
    // values it read by itself.
    EXPECT_EQ(archiveOf(reopenedContainer_), bytes) << "the read values are saved as they came";
    // The renderer is there only from here on, and it has to start with the values from the
    // archive, not with those of the composition file.
    ASSERT_TRUE(read->loadResources());
    EXPECT_EQ(read->renderer()->value("Particles"), quartz::InputValue(123.0));
    EXPECT_TRUE(read->respectQuartzTransparency());
    EXPECT_EQ(read->compositionSettings(), object->compositionSettings());
    EXPECT_EQ(archiveOf(reopenedContainer_), bytes);
}

// Pasted or inserted from a snippet, the object takes another entry: its use counts (a save keeps
// the file), its place and inputs stay, and its sprite is found beside the file it now comes from.
TEST_F(QuartzObjectTest, AnotherEntryCountsItsUseKeepsThePlaceAndInputsAndNamesTheSprite) {
    auto object = quartzObject();
    object->renderer()->setValue("Particles", 40.0);
    object->setRect(Rect(10, 20, 300, 200), 2);
    const auto first = object->mediaEntry();
    // The same composition and sprite in another folder: only the paths tell the two entries
    // apart.
    fs::create_directories(folder_ / "elsewhere");
    for (const char* name : {"Comet1.qtz", "Particle1.png"})
        fs::copy_file(folder_ / name, folder_ / "elsewhere" / name);
    const auto other = entry("elsewhere/Comet1.qtz");
    object->setMediaEntry(other);
    EXPECT_EQ(other->usageCounter(), 1u);
    // The old entry has to fall to 0 as the new one rises to 1; a use left behind would make a
    // save keep a file the object no longer needs.
    EXPECT_EQ(first->usageCounter(), 0u);
    EXPECT_EQ(object->rectForTime(2), Rect(10, 20, 300, 200));
    ASSERT_NE(object->renderer(), nullptr);
    EXPECT_EQ(object->renderer()->value("Particles"), quartz::InputValue(40.0));
    EXPECT_EQ(object->resourceFilesToCopy(), std::vector<fs::path>{folder_ / "elsewhere" / "Particle1.png"});
}

TEST_F(QuartzObjectTest, AnUnplayableFileDrawsNothingButKeepsItsEntryAndSettings) {
    auto object = quartzObject();
    object->renderer()->setValue("Particles", 77.0);
    const PlistBytes bytes = archiveOf(document.objectsContainer());
    // The file is spoiled after the archive is made, so the bytes still name a path that exists
    // but no longer holds a playable composition.
    std::ofstream(folder_ / "Comet1.qtz", std::ios::trunc) << "bplist00 not ours";
    auto read = reopened(bytes);
    ASSERT_NE(read, nullptr);
    EXPECT_FALSE(read->loadResources());
    EXPECT_NE(read->loadFailure().find("another program"), std::string::npos) << read->loadFailure();
    // After a failed load the object can still be asked for a picture and gives a null image.
    EXPECT_TRUE(read->createImageAtTime(ObjectImageRequest{}).isNull());
    EXPECT_EQ(read->mediaPathForSerialization(), (folder_ / "Comet1.qtz").string());
    EXPECT_EQ(archiveOf(reopenedContainer_), bytes) << "nothing of the object is lost by saving it again";
}

TEST_F(QuartzObjectTest, MovingTheObjectTellsTheInspector) {
    auto object = quartzObject();
    int posted = 0;
    // Only notifications posted for this object count. The observer holds posted by reference, so
    // it has to be removed before that variable goes out of scope.
    const auto token = NotificationCenter::defaultCenter().addObserver(
        quartzObjectRendererWasReplacedNotification, object.get(), [&](const Notification&) { ++posted; });
    object->setRect(Rect(5, 5, 100, 100), 2);
    NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(object->rectForTime(2), (Rect(5, 5, 100, 100)));
}

TEST_F(QuartzObjectTest, InputChangesAreUndoable) {
    auto object = quartzObject();
    settle();
    auto trip = roundTrip();
    trip.check("an edit in the parameter view", [&] { object->renderer()->setValue("Particles", 40.0); });
    trip.check("a colour edit", [&] {
        object->renderer()->setValue("Color", quartz::InputColor{0, 0, 1, 1});
    });
    // This hands the inputs over as a property list without going through setValue, a second way
    // in that has to be undoable too.
    trip.check("settings set as a whole", [&] {
        object->quartzRenderer()->setSettingsFromPropertyList(
            PropertyList::dictionary({{"Particles", PropertyList(900.0)}}));
    });
    // The begin, the three values and the end are passed as one edit, so the drag is checked as a
    // whole and not value by value.
    trip.check("a whole slider drag", [&] {
        quartz::InputStore* store = object->renderer();
        store->beginContinuousEdit();
        for (double value : {100.0, 200.0, 300.0}) {
            store->setValue("Particles", value);
            runMainLoopOnce(0); // a drag spans many passes of the event loop
        }
        store->endContinuousEdit();
    });
    trip.check("the transparency flag", [&] { object->setRespectQuartzTransparency(true); });
}

} // namespace
} // namespace vtl
