/*
 * Builds the comet snippet and checks the timing and geometry of its text, mask and comet
 * together. The fixture points XDG_DATA_HOME at a folder of its own before anything is built,
 * because the comet's image is installed there, and afterwards restores the variable and deletes
 * the folder. The test casts the three objects by their fixed order, samples their rects at chosen
 * times, and finally commits the snippet.
 */
#include "SnippetBuilderTestSupport.h"
#include "objects/CompositionQuartzObject.h"
#include "objects/CompositionShapeObject.h"
#include "snippets/SnippetBuilderScheme.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace vtl::test {
namespace {

class SnippetCometBuilder : public SnippetBuilderFixture {
protected:
    SnippetCometBuilder()
        : dataHome_(std::filesystem::path(::testing::TempDir()) /
                    ("comet-home-" + std::to_string(::getpid()))) {
        const char* previous = std::getenv("XDG_DATA_HOME");
        if (previous) previousDataHome_ = previous;
        // The built-in compositions are installed into a data home of the test's own.
        setenv("XDG_DATA_HOME", dataHome_.c_str(), 1);
    }
    ~SnippetCometBuilder() override {
        if (previousDataHome_)
            setenv("XDG_DATA_HOME", previousDataHome_->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(dataHome_);
    }

    std::filesystem::path dataHome_;
    // Empty means the variable was not set, so the destructor unsets it instead of leaving an
    // empty value behind.
    std::optional<std::string> previousDataHome_;
};

TEST_F(SnippetCometBuilder, TheCometSweepsAcrossWhileTheMaskOpens) {
    const double t = 2;
    const SnippetConfiguration& configuration = build("comet_1", snippetSmallCanvas, t);
    ASSERT_EQ(configuration.objects.size(), 3u);
    auto text = std::dynamic_pointer_cast<CompositionTextObject>(configuration.objects[0]);
    auto mask = std::dynamic_pointer_cast<CompositionShapeObject>(configuration.objects[1]);
    auto comet = std::dynamic_pointer_cast<CompositionQuartzObject>(configuration.objects[2]);
    ASSERT_TRUE(text && mask && comet);
    EXPECT_EQ(text->maskObject(), mask);
    EXPECT_EQ(text->endTime(), t + 6);
    const Size size = text->requiredSize();
    expectRectNear(text->rectForTime(t), Rect{centredOrigin(snippetSmallCanvas, size), size});
    EXPECT_EQ(mask->endTime(), t + 3);
    // The mask already covers the whole canvas 0.2 s before it ends, so its removal at t + 3
    // causes no visible jump.
    expectRectNear(mask->rectForTime(t + 2.8), Rect{{0, 0}, {1280, 720}});

    ASSERT_NE(comet->renderer(), nullptr) << comet->loadFailure();
    EXPECT_TRUE(std::filesystem::exists(dataHome_ / "com.morlunesoftware.vistrel3" / "QuartzObjects" /
                                        "Particle1.png"));
    EXPECT_EQ(comet->namesOfFilesThatNeedToBeCopiedToResources(),
              (std::vector<std::string>{"Particle1.png"}));
    EXPECT_EQ(comet->startTime(), t);
    EXPECT_EQ(comet->endTime(), t + 4);
    expectRectNear(comet->rectForTime(t), Rect{{-1280, 0}, {1280, 720}});
    // The comet starts one canvas width to the left and ends one to the right: 2560 points in 4 s.
    expectRectNear(comet->rectForTime(t + 4), Rect{{1280, 0}, {1280, 720}});
    commitRoundTrip();
}

} // namespace
} // namespace vtl::test
