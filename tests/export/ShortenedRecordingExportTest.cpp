// A recording with system sound, shortened by typing a shorter duration, exports with sound and
// pictures that end together: its sound clip follows the picture's new end, and the movie carries
// no sound past the end of its pictures.

#include "MediaFixtures.h"
#include "document/DocumentOpening.h"
#include "model/CompositionBaseObject.h"
#include "model/SharedMediaManager.h"
#include "recorder/synthetic/SyntheticRecording.h"
#include "support/ToolRun.h"
#include "timeline/ClipDetails.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace vtl::test {
namespace {

namespace fs = std::filesystem;

#if defined(VISTREL_EXPORT_TOOL)

// Each stream's type and length in seconds, as ffprobe reads them from the movie's samples.
std::multimap<std::string, double> streamLengths(const std::string& path) {
    const std::vector<std::uint8_t> out = commandOutput(
        "ffprobe -v error -show_entries stream=codec_type,duration -of csv=p=0 '" + path + "' 2>/dev/null");
    std::istringstream lines(std::string(out.begin(), out.end()));
    std::multimap<std::string, double> lengths;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t comma = line.find(',');
        if (comma == std::string::npos) continue;
        lengths.emplace(line.substr(0, comma), std::atof(line.c_str() + comma + 1));
    }
    return lengths;
}

TEST(ShortenedRecordingExport, SoundAndPicturesEndTogether) {
    const fs::path folder = fs::path(scratchFolder()) / "shortened-recording";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path recording = folder / "sounding.vistrelRecord";
    SyntheticRecordingSettings settings;
    settings.screen.width = 160;
    settings.screen.height = 120;
    settings.framesPerSecond = 10;
    settings.seconds = 4;
    ASSERT_TRUE(writeSyntheticRecording(recording.string(), settings).ok());
    ASSERT_TRUE(runCommand("ffmpeg -nostdin -v error -y -f lavfi -i sine=f=440:d=4 -c:a aac '" +
                           (recording / "system.m4a").string() + "'"));

    struct Case {
        const char* name;
        // The sound made a clip of its own first: it keeps its 4 s, and the export ends it.
        bool separated;
    };
    for (const Case c : {Case{"dependent", false}, Case{"separated", true}}) {
        SCOPED_TRACE(c.name);
        const fs::path saved = folder / (std::string(c.name) + ".vistrelcomposition");
        {
            SharedMediaManager media(folder / "TemporaryResources");
            auto opened = openDocument(recording.string(), media);
            ASSERT_TRUE(opened) << opened.error();
            CompositionDocument& document = *opened.value();
            CompositionObjectsContainer& container = *document.objectsContainer();
            std::shared_ptr<CompositionBaseObject> screen;
            for (const auto& object : container.allObjects())
                if (object->hasDependentTracks()) screen = object;
            ASSERT_TRUE(screen) << "the recording's sound is not a dependent clip of its picture";
            if (c.separated) container.separateDependentTracksOfTrack(screen);
            ClipDetailsEditor details(container, screen);
            ASSERT_EQ(details.enterDuration({0, 0, 1, 50}), ClipDetailsEntry::Accepted);
            ASSERT_TRUE(document.writeSafelyToURL(saved.string(), PackageIcon::Skip).ok());
            document.tearDown();
        }

        const fs::path movie = folder / (std::string(c.name) + ".mp4");
        const ToolRun run =
            runTool(VISTREL_EXPORT_TOOL, "'" + saved.string() + "' '" + movie.string() + "' --fps 10");
        ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
        const auto lengths = streamLengths(movie.string());
        ASSERT_EQ(lengths.count("video"), 1u);
        ASSERT_EQ(lengths.count("audio"), 1u);
        const double picture = lengths.find("video")->second;
        const double sound = lengths.find("audio")->second;
        // The last picture starts one frame before the recording's new end and shows until it; the
        // sound ends there too, within one AAC frame.
        EXPECT_NEAR(picture, 1.5, 1e-3) << "the pictures end with the shortened recording";
        EXPECT_NEAR(sound, 1.5, 1024.0 / 44100) << "sound " << sound << " s, pictures " << picture << " s";
    }
    fs::remove_all(folder);
}

#endif

} // namespace
} // namespace vtl::test
