// Drops on the canvas: files (only the addable ones), library movies and images, effects that go to
// the object under the pointer (and the warning for an object that refuses one), and payloads that
// are not what they claim to be.

#include "MediaFixtures.h"
#include "PreviewPaneTestSupport.h"
#include "document/DocumentImportSupport.h"
#include "model/CompositionObjectsContainerTrack.h"
#include "model/CompositionUndoManager.h"
#include "model/EffectFilterDescriptions.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "render/FilterCatalog.h"
#include "render/views/CompositionPreviewPane.h"
#include "render/views/PreviewView.h"
#include "support/TimeMoveKeyForTests.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <fstream>

namespace vtl::test {
namespace {

namespace fs = std::filesystem;

// Sends Qt drag events to a preview pane shown in a real window and checks what reaches the
// document. Helpers build the payloads as binary property lists or as files in a scratch folder,
// and turn canvas points into widget points. Each test enters with a payload, moves, and drops,
// reading from each event whether the view accepted it. The fake host records refusals, scrolling
// and stopped playback, while the document shows the objects, effects and undo steps that result.
QByteArray binaryPlist(const PropertyList& value) {
    Result<PlistBytes> bytes = value.toBytes(PropertyListFormat::Binary);
    EXPECT_TRUE(bytes.ok());
    const PlistBytes& data = bytes.value();
    return QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
}

PropertyList pathList(const std::vector<std::string>& paths) {
    PlistArray array;
    for (const std::string& path : paths)
        array.emplace_back(path);
    return PropertyList(array);
}

// Takes a property list instead of a string so that a test can also give the effect a name of the
// wrong type, such as a number.
PropertyList effectNamed(PropertyList name) {
    return PropertyList(PlistDictionary{{"name", std::move(name)}});
}

// The pane is 140 by 76 and the canvas 128 by 64, which leaves exactly 6 points on each side. The
// canvas is therefore shown at scale 1, and the fixed offsets in the point conversion and the
// pixel check depend on these sizes agreeing.
class CanvasDrops : public ::testing::Test {
protected:
    static constexpr int paneHeight = 76;

    CanvasDrops() {
        registerVisualObjectClasses();
        installFilterDescriptionCatalog(FilterCatalog::standard());
        fs::create_directories(folder_);
        container()->setCanvasSize({128, 64});
        container()->setBackgroundKind(BackgroundKind::None);
        pane.setDocument(&files.document);
        pane.installObservers();
        pane.widget()->resize(140, paneHeight);
        pane.widget()->show();
        // The test that reads pixels back needs a window that is really on screen, so the fixture
        // waits for it here.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(pane.widget()));
        pane.contentViewDidAddToSuperView();
    }
    // Detaches the document while every member is still alive; the members are destroyed only
    // after this body.
    ~CanvasDrops() override { pane.setDocument(nullptr); }

    CompositionObjectsContainer* container() { return files.document.objectsContainer().get(); }
    PreviewView* view() { return pane.previewView(); }

    // The solid spans 0 to 10 s, so it is present at the playhead times the tests use, and its
    // rectangle is set at time 0.
    std::shared_ptr<PreviewSolidObject> addSolid(const Rect& rect) {
        auto object = makeModelObject<PreviewSolidObject>(container());
        object->naturalSize = rect.size;
        object->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
        object->setRect(rect, 0);
        container()->addObject(object);
        return object;
    }

    std::string writeFile(const std::string& name, const std::string& content) {
        const fs::path path = folder_ / name;
        // The temporary stream closes at the end of this statement, so the content is on disk
        // before the path is returned.
        std::ofstream(path) << content;
        return path.string();
    }
    std::string writePicture(const std::string& name) {
        const fs::path path = folder_ / name;
        QImage picture(40, 30, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        EXPECT_TRUE(picture.save(QString::fromStdString(path.string())));
        return path.string();
    }

    // Adds the 6 point margin and flips y, since canvas y runs upwards and widget y downwards.
    // Canvas (60, 30) becomes (66, 76 - 6 - 30), which is (66, 40).
    QPoint at(Point canvas) const { return QPoint(int(6 + canvas.x), int(paneHeight - 6 - canvas.y)); }
    // The event is sent synchronously, so it and the payload can live on the stack, and the view's
    // answer can be read as soon as the call returns. Tests send enter first, then move, then
    // drop, the order of a real drag.
    bool enter(const QMimeData& data, Point canvas) {
        QDragEnterEvent event(at(canvas), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view(), &event);
        return event.isAccepted();
    }
    bool move(const QMimeData& data, Point canvas) {
        QDragMoveEvent event(at(canvas), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view(), &event);
        return event.isAccepted();
    }
    bool drop(const QMimeData& data, Point canvas) {
        QDropEvent event(QPointF(at(canvas)), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view(), &event);
        return event.isAccepted();
    }

    // The order of these members matters: the document is built from the folder, the host from the
    // document and the pane from the host. They are destroyed in reverse, so the pane goes first.
    fs::path folder_ = fs::path(scratchFolder()) / "canvas-drops";
    ImportTestDocument files{folder_};
    FakePreviewPaneHost host{&files.document};
    CompositionPreviewPane pane{host};
};

TEST_F(CanvasDrops, PictureWithATextFileAddsOnlyThePicture) {
    host.state.setCurrentTime(2);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(writePicture("dropped.png"))),
                  QUrl::fromLocalFile(QString::fromStdString(writeFile("notes.txt", "notes")))});
    EXPECT_TRUE(enter(data, {60, 30}));
    EXPECT_TRUE(move(data, {60, 30}));
    EXPECT_TRUE(drop(data, {60, 30}));
    ASSERT_EQ(container()->objects().size(), 1u);
    EXPECT_EQ(container()->objects()[0]->name(), "dropped");
    // The new object starts at the playhead, set to 2 above, and takes its name from the file
    // without the extension.
    EXPECT_DOUBLE_EQ(container()->objects()[0]->startTime(), 2.0);
    EXPECT_EQ(host.scrolledTo.size(), 1u);
}

