// `vistrel PACKAGE` with compositions at the edge of what the format allows: a canvas larger than
// the renderer draws is refused with the dialog that says so, and SIGTERM that comes while a large
// composition is being read ends the program.
#include "support/HugeCompositions.h"
#include "support/ProgramSession.h"
#include "support/ProgramTools.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>

using namespace vtl;
namespace fs = std::filesystem;

namespace {

class HugeInputProgramTest : public test::ProgramSession {
protected:
    void TearDown() override {
        expectDesktopReleasedAtEnd();
        endPrograms();
        const std::error_code error = removeHome();
        EXPECT_FALSE(error) << home << ": " << error.message();
    }

    fs::path composition(const std::string& name, const test::HugeInputSize& size) {
        const fs::path package = home / (name + ".vistrelcomposition");
        SharedMediaManager media(home / "TemporaryResources");
        EXPECT_TRUE(test::makeHugeComposition(package, size, media).ok());
        return package;
    }
};

TEST_F(HugeInputProgramTest, ACanvasLargerThanTheRendererDrawsIsRefusedWithTheDialog) {
    const fs::path package = composition("canvas", test::hugeInputSize(test::HugeInput::Canvas));
    ASSERT_NO_FATAL_FAILURE(launch(package));
    EXPECT_TRUE(waitForWindow("\"canvas.vistrelcomposition\" cannot be opened.", 60)) << test::fileText(log);
    EXPECT_TRUE(logSays("its canvas of 16384 × 16384 pixels is larger than this program draws"))
        << test::fileText(log);
    EXPECT_EQ(test::fileText(log).find("Opened " + package.string()), std::string::npos);
}

// The signal goes once the program's log says it is opening the composition; the program must
// then end, whether the read had finished or it stopped it.
TEST_F(HugeInputProgramTest, SigtermWhileOpeningEndsTheProgram) {
    const fs::path package = composition("keyframes", test::HugeInputSize{Size{640, 360}, 120'000, 0});
    ASSERT_NO_FATAL_FAILURE(launch(package));
    ASSERT_TRUE(logSays("Opening " + package.string())) << test::fileText(log);
    ASSERT_EQ(::kill(pid_t(program().processId()), SIGTERM), 0);
    EXPECT_TRUE(program().waitForFinished(60'000)) << test::fileText(log);
    EXPECT_EQ(program().exitStatus(), QProcess::NormalExit) << test::fileText(log);
}

} // namespace
