// The preview after a change, its undo and its redo shows what the document saved at that moment
// draws when it is opened again, as the render tool opens it: nothing the preview or the objects
// keep for drawing may outlive the values it was made from.

#include "PreviewPaneTestSupport.h"
#include "document/DocumentOpening.h"
#include "editing/EditTransaction.h"
#include "model/EffectFilterDescriptions.h"
#include "model/SharedMediaManager.h"
#include "objects/CompositionShapeObject.h"
#include "objects/CompositionTextObject.h"
#include "objects/CompositionTransition.h"
#include "objects/RectangularObjectArchiving.h"
#include "objects/TextVisualization.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "platform/imaging/FilterRegistry.h"
#include "render/FilterCatalog.h"
#include "render/VTLObjectsContainerImageGenerator.h"
#include "render/views/CompositionPreviewPane.h"
#include "render/views/PreviewView.h"
#include "support/ProcessEventsUntil.h"
#include "support/TimeMoveKeyForTests.h"

#include <QImage>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <unistd.h>

namespace vtl::test {
namespace {

namespace fs = std::filesystem;

constexpr int canvasWidth = 160, canvasHeight = 90;
// The pane's margins around a canvas shown at one point per unit.
constexpr int margin = 6;

// The description holds only the effect's name and sets no parameter, so a case depends on no
// values beyond the name it passes.
PlistDictionary videoEffect(const std::string& name) {
    return PlistDictionary{{"name", PropertyList(name)}};
}

// Effects are added by their plain name but removed and moved by the name of their group, so cases
// go through this for removeEffect and moveEffectToIndex.
std::string effectGroup(const std::string& effectName) {
    return CompositionBaseState::groupNameForEffect(effectName);
}

// The cases' steps reach the fixture's document and shape.
class PreviewFollowsUndo : public ::testing::Test {
public:
    // The process id keeps test programs running side by side apart, and the serial number does
    // the same for fixtures within one process. The classes, filters and filter descriptions are
    // registered before the first shape is made.
    PreviewFollowsUndo()
        : folder_(fs::temp_directory_path() /
                  ("vistrel-preview-undo-" + std::to_string(::getpid()) + "-" + std::to_string(++serial_)))
        , media_(folder_ / "TemporaryResources") {
        fs::create_directories(folder_);
        registerVisualObjectClasses();
        registerBuiltinFilters();
        installFilterDescriptionCatalog(FilterCatalog::standard());
        style_->setName("Preview");
        style_->setFont(ArchivedFont{"DejaVu Sans", 18});
        // The provider is global. It captures its own shared pointer to the style, so it does not
        // depend on this fixture's member; the destructor takes the provider out again for the
        // next test.
        CompositionTextObject::setDefaultStyleProvider([style = style_] { return style; });
        document_.setSharedMediaManager(&media_);
        container().setCanvasSize({double(canvasWidth), double(canvasHeight)});
        container().setBackgroundKind(BackgroundKind::None);
        // The rectangle lives from 0 to 10 seconds, so the times the cases look at, from 1 to 9.5,
        // all fall within its life.
        shape =
            addShape(ShapeKind::Rectangle, Rect(20, 20, 80, 50), RGBAColor::device(0.1, 0.3, 0.9, 1), 0, 10);
    }

    ~PreviewFollowsUndo() override {
        // The pane lets go of the document before the document is torn down, so it is not left
        // observing objects that are going away. The two global hooks set by the constructor are
        // cleared after that.
        pane_.removeAllBindings();
        pane_.setDocument(nullptr);
        document_.tearDown();
        CompositionTextObject::setDefaultStyleProvider(nullptr);
        installFilterDescriptionCatalog(nullptr);
        std::error_code ignored;
        // The overload with an error code is used because a failed removal must not throw out of a
        // destructor.
        fs::remove_all(folder_, ignored);
    }

    CompositionObjectsContainer& container() { return *document_.objectsContainer(); }
    CompositionUndoManager& undoManager() { return *document_.undoManager(); }

    std::shared_ptr<CompositionShapeObject> addShape(ShapeKind kind, const Rect& rect, const RGBAColor& color,
                                                     double start, double end) {
        auto made = makeModelObject<CompositionShapeObject>(&container(), int32_t(kind));
        // The life span comes first, as the rectangle and the colour are then set at its start
        // time.
        made->setStartTimeEndTime(vtl::test::timeMoveKey(), start, end);
        made->setRect(rect, start);
        made->setColor(color, start);
        container().addObject(made);
        return made;
    }

