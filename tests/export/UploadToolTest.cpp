// The export tool's video-service commands: wrong arguments and the form's rules exit 2 with one
// line, a build without a service registration or a user not signed in exits 1, before anything is
// exported or sent.

#include "support/ToolRun.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace vtl::test {
namespace {

namespace fs = std::filesystem;

#ifdef VISTREL_EXPORT_TOOL

// The tool with a configuration folder of its own and a service address that answers nothing.
ToolRun runUploadTool(const std::string& arguments, const std::string& clientId = "123-upload-tool") {
    // The process id in the name keeps test processes that run side by side out of each other's
    // configuration.
    const fs::path config = fs::temp_directory_path() / ("vistrel-upload-tool-" + std::to_string(::getpid()));
    // The variables go in front of the tool through env, so they hold for this one run and leave
    // the test's own environment as it was. The last space parts them from the tool's path.
    std::string environment =
        "env XDG_CONFIG_HOME='" + config.string() +
        "' VISTREL_VIDEO_SERVICE_BASE_URL=http://127.0.0.1:9 VISTREL_VIDEO_SERVICE_CLIENT_ID=" + clientId +
        " ";
    ToolRun run = runTool(environment + VISTREL_EXPORT_TOOL, arguments);
    // Removed after each run, so that nothing the tool stored there, such as a sign-in, can change
    // the result of the next case.
    fs::remove_all(config);
    return run;
}

TEST(UploadTool, WrongArgumentsAndFormRulesExitTwoWithOneLine) {
    struct Case {
        const char* arguments;
        const char* says;
    };
    // Each --upload row that is refused for a form rule breaks that rule alone. With the title
    // "To", for example, the tags "abc" and the confirmed rights are in order, so the message can
    // only come from the title's length.
    const Case cases[] = {
        {"--sign-in --sign-out", "give one of"},
        {"--sign-in extra.vistrelcomposition", "take no other arguments"},
        {"--upload --title Tour --tags abc --confirm-rights", "no input given"},
        {"in.vistrelcomposition --upload --title To --tags abc --confirm-rights",
         "the title needs 3 characters"},
        {"in.vistrelcomposition --upload --title Tour --tags ab --confirm-rights",
         "the tags need 3 characters"},
        {"in.vistrelcomposition --upload --title Tour --tags abc", "--confirm-rights is needed"},
        {"in.vistrelcomposition --upload --title Tour --tags abc --confirm-rights --privacy secret",
         "is not public, unlisted or private"},
        {"in.vistrelcomposition --upload --title", "--title needs a value"},
        {"in.vistrelcomposition --upload --bogus", "unknown option --bogus"},
    };
    for (const Case& c : cases) {
        const ToolRun run = runUploadTool(c.arguments);
        EXPECT_EQ(run.exitStatus, 2) << c.arguments;
        EXPECT_NE(run.errorOutput.find(c.says), std::string::npos) << c.arguments << ": " << run.errorOutput;
        // One line break in the whole error output means one line that is properly ended. Usage
        // text printed after the message would raise the count and fail here.
        EXPECT_EQ(std::count(run.errorOutput.begin(), run.errorOutput.end(), '\n'), 1) << run.errorOutput;
    }
}

TEST(UploadTool, NoRegistrationOrNoSignInExitsOne) {
    const ToolRun unregistered = runUploadTool("--sign-in", "");
    EXPECT_EQ(unregistered.exitStatus, 1);
    // Compared whole, not searched as in the other checks, so any further output fails too.
    EXPECT_EQ(unregistered.errorOutput,
              "vistrel-export: This build has no registration with the video service.\n");
    // These arguments keep the form's rules, or the exit status would be 2. The input does not
    // exist, yet the message is about signing in, so a missing sign-in has to be reported ahead of
    // a missing file.
    const ToolRun notSignedIn =
        runUploadTool("missing.vistrelcomposition --upload --title Tour --tags abc --confirm-rights");
    EXPECT_EQ(notSignedIn.exitStatus, 1);
    EXPECT_NE(notSignedIn.errorOutput.find("Not signed in"), std::string::npos) << notSignedIn.errorOutput;
    EXPECT_EQ(runUploadTool("--sign-out").exitStatus, 0) << "signing out when signed out is no failure";
}

#endif

} // namespace
} // namespace vtl::test
