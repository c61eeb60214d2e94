// The browser's preview pipeline: one build per turn of the main loop, stills drawn on the worker
// and fitted to the picture, what a reopening takes from the cache without building again, late
// results of a closed browser dropped, and only the newest hover frame reported.

#include "snippets/SnippetPreviewPipeline.h"

#include "CustomSnippetTestSupport.h"
#include "platform/foundation/DispatchQueue.h"
#include "snippets/SnippetDispatch.h"
#include "snippets/SnippetItem.h"

#include <cstdlib>
#include <map>
#include <optional>

namespace vtl::test {
namespace {

// Each test gets its own scratch folder, catalog and composition. Every pipeline made by open()
// reports into the same two recorders, so a test that opens several clears stillsReady_ in between
// to tell their reports apart.
class SnippetPreviews : public ::testing::Test {
protected:
    SnippetPreviews() {
        registerVisualObjectClasses();
        // Tasks left over from registration or an earlier test are run off first; otherwise a
        // test's single turn of the main loop could be spent on one of them.
        runMainLoopUntil([] { return !MainLoop::hasPendingTasks(); }, 1);
    }
    ~SnippetPreviews() override { snippetfs::remove_all(folder_); }

    // All pipelines of a test work on the same document and so share its snippetPreviewCache().
    // The handlers capture the fixture, which must outlive the pipeline; the tests keep theirs in
    // local variables for that reason.
    std::unique_ptr<SnippetPreviewPipeline> open() {
        auto pipeline =
            std::make_unique<SnippetPreviewPipeline>(composition_.document, SnippetBuilderRegistry::shared());
        pipeline->setPictureSize({230, 130});
        pipeline->setStillReadyHandler([this](const std::string& identifier) { ++stillsReady_[identifier]; });
        pipeline->setHoverFrameHandler(
            [this](const std::string& identifier, double time, const BitmapImage&) {
                hoverFrames_.emplace_back(identifier, time);
            });
        return pipeline;
    }
    std::shared_ptr<SnippetItem> item(const char* identifier) {
        return catalog_.itemWithIdentifier(identifier);
    }
    // Lets the worker finish and the main thread take its results.
    static void drain() {
        // The empty block waits its turn behind the work already queued. Only then is the main
        // loop emptied; in the other order it could look idle while a still was being drawn.
        SnippetPreviewPipeline::pictureQueue()->sync([] {});
        runMainLoopUntil([] { return !MainLoop::hasPendingTasks(); }, 5);
    }

