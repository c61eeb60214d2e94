// `vistrel PACKAGE` with a thousand small shapes over each other on one track (all but one covered
// on the timeline): the window opens with them, saves them with Ctrl+S into a package that opens
// again with every shape, and goes with the window manager's close while the program stays. (The
// benchmark opens 5,000; the sanitizer build takes minutes to make, open and save that many.)
#include "WindowManagerClose.h"
#include "document/DocumentOpening.h"
#include "support/HugeCompositions.h"
#include "support/ProgramSession.h"
#include "support/ProgramTools.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <xcb/xcb.h>

using namespace vtl;
namespace fs = std::filesystem;

namespace {

class ManyObjectsProgramTest : public test::ProgramSession {
protected:
    void TearDown() override {
        expectDesktopReleasedAtEnd();
        endPrograms();
        const std::error_code error = removeHome();
        EXPECT_FALSE(error) << home << ": " << error.message();
    }
};

TEST_F(ManyObjectsProgramTest, AThousandShapesOverEachOtherOpenSaveAndClose) {
    constexpr std::int32_t shapes = 1000;
    const fs::path package = home / "shapes.vistrelcomposition";
    {
        SharedMediaManager media(home / "TemporaryResources");
        ASSERT_TRUE(test::makeManyObjects(package, test::ManyObjects{shapes}, media).ok());
    }
    ASSERT_NO_FATAL_FAILURE(launch(package));
    ASSERT_TRUE(windowOpened(package, "shapes"));
    ASSERT_TRUE(saveWithCtrlS(package, 120)) << test::fileText(log);
    SharedMediaManager media(home / "Reopened");
    Result<std::unique_ptr<CompositionDocument>> reopened =
        openCompositionPackage(package.string(), media, PackageAccess::ReadOnly);
    ASSERT_TRUE(reopened.ok()) << reopened.error();
    EXPECT_EQ(reopened.value()->objectsContainer()->allObjects().size(), std::size_t(shapes));
    reopened.value()->tearDown();
    EXPECT_TRUE(test::closedByWindowManager(windowXid(), "shapes")) << test::fileText(log);
    EXPECT_EQ(program().state(), QProcess::Running) << test::fileText(log);
}

} // namespace
