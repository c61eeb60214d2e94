// Every built-in snippet, built as the sheet receives it and added with OK: no object holds two
// keyframes at one time, every keyframe's value is the one read (and so drawn) at its time, the
// colours the builders give are the ones in the picture, and the browser's preview shows what the
// insertion shows.

#include "SnippetBuilderTestSupport.h"
#include "SnippetTestSupport.h"
#include "model/CompositionShapeState.h"
#include "model/SharedMediaManager.h"
#include "objects/CompositionShapeObject.h"
#include "recorder/synthetic/SyntheticRecording.h"
#include "render/VTLObjectsContainerImageGenerator.h"
#include "snippets/SnippetAttributeInspectorFrame.h"
#include "snippets/SnippetManager.h"
#include "snippets/SnippetPreviewBuild.h"

#include <cmath>
#include <cstdlib>
#include <set>

namespace vtl::test {
namespace {

// The zooms work on a video track: they are built over a recording.
bool needsRecording(const std::string& identifier) {
    return identifier == "zoom_" || identifier == "zoomFocusRect_2";
}

// The objects a snippet left in the document, with the tracks that depend on them (the bubble
// trail hangs on its callout).
std::vector<std::shared_ptr<CompositionBaseObject>>
objectsWithDependents(const CompositionObjectsContainer& container) {
    std::vector<std::shared_ptr<CompositionBaseObject>> all;
    std::set<const CompositionBaseObject*> seen;
    std::vector<std::shared_ptr<CompositionBaseObject>> pending(container.allObjects().begin(),
                                                                container.allObjects().end());
    while (!pending.empty()) {
        auto object = pending.back();
        pending.pop_back();
        if (!object || !seen.insert(object.get()).second) continue;
        all.push_back(object);
        for (const auto& dependent : object->dependentTracks())
            pending.push_back(dependent);
    }
    return all;
}

// Where two keyframes of one object share a time, as "name: t".
std::vector<std::string> doubledTimes(const std::vector<std::shared_ptr<CompositionBaseObject>>& objects) {
    std::vector<std::string> found;
    for (const auto& object : objects) {
        const StateList states = object->states();
        for (std::size_t i = 1; i < states.size(); ++i)
            if (std::fabs(states[i]->time() - states[i - 1]->time()) < stateExactTimeTolerance)
                found.push_back(object->className() + " \"" + object->name() +
                                "\": " + std::to_string(states[i]->time()));
    }
    return found;
}

// Keyframe values that the object does not show at the keyframe's own time.
std::vector<std::string> valuesNotShown(const std::vector<std::shared_ptr<CompositionBaseObject>>& objects) {
    std::vector<std::string> found;
    for (const auto& object : objects) {
        const auto* visual = dynamic_cast<const CompositionRectangularObject*>(object.get());
        if (!visual || !object->isAnimationEnabled()) continue;
        const auto* shape = dynamic_cast<const CompositionShapeObject*>(object.get());
        const std::string who = object->className() + " \"" + object->name() + "\" at ";
        for (const auto& base : object->states()) {
            const auto state = std::dynamic_pointer_cast<CompositionRectangularState>(base);
            if (!state || state->isDisabled()) continue;
            const double at = object->startTime() + state->time();
            const std::string where = who + std::to_string(state->time()) + ": ";
            if (state->hasRectOrScaling()) {
                const Rect shown = visual->rectForTime(at);
                const Rect kept = state->rect();
                if (std::fabs(shown.origin.x - kept.origin.x) > 1e-3 ||
                    std::fabs(shown.origin.y - kept.origin.y) > 1e-3 ||
                    std::fabs(shown.size.width - kept.size.width) > 1e-3 ||
                    std::fabs(shown.size.height - kept.size.height) > 1e-3)
                    found.push_back(where + "rect");
            }
            if (state->hasOpacity() && std::fabs(visual->opacityForTime(at) - state->opacity()) > 1e-5)
                found.push_back(where + "opacity");
            const auto shapeState = std::dynamic_pointer_cast<CompositionShapeState>(state);
            if (shape && shapeState && shapeState->hasFrame() && shapeState->color() &&
                !(shape->colorForTime(at) == *shapeState->color()))
                found.push_back(where + "colour");
        }
    }
    return found;
}

// A picture of a container at a time, small enough to be quick.
BitmapImage pictureOf(const CompositionObjectsContainer& container, double time) {
    VTLObjectsContainerImageGenerator generator(Size{320, 180}, 1.0f, nullptr, GeneratorAlpha::With);
    Result<BitmapImage> rendered = generator.bitmapFromObjectsContainer(container, time, false);
    EXPECT_TRUE(rendered) << (rendered ? std::string() : rendered.error());
    return rendered ? std::move(rendered).value() : BitmapImage(0, 0);
}

// Mean absolute difference per channel, 0 ... 255; 255 for pictures of different sizes.
double meanDifference(const BitmapImage& a, const BitmapImage& b) {
    if (a.width() != b.width() || a.height() != b.height() || a.width() == 0) return 255;
    double sum = 0;
    for (std::size_t y = 0; y < a.height(); ++y) {
        const std::uint8_t* ra = a.rowAt(y);
        const std::uint8_t* rb = b.rowAt(y);
        for (std::size_t x = 0; x < a.width() * 4; ++x)
            sum += std::abs(int(ra[x]) - int(rb[x]));
    }
    return sum / double(a.width() * a.height() * 4);
}

const std::uint8_t* pixelAt(const BitmapImage& image, double fx, double fy) {
    const std::size_t x = std::min(image.width() - 1, std::size_t(fx * double(image.width())));
    const std::size_t y = std::min(image.height() - 1, std::size_t(fy * double(image.height())));
    return image.rowAt(y) + 4 * x;
}

class SnippetBuiltIns : public SnippetBuilderFixture {
protected:
    SnippetBuiltIns() {
        container()->setBackgroundKind(BackgroundKind::None);
        settle();
    }
    ~SnippetBuiltIns() override {
        if (media_) {
            container()->tearDownObjects();
            media_->removeEntriesForDocument(&document);
        }
        snippetfs::remove_all(folder_);
    }