    // Declared first because catalog_ and composition_ are initialised from it, and members are
    // initialised in the order of declaration.
    snippetfs::path folder_ = snippetScratchFolder("previews");
    SnippetManager catalog_{folder_ / "support"};
    SnippetTestComposition composition_{folder_ / "tmp"};
    std::map<std::string, int> stillsReady_;
    std::vector<std::pair<std::string, double>> hoverFrames_;
};

TEST_F(SnippetPreviews, OneSnippetIsBuiltPerTurnAndItsStillIsFittedToThePicture) {
    auto pipeline = open();
    for (const char* identifier : {"text_0", "ticker_0", "arrow_0"})
        pipeline->requestPreview(item(identifier));
    pipeline->requestPreview(item("text_0"));
    EXPECT_EQ(pipeline->pendingBuilds(), 3u) << "asked twice, built once";
    EXPECT_EQ(pipeline->state("text_0"), SnippetPreviewPipeline::State::Building);
    // A single turn takes the request made first. text_0 is then Built, while ticker_0, which has
    // only waited, already counts as Building.
    runMainLoopOnce(0);
    EXPECT_EQ(pipeline->pendingBuilds(), 2u);
    EXPECT_EQ(pipeline->state("text_0"), SnippetPreviewPipeline::State::Built);
    EXPECT_EQ(pipeline->state("ticker_0"), SnippetPreviewPipeline::State::Building);
    ASSERT_TRUE(runMainLoopUntil([&] { return stillsReady_.size() == 3; }, 30));
    const BitmapImage* still = pipeline->still("ticker_0");
    ASSERT_TRUE(still);
    // The 1280 × 720 canvas fitted into 230 × 130.
    EXPECT_EQ(still->width(), 230u);
    // The width is the tighter limit: 230 / 1280 is about 0.1797 against 130 / 720, about 0.1806.
    // So the height is 720 × 0.1797 = 129.4, which gives 129 rows.
    EXPECT_EQ(still->height(), 129u);
    EXPECT_GT(pipeline->maximumTime("ticker_0").value_or(0), 2);
    EXPECT_EQ(composition_.document.snippetPreviewCache().size(), 3u);
    // Custom snippets show their stored picture; they are never built.
    pipeline->requestPreview(nullptr);
    EXPECT_EQ(pipeline->pendingBuilds(), 0u);
}

TEST_F(SnippetPreviews, AReopenedBrowserTakesTheCachedPreviewsAtOnce) {
    {
        // The inner block destroys the first pipeline, so whatever the second one finds can only
        // come from the document's cache.
        auto first = open();
        first->requestPreview(item("credits_0"));
        ASSERT_TRUE(runMainLoopUntil([&] { return stillsReady_.count("credits_0") > 0; }, 30));
    }
    const auto cached = composition_.document.snippetPreviewCache().find("credits_0")->container;
    stillsReady_.clear();
    auto second = open();
    second->requestPreview(item("credits_0"));
    EXPECT_EQ(second->pendingBuilds(), 0u) << "nothing is built again";
    // The main loop has not turned since the request, so the handler must have been called from
    // within requestPreview().
    EXPECT_EQ(stillsReady_["credits_0"], 1) << "the still is there at once";
    EXPECT_TRUE(second->still("credits_0"));
    EXPECT_EQ(second->container("credits_0"), cached);

    // A picture of another size is drawn again from the cached container, still without a build.
    stillsReady_.clear();
    auto larger = open();
    // Replaces the size set by open() before anything is requested. The cached still was drawn for
    // 230 × 130 and does not serve here, so a new one has to come from the worker, which is why
    // nothing is reported before drain().
    larger->setPictureSize({460, 260});
    larger->requestPreview(item("credits_0"));
    EXPECT_EQ(larger->pendingBuilds(), 0u);
    EXPECT_TRUE(stillsReady_.empty());
    drain();
    ASSERT_TRUE(larger->still("credits_0"));
    EXPECT_EQ(larger->still("credits_0")->width(), 460u);
}

TEST_F(SnippetPreviews, AClosedBrowserDropsWhatArrivesLate) {
    auto pipeline = open();
    pipeline->requestPreview(item("text_1"));
    pipeline->requestPreview(item("text_0"));
    // Builds text_1 and leaves text_0 queued, so that close() meets both cases: a still on its way
    // and a build not yet begun.
    runMainLoopOnce(0);
    ASSERT_EQ(pipeline->state("text_1"), SnippetPreviewPipeline::State::Built);
    pipeline->close();
    drain();
    EXPECT_TRUE(stillsReady_.empty());
    EXPECT_FALSE(pipeline->still("text_1"));
    EXPECT_EQ(pipeline->state("text_0"), SnippetPreviewPipeline::State::Building) << "its build never came";
    // The container was cached by the build, before the closing, so the entry exists although its
    // still never arrived.
    const SnippetPreviewCacheEntry* cached = composition_.document.snippetPreviewCache().find("text_1");
    ASSERT_TRUE(cached);
    EXPECT_TRUE(cached->still.isEmpty()) << "no still is cached once closed";
    // Destroyed with results on their way: they find nobody.
    auto gone = open();
    gone->requestPreview(item("arrow_1"));
    runMainLoopOnce(0);
    // Falls between the build and the arrival of its still, so drain() delivers to a pipeline that
    // no longer exists.
    gone.reset();
    drain();
}

TEST_F(SnippetPreviews, OnlyTheNewestHoverFrameIsReported) {
    auto pipeline = open();
    pipeline->requestPreview(item("ticker_1"));
    ASSERT_TRUE(runMainLoopUntil([&] { return stillsReady_.count("ticker_1") > 0; }, 30));
    const double end = *pipeline->maximumTime("ticker_1");
    // No turn of the main loop lies between the three requests, so the first two are out of date
    // before they could be reported.
    for (double time : {0.5, 1.0, end})
        pipeline->requestHoverFrame("ticker_1", time);
    drain();
    ASSERT_EQ(hoverFrames_.size(), 1u);
    EXPECT_EQ(hoverFrames_.front().second, end) << "the right edge shows the last frame";
    pipeline->requestHoverFrame("ticker_1", 1.5);
    pipeline->cancelHoverFrames();
    drain();
    EXPECT_EQ(hoverFrames_.size(), 1u) << "left before it was drawn";
    // An identifier that was never requested has no container to draw from; the request is
    // ignored.
    pipeline->requestHoverFrame("not_built", 1);
    drain();
    EXPECT_EQ(hoverFrames_.size(), 1u);
}

TEST_F(SnippetPreviews, APreviewsMediaIsNoneOfTheDocuments) {
    // The comet's built-in composition is installed into a data home of the test's own.
    const char* previous = std::getenv("XDG_DATA_HOME");
    // The text is copied because setenv may invalidate the pointer getenv returned. An empty
    // optional means the variable was not set at all, which differs from set but empty and is
    // undone with unsetenv below.
    const std::optional<std::string> kept = previous ? std::optional<std::string>(previous) : std::nullopt;
    setenv("XDG_DATA_HOME", (folder_ / "data").c_str(), 1);
    auto pipeline = open();
    pipeline->requestPreview(item("comet_1"));
    ASSERT_TRUE(runMainLoopUntil([&] { return stillsReady_.count("comet_1") > 0; }, 30));
    EXPECT_EQ(pipeline->state("comet_1"), SnippetPreviewPipeline::State::Built);
    EXPECT_TRUE(composition_.media.entriesForDocument(&composition_.document).empty())
        << "a save would copy the preview's media into the package";
    // The pipeline goes first, so the data home does not change beneath a live one.
    pipeline.reset();
    if (kept)
        setenv("XDG_DATA_HOME", kept->c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

} // namespace
} // namespace vtl::test
