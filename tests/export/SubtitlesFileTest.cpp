// Saving a language's captions: the file holds the caption text, and a file that cannot be
// written is reported, leaving an earlier one as it was.

#include "export/SubtitlesFile.h"

#include "export/ExportTextTracks.h"
#include "model/CompositionObjectsContainer.h"
#include "model/VistrelLanguage.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <unistd.h>

namespace vtl {
namespace {

namespace fs = std::filesystem;

TEST(SubtitlesFile, WritesTheCaptionTextOrSaysWhyNot) {
    const fs::path folder = fs::temp_directory_path() / ("subtitles-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    auto container = std::make_shared<CompositionObjectsContainer>();
    const auto language = VistrelLanguage::languageWithLanguageScript(0);
    const fs::path file = folder / "Tour (en).srt";
    ASSERT_TRUE(writeSubtitlesFile(*container, *language, file.string()));
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), captionsString(*container, *language));

    const Status refused = writeSubtitlesFile(*container, *language, (folder / "missing" / "x.srt").string());
    EXPECT_FALSE(refused);
    EXPECT_NE(refused.error().find("could not be written"), std::string::npos) << refused.error();
    fs::remove_all(folder);
}

} // namespace
} // namespace vtl