    // A recording from 0 to 6 s for the zooms to work on.
    void addRecording() {
        SyntheticRecordingSettings settings;
        settings.screen.width = 96;
        settings.screen.height = 64;
        settings.framesPerSecond = 5;
        settings.seconds = 6;
        const snippetfs::path package = folder_ / "builtins.vistrelRecord";
        ASSERT_TRUE(writeSyntheticRecording(package.string(), settings));
        media_ = std::make_unique<SharedMediaManager>(folder_ / "media");
        document.setSharedMediaManager(media_.get());
        const auto imported = document.addVistrelRecordFromPath(package.string(), 0);
        ASSERT_TRUE(imported && !imported->empty());
        settle();
    }

    snippetfs::path folder_ = snippetScratchFolder("builtins");
    std::unique_ptr<SharedMediaManager> media_;
};

std::vector<std::string> builtInIdentifiers() {
    const snippetfs::path folder = snippetScratchFolder("builtins-catalog");
    SnippetManager manager(folder);
    std::vector<std::string> identifiers;
    for (const auto& section : manager.snippets())
        for (const auto& item : section->snippets)
            if (item->isProtected()) identifiers.push_back(item->identifier());
    snippetfs::remove_all(folder);
    return identifiers;
}

TEST_F(SnippetBuiltIns, EveryBuiltInHoldsOneKeyframePerTimeAndShowsEveryValueItKeeps) {
    const std::vector<std::string> identifiers = builtInIdentifiers();
    ASSERT_EQ(identifiers.size(), 42u);
    for (const std::string& identifier : identifiers) {
        SCOPED_TRACE(identifier);
        if (needsRecording(identifier) && !media_) addRecording();
        build(identifier, snippetSmallCanvas, 1);
        ASSERT_TRUE(controller->commit());
        const auto objects = objectsWithDependents(*container());
        EXPECT_EQ(doubledTimes(objects), std::vector<std::string>{});
        EXPECT_EQ(valuesNotShown(objects), std::vector<std::string>{});
        undoManager().undo();
        settle();
    }
}

// A frame chosen in the sheet lands in the keyframes that hold it, without a second keyframe.
TEST_F(SnippetBuiltIns, AFrameChosenInTheSheetIsTheFrameShown) {
    for (const char* identifier : {"focusRect_2", "focus_0_3", "arrow_0"}) {
        SCOPED_TRACE(identifier);
        build(identifier, snippetSmallCanvas, 1);
        SnippetAttributeInspectorFrame* frame = nullptr;
        for (const auto& inspector : controller->inspectors())
            if (auto* found = dynamic_cast<SnippetAttributeInspectorFrame*>(inspector.get())) frame = found;
        ASSERT_TRUE(frame);
        const Rect chosen{{100, 80}, {300, 200}};
        frame->setFrame(chosen);
        ASSERT_TRUE(controller->commit());
        const auto objects = objectsWithDependents(*container());
        EXPECT_EQ(doubledTimes(objects), std::vector<std::string>{});
        EXPECT_EQ(valuesNotShown(objects), std::vector<std::string>{});
        undoManager().undo();
        settle();
    }
}

// Colours the builders give, read from the picture of the inserted snippet.
TEST_F(SnippetBuiltIns, TheColoursGivenAreTheColoursDrawn) {
    struct Case {
        const char* identifier;
        double time;
        double fx;
        double fy;
        int grey;
    };
    // The opening's band is a dark grey under white text; its corner shows the band alone.
    for (const Case c : {Case{"opening_0", 2, 0.02, 0.02, 85}}) {
        SCOPED_TRACE(c.identifier);
        build(c.identifier, snippetSmallCanvas, 0);
        ASSERT_TRUE(controller->commit());
        const BitmapImage picture = pictureOf(*container(), c.time);
        ASSERT_GT(picture.width(), 0u);
        const std::uint8_t* pixel = pixelAt(picture, c.fx, c.fy);
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(pixel[channel], c.grey, 3) << "channel " << channel;
        undoManager().undo();
        settle();
    }
}

// The browser's preview is built apart from the document; at a time inside the snippet it shows
// what the inserted snippet shows.
TEST_F(SnippetBuiltIns, TheBrowserPreviewShowsWhatTheInsertionShows) {
    const SnippetManager catalog(folder_ / "catalog");
    const std::vector<std::string> identifiers = builtInIdentifiers();
    for (const std::string& identifier : identifiers) {
        // The zooms show the document's own recording, which their preview has no copy of.
        if (needsRecording(identifier)) continue;
        SCOPED_TRACE(identifier);
        container()->setCanvasSize(snippetSmallCanvas);
        settle();
        const auto item = catalog.itemWithIdentifier(identifier);
        ASSERT_TRUE(item);
        Result<std::shared_ptr<CompositionObjectsContainer>> preview =
            buildSnippetPreview(document, *item, SnippetBuilderRegistry::shared());
        ASSERT_TRUE(preview) << preview.error();
        build(identifier, snippetSmallCanvas, 0);
        ASSERT_TRUE(controller->commit());
        const double time = 2;
        // Text antialiasing may differ by a shade here and there; a missing text or shape costs more.
        EXPECT_LT(meanDifference(pictureOf(*preview.value(), time), pictureOf(*container(), time)), 0.1);
        undoManager().undo();
        settle();
    }
}

} // namespace
} // namespace vtl::test
