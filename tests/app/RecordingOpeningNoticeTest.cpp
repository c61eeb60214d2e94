// A recording opened as a composition without its screen picture: the alert names what is missing,
// the package and the reader's reason; with the screen there is nothing to say.
#include "app/RecordingOpeningNotice.h"

#include "document/CompositionDocument.h"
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
    const struct {
        const char* what;
        ObjectList opened;
        bool alerted;
    } cases[] = {
        {"the screen and its sound", {screen, sound}, false},
        {"the screen alone", {screen}, false},
        {"the sound alone", {sound}, true},
        {"the camera's picture and sound", {camera, sound}, true},
    };
    for (const auto& c : cases) {
        const std::optional<DocumentAlert> alert = missingScreenAlert(c.opened, package.string());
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

} // namespace
} // namespace vtl