TEST_F(CanvasDrops, RefusingObjectsWarnOnceEachAndAnAcceptingOneTakesTheEffect) {
    EffectEntry bloom{{"name", PropertyList(std::string("CIBloom"))}};
    auto first = addSolid({10, 10, 30, 20});
    auto second = addSolid({50, 10, 30, 20});
    auto taker = addSolid({90, 10, 30, 20});
    // The first two solids already carry the effect, which makes them refuse a second one; the
    // third has none and can take it.
    first->addEffectAtTime(bloom, 0);
    second->addEffectAtTime(bloom, 0);
    ASSERT_FALSE(first->canAddEffectAtTime(bloom, 0));
    ASSERT_TRUE(taker->canAddEffectAtTime(bloom, 0));

    QMimeData data;
    data.setData(previewDragTypeVideoEffect, binaryPlist(effectNamed(PropertyList(std::string("CIBloom")))));
    // (1, 1) lies on no solid, so entering is accepted and no refusal is recorded yet.
    EXPECT_TRUE(enter(data, {1, 1}));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(move(data, {20 + double(i), 20}));
    EXPECT_EQ(host.refusals.size(), 1u);
    // Moving on to the second solid brings one new warning, and staying on it brings no more.
    EXPECT_FALSE(move(data, {60, 20}));
    EXPECT_FALSE(move(data, {61, 20}));
    ASSERT_EQ(host.refusals.size(), 2u);
    EXPECT_EQ(host.refusals[1],
              (std::pair<std::string, const CompositionBaseObject*>{"CIBloom", second.get()}));
    EXPECT_EQ(view()->dragDropTargetHighlightObject(), nullptr);

    EXPECT_TRUE(move(data, {100, 20}));
    EXPECT_EQ(view()->dragDropTargetHighlightObject(), taker.get());
    // Outlined in blue just outside its left edge.
    const QImage shown = grabOnceCurrent(*pane.widget(), *view()).convertToFormat(QImage::Format_ARGB32);
    const qreal ratio = view()->devicePixelRatioF();
    // The grabbed image is in device pixels, hence the ratio. The solid's left edge is at widget x
    // 6 + 90 = 96, so 95.5 falls in pixel 95 at ratio 1, just outside it; y is 76 - 6 - 20 = 50,
    // its middle.
    const QRgb outline = shown.pixel(QPoint(int((6 + 90 - 0.5) * ratio), int((paneHeight - 6 - 20) * ratio)));
    // Compares blue with red rather than asking for an exact colour, so an outline blended with
    // its surroundings can still pass.
    EXPECT_GT(qBlue(outline) - qRed(outline), 60) << std::hex << outline;
    EXPECT_TRUE(drop(data, {100, 20}));
    EXPECT_FALSE(taker->canAddEffectAtTime(bloom, 0)) << "the effect is there now";
    EXPECT_EQ(view()->dragDropTargetHighlightObject(), nullptr);
    EXPECT_EQ(host.refusals.size(), 2u);
}