    // What the fixture builds before the pane shows it, as a document opened with it; undo starts
    // empty.
    void showAndSettle() {
        // Work that building the objects left on the main queue runs before undo is cleared, so
        // that it cannot add anything to the empty undo stack afterwards.
        runMainLoopOnce(0);
        undoManager().removeAllActions();
        pane_.setDocument(&document_);
        pane_.installObservers();
        // 160 + 2 × 6 = 172 by 90 + 2 × 6 = 102 points leaves exactly the canvas size inside the
        // margins, which gives a scale of 1.
        pane_.widget()->resize(canvasWidth + 2 * margin, canvasHeight + 2 * margin);
        pane_.widget()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane_.widget()));
        pane_.contentViewDidAddToSuperView();
        PreviewView* view = pane_.previewView();
        // shownCanvas cuts the canvas out at the margin without scaling, so its pixels match the
        // saved picture one to one only while these three values hold.
        ASSERT_FLOAT_EQ(view->displayScalingX(), 1.0f);
        ASSERT_FLOAT_EQ(view->displayOffsetX(), float(margin));
        ASSERT_FLOAT_EQ(view->displayOffsetY(), float(margin));
    }

    // One change as the window makes it: one transaction, one undo step.
    void edit(const std::function<void()>& change) {
        // However many setters the change calls, they share this transaction; checkChangeUndoRedo
        // relies on that when it expects exactly one more undo step.
        EditTransaction transaction(container(), "Change");
        transaction.step([&]() -> Status {
            change();
            return {};
        });
        ASSERT_TRUE(transaction.commit().ok());
        runMainLoopOnce(0);
    }

    // Lets the window's event loop run until the canvas has painted again on its own, as it must
    // after every change of what it shows.
    void waitForRepaint(std::uint64_t framesBefore, const std::string& what) {
        // The document's main queue is run by hand here, between the window's events.
        processEventsUntil([&] {
            runMainLoopOnce(0);
            return pane_.previewView()->framesDrawn() != framesBefore;
        });
        // The result of the wait is not looked at, so this check is what reports a canvas that
        // never repainted.
        EXPECT_GT(pane_.previewView()->framesDrawn(), framesBefore)
            << "the canvas was not redrawn after " << what;
    }

    // The canvas as shown once it shows the composition as it is, opaque RGB, top row first.
    QImage shownCanvas() {
        const QImage shown = grabOnceCurrent(*pane_.widget(), *pane_.previewView())
                                 .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        return shown.copy(margin, margin, canvasWidth, canvasHeight);
    }

    // The render tool's picture of the document saved now, over the preview's white.
    QImage savedPicture(double time, const std::string& name) {
        const fs::path package = folder_ / (name + ".vistrelcomposition");
        std::error_code ignored;
        // A package left under the same name is removed first, so the picture comes from what is
        // written now.
        fs::remove_all(package, ignored);
        const Status saved = document_.writeSafelyToURL(package.string(), PackageIcon::Skip);
        EXPECT_TRUE(saved.ok()) << saved.error();
        // The document is opened with a media manager and folder of its own, so it shares no media
        // state with the document under test.
        SharedMediaManager media(folder_ / ("open-" + name));
        Result<std::unique_ptr<CompositionDocument>> opened = openDocument(package.string(), media);
        EXPECT_TRUE(opened.ok()) << opened.error();
        QImage picture(canvasWidth, canvasHeight, QImage::Format_ARGB32_Premultiplied);
        // If opening or rendering fails, the magenta picture is returned, which the comparison
        // will not mistake for a blank canvas.
        picture.fill(Qt::magenta);
        if (!opened.ok()) return picture;
        VTLObjectsContainerImageGenerator generator(container().canvasSize(), 1.0f, nullptr,
                                                    GeneratorAlpha::With);
        Result<BitmapImage> rendered =
            generator.bitmapFromObjectsContainer(*opened.value()->objectsContainer(), time, false);
        // The tear-down stands before the check of the result, so the opened document is also torn
        // down when rendering failed. The bitmap is used after it.
        opened.value()->tearDown();
        EXPECT_TRUE(rendered.ok()) << rendered.error();
        if (!rendered.ok()) return picture;
        for (int y = 0; y < canvasHeight; ++y) {
            const std::uint8_t* row = rendered->rowAt(std::size_t(y));
            for (int x = 0; x < canvasWidth; ++x) {
                const std::uint8_t* p = row + x * 4;
                const int gap = 255 - p[3];
                // The bytes are blue, green, red, alpha with colour already multiplied by alpha,
                // so white adds the missing alpha to each channel. Blue at alpha 128 is stored as
                // 128, 0, 0, 128; the gap is 127 and the result is red 127, green 127, blue 255.
                picture.setPixel(x, y, qRgb(p[2] + gap, p[1] + gap, p[0] + gap));
            }
        }
        return picture;
    }

