// A composition of many objects exports to the end inside a fixed address space: what the
// renderer keeps per object must not grow with the number of objects the movie has shown. Nor
// does what it keeps of a recording's frames grow with how the decoder and the draws interleave.

#include "MediaFixtures.h"
#include "document/CompositionDocument.h"
#include "model/CompositionObjectsContainer.h"
#include "model/SharedMediaManager.h"
#include "objects/CompositionShapeObject.h"
#include "render/VTLObjectsContainerRenderer.h"
#include "support/TimeMoveKeyForTests.h"
#include "support/ToolRun.h"
#include "tracks/reader/VistrelDecoderCachedBuffer.h"

#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>

namespace vtl::test {
namespace {

namespace fs = std::filesystem;

// A recording's decoder prepares the frames at the front of its window for the draws. Where the
// draws run ahead of it, each frame is prepared after its draw took it and is never taken: such
// frames are let go, not kept until many more have come (each pins a whole decoded frame, which
// made the memory of identical exports depend on which thread ran first).
TEST(ExportMemory, FramesPreparedAfterTheirDrawAreLetGo) {
    VTLObjectsContainerRenderer renderer(nullptr);
    const auto hook = renderer.uploadHook();
    auto alive = std::make_shared<std::atomic<int>>(0);
    for (std::uint64_t frame = 0; frame < 40; ++frame) {
        ++*alive;
        std::shared_ptr<std::uint8_t[]> pixels(new std::uint8_t[64 * 48 * 4](), [alive](std::uint8_t* p) {
            --*alive;
            delete[] p;
        });
        hook(frame, BitmapImage(64, 48, 64 * 4, std::move(pixels)));
    }
    EXPECT_LE(alive->load(), int(VistrelDecoderCachedBuffer::uploadedFrames));
}

// Sanitizers reserve more address space than the limit leaves, so the sanitizer build skips this
// (clang names its address sanitizer only through __has_feature).
#if defined(__SANITIZE_ADDRESS__)
#define VISTREL_EXPORT_MEMORY_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VISTREL_EXPORT_MEMORY_SANITIZED 1
#endif
#endif

#if defined(VISTREL_EXPORT_TOOL) && !defined(VISTREL_EXPORT_MEMORY_SANITIZED)
TEST(ExportMemory, AThousandShapesExportToTheEndUnderTwoGibibytes) {
    const fs::path folder = fs::path(scratchFolder()) / "export-memory";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path package = folder / "shapes.vistrelcomposition";
    {
        SharedMediaManager media(folder / "TemporaryResources");
        CompositionDocument document;
        document.setSharedMediaManager(&media);
        CompositionObjectsContainer& container = *document.objectsContainer();
        // 1,000 filled 160 × 100 shapes with their shadows, a hundred on screen at a time, each
        // shown for one second of ten.
        constexpr int count = 1000;
        for (int i = 0; i < count; ++i) {
            auto shape = makeModelObject<CompositionShapeObject>(&container, int32_t(ShapeKind::Square));
            const double start = 9.0 * i / count;
            shape->setStartTimeEndTime(vtl::test::timeMoveKey(), start, start + 1);
            shape->setRect(Rect(double(i * 37 % 1100), double(i * 53 % 600), 160, 100), start);
            shape->setColor(RGBAColor::device((i % 7) / 7.0, (i % 5) / 5.0, (i % 3) / 3.0, 1), start);
            container.addObject(shape);
        }
        ASSERT_TRUE(document.writeSafelyToURL(package.string(), PackageIcon::Skip).ok());
        document.tearDown();
    }
    const fs::path movie = folder / "shapes.m4v";
    const ToolRun run = runTool("prlimit --as=" + std::to_string(2ll << 30) + " " + VISTREL_EXPORT_TOOL,
                                "'" + package.string() + "' '" + movie.string() + "' --fps 10");
    EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;
    EXPECT_TRUE(fs::exists(movie));
    EXPECT_GT(fs::exists(movie) ? fs::file_size(movie) : 0, 1000u);
    fs::remove_all(folder);
}
#endif

} // namespace
} // namespace vtl::test
