// A recording opened as a composition without its screen picture: the alert names what is missing,
// the package and the reader's reason; with the screen, or for a movie of the library, there is
// nothing to say. One that does not open at all is told why.
#include "app/RecordingOpeningNotice.h"

#include "document/CompositionDocument.h"
#include "recorder/synthetic/SyntheticRecording.h"
#include "tracks/CompositionAudioTrackObject.h"
#include "tracks/CompositionQTTrack.h"
#include "tracks/CompositionVistrelTrack.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace vtl {
namespace {

namespace fs = std::filesystem;

TEST(RecordingOpeningNotice, OnlyAnOpeningWithoutTheScreenIsAlerted) {
    // A package whose screen data is gone; only its sound is left.
    const fs::path package =
        fs::temp_directory_path() / ("vistrel-notice-" + std::to_string(::getpid())) / "Take.vistrelRecord";
    fs::create_directories(package);
    std::ofstream(package / "system.m4a") << "sound";

    CompositionDocument document;
    CompositionObjectsContainer* container = document.objectsContainer().get();
    const auto screen = makeModelObject<CompositionVistrelTrack>(container);
    const auto sound = makeModelObject<CompositionAudioTrackObject>(container);
    const auto camera = makeModelObject<CompositionQTTrack>(container);
    // A movie of the library opens as its picture and sound: it has no screen recording to miss.
    const fs::path movie = package.parent_path() / "Take.m4v";
    const auto picture = makeModelObject<CompositionQTTrack>(container);
    const struct {
        const char* what;
        fs::path path;
        ObjectList opened;
        bool alerted;
    } cases[] = {
        {"the screen and its sound", package, {screen, sound}, false},
        {"the screen alone", package, {screen}, false},
        {"the sound alone", package, {sound}, true},
        {"the camera's picture and sound", package, {camera, sound}, true},
        {"a movie's picture and sound", movie, {picture, sound}, false},
    };
    for (const auto& c : cases) {
        const std::optional<DocumentAlert> alert = missingScreenAlert(c.opened, c.path.string());
        ASSERT_EQ(alert.has_value(), c.alerted) << c.what;
        if (!alert) continue;
        EXPECT_EQ(alert->messageKey, missingScreenTitleKey) << c.what;
        EXPECT_EQ(alert->informativeKey, missingScreenMessageKey) << c.what;
        EXPECT_EQ(alert->buttonKeys, std::vector<std::string>{"OK"}) << c.what;
        // The package, then why the reader could not open it.
        EXPECT_EQ(alert->details.rfind(package.string() + "\n", 0), 0u) << alert->details;
        EXPECT_GT(alert->details.size(), package.string().size() + 1) << alert->details;
    }
    fs::remove_all(package.parent_path());
}

TEST(RecordingOpeningNotice, ARecordingThatDoesNotOpenIsToldWhy) {
    const fs::path folder = fs::temp_directory_path() / ("vistrel-failure-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path readable = folder / "Readable.vistrelRecord";
    SyntheticRecordingSettings settings;
    settings.screen.width = 64;
    settings.screen.height = 48;
    settings.framesPerSecond = 2;
    settings.seconds = 1;
    auto written = writeSyntheticRecording(readable.string(), settings);
    ASSERT_TRUE(written) << written.error();
    const fs::path link = folder / "Link.vistrelRecord";
    fs::create_directory_symlink(readable, link);
    const fs::path damaged = folder / "Damaged.vistrelRecord";
    fs::create_directories(damaged);
    std::ofstream(damaged / "vtlmeta") << "not a header";

    const struct {
        fs::path package;
        const char* says;
    } cases[] = {
        {link, "is a link, not a package."},
        {fs::path(link.string() + "/"), "is a link, not a package."},
        {damaged, "cannot be read: "},
        {readable, "cannot be added to a composition."},
    };
    for (const auto& c : cases) {
        const std::string why = recordingOpeningFailure(c.package.string());
        EXPECT_EQ(why.rfind("The recording " + c.package.string() + " ", 0), 0u) << why;
        const std::size_t says = why.find(c.says);
        ASSERT_NE(says, std::string::npos) << why;
        // The reader's reason follows the colon.
        if (std::string(c.says).back() == ' ') {
            EXPECT_GT(why.size(), says + std::string(c.says).size() + 1) << why;
        }
    }
    fs::remove_all(folder);
}

} // namespace
} // namespace vtl