    // Pixels whose colour differs by more than a rounding step in some channel.
    static int differingPixels(const QImage& a, const QImage& b) {
        // The size is taken from the first picture, so the second must be at least as large; here
        // both are 160 by 90. A difference of 2 in a channel passes and 3 counts, and a pixel
        // counts once however many channels differ.
        int count = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                if (std::abs(qRed(p) - qRed(q)) > 2 || std::abs(qGreen(p) - qGreen(q)) > 2 ||
                    std::abs(qBlue(p) - qBlue(q)) > 2)
                    ++count;
            }
        return count;
    }

    // The preview, after it repainted, against the saved document's picture; answers the shown picture.
    QImage expectPreviewEqualsSaved(double time, const std::string& moment, std::uint64_t framesBefore) {
        SCOPED_TRACE(moment);
        // This wait must come before shownCanvas: grabbing the widget makes it paint, which would
        // hide a canvas that failed to redraw on its own.
        waitForRepaint(framesBefore, moment);
        const QImage shown = shownCanvas();
        const QImage saved = savedPicture(time, moment);
        const int differing = differingPixels(shown, saved);
        EXPECT_EQ(differing, 0) << "the preview differs from the saved document in " << differing
                                << " pixels";
        if (differing != 0 && std::getenv("VISTREL_KEEP_PICTURES")) {
            shown.save(QString::fromStdString((folder_ / (moment + "-preview.png")).string()));
            saved.save(QString::fromStdString((folder_ / (moment + "-saved.png")).string()));
        }
        return shown;
    }

    // The change, its undo and its redo, each compared with the document saved at that moment.
    void checkChangeUndoRedo(double time, const std::function<void()>& change) {
        host_.state.setCurrentTime(time);
        // With 0 as the earlier count, any frame drawn since the pane was shown satisfies the
        // wait.
        const QImage before = expectPreviewEqualsSaved(time, "before", 0);
        const std::size_t steps = undoManager().undoStepCount();
        // The count is read before the edit. Read afterwards, it could already include the
        // repaint, and the wait would then look for a second one that nothing asks for.
        std::uint64_t frames = pane_.previewView()->framesDrawn();
        edit(change);
        ASSERT_EQ(undoManager().undoStepCount(), steps + 1) << "one change, one undo step";
        const QImage changed = expectPreviewEqualsSaved(time, "changed", frames);
        // Without a visible change, a preview stuck on its old frame would still match every saved
        // picture.
        ASSERT_GT(differingPixels(before, changed), 0) << "the change shows nothing; the case tests nothing";
        // The second round undoes a change that was itself redone, so whatever the first round
        // left behind is tested too. The round number also gives each moment its own package name,
        // from undone0 to redone1.
        for (int round = 0; round < 2; ++round) {
            frames = pane_.previewView()->framesDrawn();
            undoManager().undo();
            expectPreviewEqualsSaved(time, "undone" + std::to_string(round), frames);
            frames = pane_.previewView()->framesDrawn();
            undoManager().redo();
            expectPreviewEqualsSaved(time, "redone" + std::to_string(round), frames);
        }
    }

    std::shared_ptr<CompositionShapeObject> shape;

private:
    // It is shared by all fixtures of the process and raised before use, so the first folder ends
    // in 1.
    static inline std::atomic<int> serial_{0};
    fs::path folder_;
    SharedMediaManager media_;
    std::shared_ptr<TextVisualization> style_ = std::make_shared<TextVisualization>();
    CompositionDocument document_;
    FakePreviewPaneHost host_{&document_};
    // The order of these members matters: the host takes the document's address and the pane takes
    // the host. Destruction runs backwards, so the pane goes first.
    CompositionPreviewPane pane_{host_};
};

// The name becomes part of the GoogleTest test name, so it must be unique in the table and made of
// letters, digits and underscores.
struct UndoCase {
    const char* name;
    // The time the preview shows, which need not be the time the change is made at:
    // EffectAddedAtKeyframe adds its blur at 2 and looks at 3.
    double time;
    // What the composition holds before the change (nothing more than the shape when empty).
    std::function<void(PreviewFollowsUndo&)> prepare;
    // Runs inside one transaction and must alter at least one pixel at the case's time, or the
    // case fails.
    std::function<void(PreviewFollowsUndo&)> change;
};

// The rectangle, animated, so that changes at a time make keyframes.
void animateShape(PreviewFollowsUndo& f) {
    f.shape->setAnimationEnabled(true);
}

