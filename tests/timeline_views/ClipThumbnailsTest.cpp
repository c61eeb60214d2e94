// A clip of a shape shows its object's current thumbnail: the clip asks for one its object never
// made, draws it as soon as it is announced, and draws a rebuilt picture even when the new pixels
// land where the old ones were.
#include "document/CompositionDocument.h"
#include "objects/CompositionShapeObject.h"
#include "objects/ObjectThumbnail.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/foundation/NotificationCenter.h"
#include "support/TimeMoveKeyForTests.h"
#include "timeline/views/VTLClipBaseContentView.h"
#include "timeline/views/VTLClipBaseView.h"
#include "timeline/views/VTLSequencerView.h"
#include "ui/WidgetsTestEnvironment.h"

#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>

namespace vtl {
namespace {

// Hands out one block of pixels again once the last picture over it has gone, as a pool does. Its
// pictures are drawn on the thumbnails' own thread.
class ReusingThumbnailPainter {
public:
    // Frees the block waiting for reuse. Blocks still held by a picture come back through their
    // deleter, so the painter has to outlive its pictures.
    ~ReusingThumbnailPainter() { delete[] spare_; }

    BitmapImage paint(int width, int height) {
        const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
        // The spare block is reused only for exactly the same byte count, which gives a new
        // picture the old one's address. Otherwise a new block is made and the spare one is freed;
        // either way the spare is then taken.
        std::uint8_t* block = spare_ && spareBytes_ == bytes ? spare_ : new std::uint8_t[bytes];
        if (block != spare_) delete[] spare_;
        spare_ = nullptr;
        for (std::size_t i = 0; i < bytes; i += 4)
            std::memcpy(block + i, bgra_, 4);
        // The deleter keeps the block as the new spare instead of freeing it, and drops an older
        // spare so that at most one is held.
        std::shared_ptr<std::uint8_t[]> pixels(block, [this, bytes](std::uint8_t* freed) {
            delete[] spare_;
            spare_ = freed;
            spareBytes_ = bytes;
        });
        // Counted on the drawing thread and read by the test's thread, hence atomic. It rises
        // before the picture has been delivered.
        ++made;
        return BitmapImage(std::size_t(width), std::size_t(height), std::size_t(width) * 4,
                           std::move(pixels));
    }
    // Stores the bytes in the order blue, green, red, leaving the fourth, opaque alpha, alone. The
    // initial 0, 0, 255, 255 is red; setColour(0, 0, 255) gives 255, 0, 0, 255, which is blue.
    void setColour(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        bgra_[0] = b;
        bgra_[1] = g;
        bgra_[2] = r;
    }
    std::atomic<int> made{0};

private:
    std::uint8_t bgra_[4] = {0, 0, 255, 255};
    std::uint8_t* spare_ = nullptr;
    std::size_t spareBytes_ = 0;
};

// Puts one shape into a document and a bare scene and view, without the main window. The
// constructor leaves the shape without a thumbnail and the scene without its clip, so addClip() is
// the moment at which a test starts the asking.
class ClipThumbnailsTest : public ::testing::Test {
protected:
    ClipThumbnailsTest() {
        registerVisualObjectClasses();
        // Set before the shape exists, so no picture can come from another painter. The drawing it
        // returns is run later and refers to this fixture.
        ObjectThumbnail::setPainter([this](CompositionRectangularObject&, double, const Rect&, int width,
                                           int height) {
            return ObjectThumbnail::Drawing([this, width, height] { return painter.paint(width, height); });
        });
        CompositionObjectsContainer& container = *document.objectsContainer();
        container.setCanvasSize({1000, 500});
        shape = makeModelObject<CompositionShapeObject>(&container, int32_t(ShapeKind::Rectangle));
        shape->setStartTimeEndTime(vtl::test::timeMoveKey(), 2, 5);
        shape->setRect(Rect(0, 0, 1000, 500), 0);
        shape->setContainerTrack(container.trackByNumber(0));
        container.addObject(shape);
        // As a document opened before anything could draw: no thumbnail, none on its way.
        shape->thumbnail().cancel();
        shape->thumbnail().dropThumbnail();

        scene.setClipViewContext({[] { return 60.0; }});
        scene.setSceneRect(0, 0, 600, 300);
        // No frame, top-left alignment and a view as large as the scene: the whole scene is
        // visible, so the clip is sure to be painted.
        view.setFrameStyle(0);
        view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        view.resize(600, 300);
        // Installed before the view is shown, so the count includes its first paint.
        view.viewport()->installEventFilter(&paints);
        view.show();
        NotificationCenter& center = NotificationCenter::defaultCenter();
        // dynamic_cast to const void* gives the address of the complete object, whichever base
        // class it is reached through, so only this shape's announcements count.
        announcements = ScopedNotificationObserver(
            center, center.addObserver(objectRegeneratedThumbnailsNotification,
                                       dynamic_cast<const void*>(shape.get()), [this](const Notification&) {
                                           ++announced;
                                           paintsAtAnnouncement = paints.count;
                                       }));
    }
    // The installed painter refers to this fixture, so it is removed before the members are
    // destroyed.
    ~ClipThumbnailsTest() override { ObjectThumbnail::setPainter(nullptr); }

