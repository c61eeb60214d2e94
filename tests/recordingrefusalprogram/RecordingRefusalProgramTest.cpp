// `vistrel REC` where the recording's screen data is missing or unreadable (no "vtldata", a
// folder, a fifo, a link to a device) or leaves the package: the program shows the dialog that
// says the recording cannot be opened, with the reader's reason in its log, and opens no empty
// composition.
#include "support/ProgramSession.h"
#include "support/ProgramTools.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace vtl;
namespace fs = std::filesystem;
using vtl::testing::processEventsUntil;

namespace {

class RecordingRefusalProgramTest : public test::ProgramSession {
protected:
    void TearDown() override {
        expectDesktopReleasedAtEnd();
        endPrograms();
        const std::error_code error = removeHome();
        EXPECT_FALSE(error) << home << ": " << error.message();
    }
};

TEST_F(RecordingRefusalProgramTest, UnreadableScreenDataIsRefusedWithTheDialog) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& data, const fs::path& outside)> make;
    };
    const std::vector<Case> cases = {
        {"missing", [](const fs::path&, const fs::path&) {}},
        {"folder", [](const fs::path& data, const fs::path&) { fs::create_directory(data); }},
        {"fifo", [](const fs::path& data, const fs::path&) { ASSERT_EQ(::mkfifo(data.c_str(), 0600), 0); }},
        {"device", [](const fs::path& data, const fs::path&) { fs::create_symlink("/dev/zero", data); }},
        {"outside", [](const fs::path& data, const fs::path& outside) { fs::create_symlink(outside, data); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string(c.name) + ".vistrelRecord";
        const fs::path package = home / name;
        ASSERT_TRUE(test::makeSyntheticRecording(package, 1, 5, "96x64"));
        // Moved out whole: followed, the link would show a complete recording.
        const fs::path outside = home / (std::string(c.name) + "-screen-data");
        fs::rename(package / "vtldata", outside);
        c.make(package / "vtldata", outside);

        ASSERT_NO_FATAL_FAILURE(launch(package, home / (std::string(c.name) + ".log")));
        EXPECT_TRUE(waitForWindow("\"" + name + "\" cannot be opened.", 60)) << test::fileText(log);
        EXPECT_TRUE(logSays("cannot be read")) << test::fileText(log);
        EXPECT_EQ(test::fileText(log).find("Opened " + package.string()), std::string::npos)
            << "no composition was made of it";
        endPrograms();
    }
}

} // namespace