const UndoCase undoCases[] = {
    {"EffectAdded",
     1,
     {},
     [](PreviewFollowsUndo& f) { f.shape->addEffectAtTime(videoEffect("CIGaussianBlur"), 1); }},
    {"CrystallizeAdded",
     1,
     {},
     [](PreviewFollowsUndo& f) { f.shape->addEffectAtTime(videoEffect("CICrystallize"), 1); }},
    {"EffectAddedAtKeyframe", 3, animateShape,
     [](PreviewFollowsUndo& f) { f.shape->addEffectAtTime(videoEffect("CIGaussianBlur"), 2); }},
    {"EffectRemoved", 1,
     [](PreviewFollowsUndo& f) { f.shape->addEffectAtTime(videoEffect("CIGaussianBlur"), 1); },
     [](PreviewFollowsUndo& f) { f.shape->removeEffect(effectGroup("CIGaussianBlur")); }},
    {"EffectsReordered", 1,
     [](PreviewFollowsUndo& f) {
         // The blur is added first and the posterize second; the change then moves the posterize
         // to index 0, so the two swap places.
         f.shape->addEffectAtTime(videoEffect("CIGaussianBlur"), 1);
         f.shape->addEffectAtTime(videoEffect("CIColorPosterize"), 1);
     },
     [](PreviewFollowsUndo& f) { f.shape->moveEffectToIndex(effectGroup("CIColorPosterize"), 0); }},
    {"EffectMasked", 1,
     [](PreviewFollowsUndo& f) { f.shape->addEffectAtTime(videoEffect("CIGaussianBlur"), 1); },
     [](PreviewFollowsUndo& f) { f.shape->setNormalizedMask(Rect(0, 0, 40, 50), "CIGaussianBlur", 1); }},
    {"ShadowShown",
     1,
     {},
     [](PreviewFollowsUndo& f) {
         f.shape->setDrawsShadow(true, 1);
         f.shape->setShadowOpacity(1, 1);
         f.shape->setShadowDistance(10, 1);
         f.shape->setShadowRadius(2, 1);
     }},
    {"FrameShown",
     1,
     {},
     [](PreviewFollowsUndo& f) {
         f.shape->setDrawsFrame(true, 1);
         f.shape->setFrameThickness(6, 1);
     }},
    {"KeyframeMoved", 4, animateShape, [](PreviewFollowsUndo& f) { f.shape->setXPosition(60, 4); }},
    {"OpacityKeyframe", 4, animateShape, [](PreviewFollowsUndo& f) { f.shape->setOpacity(0.3f, 4); }},
    {"TransitionAdded", 9.5,
     [](PreviewFollowsUndo& f) {
         // The circle starts at 9 and the rectangle ends at 10, so they overlap for one second;
         // the case looks at its middle, 9.5.
         f.addShape(ShapeKind::Circle, Rect(60, 10, 70, 60), RGBAColor::device(0.9, 0.2, 0.1, 1), 9, 16);
     },
     [](PreviewFollowsUndo& f) {
         auto objects = f.container().objects();
         auto transition =
             CompositionTransition::transitionWithObjects(objects[0], objects[1], &f.container());
         // A failed assertion returns from this lambda only, which is enough to keep an empty
         // transition out of the container.
         ASSERT_TRUE(transition);
         f.container().addObject(transition);
     }},
    {"TextChanged", 1,
     [](PreviewFollowsUndo& f) {
         auto text = makeModelObject<CompositionTextObject>(&f.container());
         text->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
         f.container().addObject(text);
         text->setText("Before");
         text->setRect(Rect(10, 10, 140, 40), 0);
     },
     [](PreviewFollowsUndo& f) {
         // The text made in the preparation is not kept anywhere, so it is found again by its
         // type.
         for (const auto& object : f.container().objects())
             if (auto* text = dynamic_cast<CompositionTextObject*>(object.get()))
                 text->setText("Words after");
     }},
};

// GoogleTest finds this by its name and prints the case's name in messages instead of the raw
// bytes of the struct.
void PrintTo(const UndoCase& c, std::ostream* out) {
    *out << c.name;
}

class PreviewFollowsUndoCases : public PreviewFollowsUndo, public ::testing::WithParamInterface<UndoCase> {};

TEST_P(PreviewFollowsUndoCases, ChangeUndoAndRedoShowWhatTheSavedDocumentDraws) {
    const UndoCase& c = GetParam();
    // Cases without a preparation hold an empty function, and calling one would throw.
    if (c.prepare) c.prepare(*this);
    // An assertion that fails in showAndSettle only leaves that function; this wrapper ends the
    // test as well.
    ASSERT_NO_FATAL_FAILURE(showAndSettle());
    checkChangeUndoRedo(c.time, [&] { c.change(*this); });
}

INSTANTIATE_TEST_SUITE_P(Changes, PreviewFollowsUndoCases, ::testing::ValuesIn(undoCases),
                         [](const ::testing::TestParamInfo<UndoCase>& info) { return info.param.name; });

} // namespace
} // namespace vtl::test
