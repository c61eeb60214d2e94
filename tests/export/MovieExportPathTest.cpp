// The movie file a name chosen in an export's save panel stands for: the chosen type's extension
// added where the name has no movie extension, kept where it has one the codec can be written as,
// and refused where no movie of the codec can be named so.

#include "export/MovieExportPath.h"

#include <gtest/gtest.h>
#include <string>

namespace vtl {
namespace {

TEST(MovieExportPath, AddsTheTypesExtensionKeepsAMovieOneAndRefusesTheRest) {
    struct Case {
        std::string chosen;
        ExportVideoCodec codec;
        std::string path; // empty: refused
    };
    const std::string longStem(251, 'a');
    const Case cases[] = {
        {"/movies/rec30", ExportVideoCodec::H264, "/movies/rec30.m4v"},
        {"/movies/rec30", ExportVideoCodec::ProRes422, "/movies/rec30.mov"},
        {"/movies/rec30", ExportVideoCodec::ProRes4444, "/movies/rec30.mov"},
        // A full stop inside the name is no movie type.
        {"/movies/Take 1.5", ExportVideoCodec::H264, "/movies/Take 1.5.m4v"},
        {"/movies/rec30.vistrelRecord", ExportVideoCodec::H264, "/movies/rec30.vistrelRecord.m4v"},
        // H.264 goes into any of the three, whatever the case of the extension.
        {"/movies/talk.m4v", ExportVideoCodec::H264, "/movies/talk.m4v"},
        {"/movies/talk.MP4", ExportVideoCodec::H264, "/movies/talk.MP4"},
        {"/movies/talk.mov", ExportVideoCodec::H264, "/movies/talk.mov"},
        {"/movies/talk.Mov", ExportVideoCodec::ProRes422, "/movies/talk.Mov"},
        {"/movies/talk.m4v", ExportVideoCodec::ProRes422, ""},
        {"/movies/talk.mp4", ExportVideoCodec::ProRes4444, ""},
        {"/movies/", ExportVideoCodec::H264, ""},
        {"", ExportVideoCodec::H264, ""},
        // 251 + ".m4v" fills a file name's 255 bytes; one more does not fit.
        {"/movies/" + longStem, ExportVideoCodec::H264, "/movies/" + longStem + ".m4v"},
        {"/movies/" + longStem + "a", ExportVideoCodec::H264, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen + " as codec " + std::to_string(int(c.codec)));
        Result<std::string> path = movieExportPath(c.chosen, c.codec);
        if (c.path.empty()) {
            ASSERT_FALSE(path.ok());
            EXPECT_FALSE(path.error().empty());
        } else {
            ASSERT_TRUE(path.ok()) << path.error();
            EXPECT_EQ(path.value(), c.path);
        }
    }
}

TEST(MovieExportPath, ARefusalSaysWhatIsWrong) {
    EXPECT_EQ(movieExportPath("/movies/talk.m4v", ExportVideoCodec::ProRes422).error(),
              "A ProRes movie can only be exported as .mov, not as \"talk.m4v\".");
    EXPECT_EQ(movieExportPath("/movies/" + std::string(252, 'b'), ExportVideoCodec::H264).error(),
              "The name is too long: a file name holds at most 255 bytes, and this one would have 256.");
}

} // namespace
} // namespace vtl