    void addClip() {
        scene.addClip(shape);
        // At 60 points a second the shape's 2–5 s span 120–300. The frame, 110 to 310, adds 10
        // points at either side.
        scene.clipItem(*shape)->setFrame(Rect(110, 2, 200, 102));
    }
    // The body's colour in the middle of its picture strip.
    QColor bodyMiddle() {
        VTLClipBaseContentView& body = *scene.clipItem(*shape)->contentView();
        QImage image(body.boundingRect().size().toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        body.paint(&painter, nullptr, nullptr);
        painter.end();
        return image.pixelColor(image.width() / 2, 40);
    }
    // The count alone is not enough, as it rises while the picture is still being made; the
    // thumbnail must also be built and no longer pending. On a second picture hasBeenBuilt() is
    // already true from the first, so the count matters there.
    bool waitForPicture(int made) {
        return test::processEventsUntil(
            [&] {
                return painter.made >= made && shape->thumbnail().hasBeenBuilt() &&
                       !shape->thumbnail().isPending();
            },
            30000);
    }

    struct PaintCounter : QObject {
        bool eventFilter(QObject*, QEvent* event) override {
            // Returns false below, so the paint is only counted and still reaches the viewport.
            if (event->type() == QEvent::Paint) ++count;
            return false;
        }
        int count = 0;
    };

    // Declared first and so destroyed last: pictures held by the document or the scene give their
    // pixels back to it as they go.
    ReusingThumbnailPainter painter;
    CompositionDocument document;
    std::shared_ptr<CompositionShapeObject> shape;
    VTLSequencerView scene;
    QGraphicsView view{&scene};
    PaintCounter paints;
    // Destroyed before the view, scene and shape, so no announcement is received while they are
    // being torn down.
    ScopedNotificationObserver announcements;
    int announced = 0;
    int paintsAtAnnouncement = -1;
};

TEST_F(ClipThumbnailsTest, AClipAsksForAMissingThumbnailAndDrawsItWhenAnnounced) {
    ASSERT_FALSE(shape->thumbnail().hasBeenBuilt());
    addClip();
    ASSERT_TRUE(waitForPicture(1)) << "the clip never asked for its object's thumbnail";
    // Must hold before the next wait: without an announcement paintsAtAnnouncement stays -1, and
    // any paint count would pass.
    ASSERT_EQ(announced, 1);
    EXPECT_TRUE(test::processEventsUntil([&] { return paints.count > paintsAtAnnouncement; }, 30000))
        << "the announced thumbnail was not drawn";
    const QColor middle = bodyMiddle();
    EXPECT_GT(middle.red(), 200);
    EXPECT_LT(middle.green(), 60);
}

TEST_F(ClipThumbnailsTest, ARebuiltPictureReplacesTheOldOneWhereverItsPixelsLie) {
    addClip();
    ASSERT_TRUE(waitForPicture(1));
    // Makes sure the red picture has really been drawn, so that the clip has an old picture it
    // could wrongly keep.
    ASSERT_GT(bodyMiddle().red(), 200);
    painter.setColour(0, 0, 255);
    shape->invalidate();
    ASSERT_TRUE(waitForPicture(2));
    const QColor middle = bodyMiddle();
    EXPECT_GT(middle.blue(), 200) << "the old picture is still drawn";
    EXPECT_LT(middle.red(), 60);
}

TEST_F(ClipThumbnailsTest, AnObjectWithoutAPictureIsNotAskedAgainAndAgain) {
    ObjectThumbnail::setPainter([this](CompositionRectangularObject&, double, const Rect&, int, int) {
        // Counts requests, not drawings: an empty drawing is the answer that there is no picture.
        // It still counts as built, which lets waitForPicture(1) finish.
        ++painter.made;
        return ObjectThumbnail::Drawing();
    });
    addClip();
    ASSERT_TRUE(waitForPicture(1));
    // Drawn again, the clip does not ask again for what its object answered with nothing.
    bodyMiddle();
    EXPECT_FALSE(shape->thumbnail().isPending());
    EXPECT_EQ(painter.made, 1);
}

} // namespace
} // namespace vtl