TEST_F(CanvasDrops, AnimationGroupGoesToTheUnlockedObjectUnderThePointerAsOneStep) {
    auto under = addSolid({10, 10, 40, 20});
    auto above = addSolid({30, 15, 40, 20});
    // Both solids contain (35, 20), so without the lock the upper one would be hit first.
    above->containerTrack()->setTrackLocked(true);
    runMainLoopOnce(0);
    // Clears the steps left by adding the solids and locking the track, so the single step counted
    // below belongs to the drop alone.
    files.document.undoManager()->removeAllActions();
    PlistDictionary step{{"Time", PropertyList(0.5)}, {"Alpha", PropertyList(0.25)}};
    PlistDictionary group{{"Steps", PropertyList(PlistArray{PropertyList(step)})}};
    QMimeData data;
    data.setData(previewDragTypeAnimationGroup, binaryPlist(PropertyList(group)));
    EXPECT_TRUE(enter(data, {35, 20}));
    // The locked object drawn on top is passed over.
    EXPECT_TRUE(move(data, {35, 20}));
    EXPECT_EQ(view()->dragDropTargetHighlightObject(), under.get());
    const std::size_t statesBefore = under->states().size();
    EXPECT_TRUE(drop(data, {35, 20}));
    runMainLoopOnce(0);
    EXPECT_GT(under->states().size(), statesBefore);
    EXPECT_EQ(files.document.undoManager()->undoStepCount(), 1u);
    files.document.undoManager()->undo();
    // One undo must take back all the states the group added, not just the last.
    EXPECT_EQ(under->states().size(), statesBefore);
}

TEST_F(CanvasDrops, LibraryMovieDroppedWhilePlayingIsAddedWherePlaybackStopped) {
    const std::string movie = mediaFixture("raw-small");
    host.state.setMaxTime(10);
    host.state.setIsPlaying(true);
    host.state.setCurrentTime(2.5);
    QMimeData data;
    data.setData(previewDragTypeMovie, binaryPlist(pathList({movie})));
    EXPECT_TRUE(enter(data, {60, 30}));
    // Playback stops as soon as the drag enters, not at the drop, so the playhead stays at 2.5
    // while the pointer moves.
    EXPECT_EQ(host.stopPlayCalls, 1);
    EXPECT_FALSE(host.state.isPlaying());
    EXPECT_TRUE(move(data, {60, 30}));
    EXPECT_TRUE(drop(data, {60, 30}));
    // The loop below would pass on an empty list, so this makes sure something was added. It then
    // checks each object, however many the movie yields.
    ASSERT_FALSE(container()->objects().empty());
    for (const auto& object : container()->objects())
        EXPECT_DOUBLE_EQ(object->startTime(), 2.5) << object->name();
}

TEST_F(CanvasDrops, PayloadsThatAreNotWhatTheyClaimAreRefused) {
    // A solid covers the drop point (50, 30), so an effect or group is refused for its payload and
    // not for want of a target.
    addSolid({10, 10, 100, 40});
    // The file is a real picture, so the case that passes its bare path as a movie payload tests
    // the missing list, not a missing file.
    const std::string picture = writePicture("real.png");
    struct Case {
        const char* name;
        const char* type;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"effect of garbage", previewDragTypeVideoEffect, QByteArray("bplist00 not really")},
        {"effect unknown to the renderer", previewDragTypeVideoEffect,
         binaryPlist(effectNamed(PropertyList(std::string("NoSuchFilter"))))},
        {"effect named by a number", previewDragTypeVideoEffect,
         binaryPlist(effectNamed(PropertyList(int64_t(7))))},
        {"effect that is a list", previewDragTypeVideoEffect, binaryPlist(pathList({"CIBloom"}))},
        {"oversized effect", previewDragTypeVideoEffect,
         QByteArray(qsizetype(PreviewView::maximumDropPayloadBytes + 1), 'x')},
        {"animation group that is a string", previewDragTypeAnimationGroup,
         binaryPlist(PropertyList(std::string("group")))},
        {"images that do not exist", previewDragTypeImage,
         binaryPlist(pathList({(folder_ / "gone.png").string()}))},
        {"an image that is a folder", previewDragTypeImage, binaryPlist(pathList({folder_.string()}))},
        {"a movie that is not a list", previewDragTypeMovie, binaryPlist(PropertyList(picture))},
        {"a movie list of numbers", previewDragTypeMovie,
         binaryPlist(PropertyList(PlistArray{PropertyList(int64_t(1))}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData data;
        data.setData(c.type, c.bytes);
        EXPECT_FALSE(enter(data, {50, 30}));
        EXPECT_FALSE(move(data, {50, 30}));
        EXPECT_FALSE(drop(data, {50, 30}));
        // The solid is still the only object: a refused drop must leave nothing behind.
        EXPECT_EQ(container()->objects().size(), 1u);
    }
    // Neither address can be added: one names a local file that does not exist, the other is not a
    // local file.
    QMimeData links;
    links.setUrls({QUrl::fromLocalFile(QString::fromStdString((folder_ / "gone.png").string())),
                   QUrl("https://example.invalid/picture.png")});
    EXPECT_FALSE(enter(links, {50, 30}));
    EXPECT_FALSE(drop(links, {50, 30}));
    EXPECT_EQ(container()->objects().size(), 1u);
}

} // namespace
} // namespace vtl::test
