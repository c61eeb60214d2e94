// A composition package copied without its generated speech: the texts are synthesized again when
// it is opened, into the names the composition keeps, and an export started at once waits for them
// and mixes them; a synthesis that fails is the export's error.

#include "MediaFixtures.h"
#include "MovieExporterTestSupport.h"
#include "document/CompositionDocument.h"
#include "export/VTLMovieExporter.h"
#include "model/SharedMediaManager.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/audio/AudioHardware.h"
#include "platform/audio/NullAudioHardware.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "support/TimeMoveKeyForTests.h"
#include "tracks/CompositionGeneratedSpeechTrackObject.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace vtl::test {
namespace {

namespace fs = std::filesystem;

constexpr int missingSpeechRate = 48000;

class MissingSpeechExport : public ::testing::Test {
protected:
    MissingSpeechExport()
        : folder_(fs::path(scratchFolder()) / "missing-speech-export")
        , media_(folder_ / "TemporaryResources") {
        registerVisualObjectClasses();
        CompositionGeneratedSpeechTrackObject::registerClasses();
        AudioHardware::setShared(std::make_shared<NullAudioHardware>());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    ~MissingSpeechExport() override {
        runMainLoopOnce(0);
        AudioHardware::setShared(nullptr);
        fs::remove_all(folder_);
    }

    // A saved package with one heard English text from 0.5 s, spoken by the voice (empty: the
    // default), and the names of its speech files.
    fs::path speechPackage(const std::string& name, const std::string& voice) {
        const fs::path package = folder_ / (name + ".vistrelcomposition");
        CompositionDocument document;
        document.setSharedMediaManager(&media_);
        document.objectsContainer()->setCanvasSize({160, 90});
        EXPECT_TRUE(document.writeSafelyToURL(package.string(), PackageIcon::Skip).ok());
        auto speech =
            makeModelObject<CompositionGeneratedSpeechTrackObject>(document.objectsContainer().get());
        speech->setStartTimeEndTime(vtl::test::timeMoveKey(), 0.5, 4.5);
        document.objectsContainer()->addObject(speech);
        speech->addTextForLanguage("English");
        speech->setStringForLanguage("Hello there, this is spoken.", "English");
        EXPECT_TRUE(runMainLoopUntil([&] { return !speech->isGeneratingSpeech(); }, 120));
        if (!voice.empty()) speech->setVoiceForLanguage(voice, "English");
        runMainLoopOnce(0);
        fileNames_ = speech->allGeneratedSpeechFilesFileNames();
        duration_ = speech->durationForLanguage("English");
        EXPECT_EQ(fileNames_.size(), 1u);
        const Status saved = document.writeSafelyToURL(package.string(), PackageIcon::Skip);
        EXPECT_TRUE(saved.ok()) << saved.error();
        document.tearDown();
        media_.removeEntriesForDocument(&document);
        return package;
    }

    fs::path folder_;
    SharedMediaManager media_;
    std::vector<std::string> fileNames_;
    double duration_ = 0;
};

TEST_F(MissingSpeechExport, MissingSpeechIsSynthesizedAgainAndTheExportWaitsForIt) {
    struct Case {
        const char* name;
        bool wholeFolder;
    };
    for (const Case c : {Case{"files", false}, Case{"folder", true}}) {
        SCOPED_TRACE(c.name);
        const fs::path package = speechPackage(std::string("without-") + c.name, "");
        ASSERT_EQ(fileNames_.size(), 1u);
        const fs::path speechFile = package / "GeneratedSpeech" / fileNames_.front();
        ASSERT_TRUE(fs::is_regular_file(speechFile));
        if (c.wholeFolder)
            fs::remove_all(package / "GeneratedSpeech");
        else
            fs::remove(speechFile);

        CompositionDocument opened;
        opened.setSharedMediaManager(&media_);
        ASSERT_TRUE(opened.readFromURL(package.string()).ok());
        // Exported at once, with the synthesis still under way.
        const std::string movie = (folder_ / (std::string(c.name) + ".m4v")).string();
        {
            VTLMovieExporter exporter(opened.objectsContainer());
            exporter.setExportPath(movie);
            exporter.setFrameRate(10);
            const Status started = exporter.startExport();
            ASSERT_TRUE(started.ok()) << started.error();
            const Status finished = exporter.waitUntilFinished();
            ASSERT_TRUE(finished.ok()) << finished.error();
        }
        EXPECT_TRUE(fs::is_regular_file(speechFile)) << "synthesized again under its own name";

        const ProbedMovie probed = probeExportedMovie(movie);
        ASSERT_EQ(std::count_if(probed.streams.begin(), probed.streams.end(),
                                [](const auto& stream) { return stream.at("codec_type") == "audio"; }),
                  1);
        const std::vector<float> sound = referenceSamples(movie, missingSpeechRate, 1, 0);
        auto peak = [&](double from, double to) {
            float most = 0;
            for (std::size_t i = std::size_t(from * missingSpeechRate);
                 i < std::min(sound.size(), std::size_t(to * missingSpeechRate)); ++i)
                most = std::max(most, std::fabs(sound[i]));
            return most;
        };
        EXPECT_LT(peak(0, 0.45), 0.001) << "silent before the speech";
        EXPECT_GT(peak(0.5, 2.0), 0.05) << "the speech is heard";

        // The text keeps its file name; a new synthesis may come out a few samples longer or
        // shorter, and the object follows it.
        auto speech = std::dynamic_pointer_cast<CompositionGeneratedSpeechTrackObject>(
            opened.objectsContainer()->objects().at(0));
        ASSERT_TRUE(speech);
        EXPECT_EQ(speech->allGeneratedSpeechFilesFileNames(), fileNames_);
        EXPECT_NEAR(speech->durationForLanguage("English"), duration_, 0.1);
        opened.tearDown();
        media_.removeEntriesForDocument(&opened);
    }
}

TEST_F(MissingSpeechExport, ASynthesisThatFailsIsTheExportsError) {
    // The text loses its file, and its speech folder cannot be made again (a file of that name is
    // in the way). A voice this machine lacks is no failure: the language's default voice speaks.
    const fs::path package = speechPackage("unspeakable", "no such voice");
    ASSERT_EQ(fileNames_.size(), 1u);
    fs::remove_all(package / "GeneratedSpeech");
    std::ofstream(package / "GeneratedSpeech") << "in the way";

    CompositionDocument opened;
    opened.setSharedMediaManager(&media_);
    ASSERT_TRUE(opened.readFromURL(package.string()).ok());
    const fs::path movie = folder_ / "unspeakable.m4v";
    VTLMovieExporter exporter(opened.objectsContainer());
    exporter.setExportPath(movie.string());
    exporter.setFrameRate(10);
    const Status started = exporter.startExport();
    ASSERT_FALSE(started.ok());
    EXPECT_NE(started.error().find("The speech in English cannot be synthesized"), std::string::npos)
        << started.error();
    EXPECT_NE(started.error().find("cannot be made"), std::string::npos) << started.error();
    EXPECT_EQ(exporter.waitUntilFinished().error(), started.error());
    EXPECT_FALSE(fs::exists(movie));
    opened.tearDown();
    media_.removeEntriesForDocument(&opened);
}

} // namespace
} // namespace vtl::test
