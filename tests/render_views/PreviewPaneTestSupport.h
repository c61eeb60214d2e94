#pragma once
// A window stand-in for the preview pane tests: the host a composition window gives its pane, with a
// document of solid rectangles, and a widget application on the offscreen platform.

#include "editing/EditingState.h"
#include "mainwindow/PreviewPaneHost.h"
#include "model/support/ModelFixture.h"
#include "objects/CompositionRectangularObject.h"
#include "platform/imaging/CIColor.h"
#include "platform/imaging/CIImage.h"
#include "render/views/PreviewView.h"
#include "support/TimeMoveKeyForTests.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace vtl::test {

class PreviewTestApplication : public ::testing::Environment {
public:
    void SetUp() override {
        if (QApplication::instance()) return;
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "render_views_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};

// A rectangle of one colour, its picture the object's size at the request's factors.
class PreviewSolidObject : public CompositionRectangularObject {
public:
    using CompositionRectangularObject::CompositionRectangularObject;
    CIColor color{1, 0, 0, 1};
    Size naturalSize{40, 20};

    Size originalSize() const override { return naturalSize; }
    CIImage createImageAtTime(const ObjectImageRequest& request) override {
        return CIImage::imageWithColor(color).imageByCroppingToRect(
            Rect(0, 0, naturalSize.width * request.xFactor, naturalSize.height * request.yFactor));
    }
};

// What the window does with the pane's calls, recorded.
class FakePreviewPaneHost : public PreviewPaneHost {
public:
    explicit FakePreviewPaneHost(CompositionDocument* document)
        : document_(document) {}

    CompositionDocument* document() override { return document_; }
    EditingState& editingState() override { return state; }
    void setCurrentTimeFromPlayback(double seconds) override {
        playbackTimes.push_back(seconds);
        state.setCurrentTime(seconds);
    }
    void stopPlay() override {
        ++stopPlayCalls;
        state.setIsPlaying(false);
        state.clampCurrentTimeToMaxTime();
    }
    void setPlaybackFPS(double framesPerSecond) override { fpsReports.push_back(framesPerSecond); }
    void addTimeIntervalToCurrentTime(double deltaSeconds) override {
        state.addTimeInterval(deltaSeconds, 1e9);
    }
    void helperLinesChanged(const std::vector<double>& horizontal,
                            const std::vector<double>& vertical) override {
        helperLines = {horizontal, vertical};
    }
    void animatedScrollToObjects(const ObjectList& objects) override { scrolledTo = objects; }
    void showEffectCantBeAddedToState(const std::string& effectName,
                                      const std::shared_ptr<CompositionBaseObject>& object,
                                      const std::shared_ptr<CompositionBaseState>&) override {
        refusals.emplace_back(effectName, object.get());
    }

    EditingState state;
    std::vector<double> playbackTimes;
    std::vector<double> fpsReports;
    int stopPlayCalls = 0;
    std::pair<std::vector<double>, std::vector<double>> helperLines;
    ObjectList scrolledTo;
    std::vector<std::pair<std::string, const CompositionBaseObject*>> refusals;

private:
    CompositionDocument* document_;
};

// The widget as painted once the canvas shows the frame of the composition as it is now: a paint
// asks for that frame, another thread draws it and a later paint shows it. At most 30 s.
inline QImage grabOnceCurrent(QWidget& widget, const PreviewView& view) {
    QImage shown;
    const bool current = QTest::qWaitFor(
        [&] {
            shown = widget.grab().toImage();
            return view.showsCurrentFrame();
        },
        30000);
    EXPECT_TRUE(current) << "the canvas did not come to show the composition as it is";
    return shown;
}

// A document of solid rectangles on a canvas with no background.
class PreviewDocumentFixture : public ModelFixture {
protected:
    PreviewDocumentFixture() {
        container()->setCanvasSize({128, 64});
        container()->setBackgroundKind(BackgroundKind::None);
    }

    std::shared_ptr<PreviewSolidObject> addSolid(const Rect& rect, CIColor color, double end = 10) {
        auto object = makeModelObject<PreviewSolidObject>(container());
        object->color = color;
        object->naturalSize = rect.size;
        object->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, end);
        object->setRect(rect, 0);
        container()->addObject(object);
        return object;
    }

    FakePreviewPaneHost host{&document};
};

} // namespace vtl::test
