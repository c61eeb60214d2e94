// Writing movies and sound files, read back by ffprobe, the ffmpeg tool and our own readers; a
// file that fails mid-way leaves nothing behind.

#include "platform/media/MovieWriter.h"

#include "MediaFixtures.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/MediaImageGenerator.h"
#include "platform/media/PcmReader.h"
#include "platform/media/Tx3gSampleEntry.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

using namespace vtl;
using namespace vtl::test;

namespace {

// Drives MovieWriter from create through adding tracks, start, appending and finish, then reads
// the result back through ffprobe, the ffmpeg tool and the project's own readers. Pictures and
// tones are computed from the frame number or sample position, so a check recomputes the expected
// content instead of storing it. Tracks and chapters go in before start and content after it, and
// the refusal tests hold the writer to that order. The Tx3g tests look at subtitle bytes alone and
// make no movie.
constexpr int width = 320;
constexpr int height = 180;

// A picture that changes from frame to frame: a gradient with a bright block moving right.
BitmapImage testPicture(int frame) {
    BitmapImage image(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = image.mutableData() + y * image.bytesPerRow();
        for (int x = 0; x < width; ++x) {
            // The block is 40 x 60 pixels and moves 4 pixels a frame: frame 10 covers x 40 to 79.
            // It lies fully inside the picture up to frame 70, which is enough for the 60 frames
            // used here.
            const bool block = x >= frame * 4 && x < frame * 4 + 40 && y >= 60 && y < 120;
            // The gradient depends on the position only, so outside the block all frames are
            // alike. The product is formed in int before the division: x = 319 gives 81345 / 320 =
            // 254, which fits the byte.
            row[x * 4 + 0] = block ? 240 : static_cast<std::uint8_t>(x * 255 / width);
            row[x * 4 + 1] = block ? 240 : static_cast<std::uint8_t>(y * 255 / height);
            row[x * 4 + 2] = block ? 240 : 96;
            row[x * 4 + 3] = 255;
        }
    }
    return image;
}

// Mean absolute difference per colour byte, with the alpha byte skipped. The size is taken from
// `a`, so `b` must be at least as large. Being a mean, it thins out local errors: a 40 x 60 block
// wrong by 100 in a 320 x 180 picture is 1/24 of the area and gives only about 4.2.
double meanPictureDifference(const BitmapImage& a, const BitmapImage& b) {
    double total = 0;
    for (std::size_t y = 0; y < a.height(); ++y)
        for (std::size_t x = 0; x < a.width() * 4; ++x)
            if (x % 4 != 3) total += std::abs(int(a.rowAt(y)[x]) - int(b.rowAt(y)[x]));
    return total / (a.width() * a.height() * 3);
}

// Asks ffprobe for `key=value` lines without section headings (nw=1), so the values of all streams
// stand in one text and a search says that some stream has the value. The path is quoted for the
// shell and must not hold a single quote itself.
std::string probe(const std::string& path, const std::string& what) {
    const auto bytes = commandOutput("ffprobe -v error " + what + " -of default=nw=1 '" + path + "'");
    return std::string(bytes.begin(), bytes.end());
}

// The search goes on one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
std::size_t countOf(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

// Planar float sine blocks of 256 frames, as the export's mixer hands them over.
void appendSine(MovieWriter& writer, std::size_t track, double frequency, double seconds) {
    std::vector<float> left(256), right(256);
    const int total = static_cast<int>(seconds * 44100);
    for (int done = 0; done < total; done += 256) {
        // The last block may be short: 2 seconds are 88200 samples, which make 344 full blocks and
        // one of 136.
        const int count = std::min(256, total - done);
        // The phase comes from the position in the whole tone, not in the block. This leaves no
        // jump between blocks and lets a reader's check compute sample n directly.
        for (int i = 0; i < count; ++i)
            left[i] = right[i] =
                static_cast<float>(0.5 * std::sin(2 * M_PI * frequency * (done + i) / 44100.0));
        // Planar sound takes one pointer for each channel; both channels carry the same tone.
        const void* buffers[] = {left.data(), right.data()};
        // A failed ASSERT leaves only this helper. The calling test goes on with the failure
        // recorded, so later checks may fail as a consequence.
        ASSERT_TRUE(writer.appendAudio(track, buffers, count).ok());
    }
}

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    // A directory iterator gives no particular order, so the names are sorted to make the
    // comparison stable.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Writes one movie with every kind of track for each of two extensions and checks it from outside
// and with our readers. Picture, sound and the explicit end of the last chapter all come to 2
// seconds, so the durations must agree.
TEST(MovieWriter, H264WithTwoLanguagesChaptersAndSubtitles) {
    for (const std::string extension : {"mov", "m4v"}) {
        SCOPED_TRACE(extension);
        const std::string path = scratchFolder() + "/export." + extension;
        auto writer = MovieWriter::create(path);
        ASSERT_TRUE(writer.ok()) << writer.error();
        MovieWriter& w = **writer;

        VideoTrackSettings video;
        video.widthPixels = width;
        video.heightPixels = height;
        // The numbers returned when tracks are added are used twice: to append content, and later
        // as track indexes of the opened file. The test thus also fixes that the file keeps the
        // order of adding.
        const std::size_t videoTrack = *w.addVideoTrack(video);
        AudioTrackSettings german;
        german.languageCode = "ger";
        AudioTrackSettings french = german;
        french.languageCode = "fra";
        french.enabled = false; // an alternative to the German sound
        const std::size_t germanTrack = *w.addAudioTrack(german);
        const std::size_t frenchTrack = *w.addAudioTrack(french);
        Tx3gSampleEntry entry;
        entry.displayFlags = 0x40000000;
        TextTrackSettings subtitles;
        subtitles.sampleEntry = entry.bytes();
        subtitles.widthPixels = width;
        subtitles.heightPixels = 60;
        subtitles.languageCode = "ger";
        const std::size_t germanText = *w.addTextTrack(subtitles);
        subtitles.languageCode = "eng";
        const std::size_t englishText = *w.addTextTrack(subtitles);
        // Out of order on purpose: chapters are sorted by time.
        ASSERT_TRUE(w.addChapter("Anfang", MediaTime::zero()).ok());
        // The third argument is the chapter's end, not its length: this one runs from 1.5 s to 2
        // s.
        ASSERT_TRUE(w.addChapter("Ende", MediaTime{900, 600}, MediaTime{2, 1}).ok());
        // 1.23456 s times 600 is 740.736, which is cut down to 740 rather than rounded to 741; in
        // milliseconds that is the start of 1233 expected below.
        ASSERT_TRUE(w.addChapter("Mitte", MediaTime::fromSeconds(1.23456, 100000)).ok());
        ASSERT_TRUE(w.start().ok());
        // Chapters are taken only until start.
        EXPECT_FALSE(w.addChapter("late", MediaTime::zero()).ok());

        // The last argument is a length: this text starts at 120/600 = 0.2 s and lasts 1 s, so it
        // ends at 720/600, exactly where the next one begins. The SRT check below looks for these
        // times.
        ASSERT_TRUE(w.appendText(germanText, "Guten Tag.", MediaTime{120, 600}, MediaTime{600, 600}).ok());
        ASSERT_TRUE(w.appendText(germanText, "Wie geht's?", MediaTime{720, 600}, MediaTime{300, 600}).ok());
        ASSERT_TRUE(w.appendText(englishText, "Good day.", MediaTime{120, 600}, MediaTime{900, 600}).ok());
        // 20/600 s is one picture at 30 a second, so 60 pictures last 2 seconds.
        for (int frame = 0; frame < 60; ++frame)
            ASSERT_TRUE(w.appendVideoFrame(videoTrack, testPicture(frame), MediaTime{frame * 20, 600}).ok());
        // Each track is handed over whole, one after the other, so the writer has to accept tracks
        // that are far apart in time while it writes.
        appendSine(w, germanTrack, 440, 2.0);
        appendSine(w, frenchTrack, 880, 2.0);
        const Status finished = w.finish();
        ASSERT_TRUE(finished.ok()) << finished.error();
        // A movie can be finished once; the second call must report an error.
        EXPECT_FALSE(w.finish().ok());

        // What ffprobe sees.
        const std::string streams = probe(
            path, "-show_entries stream=codec_name,width,height,r_frame_rate,nb_frames,duration,sample_rate,"
                  "channels,codec_tag_string:stream_tags=language");
        EXPECT_NE(streams.find("codec_name=h264"), std::string::npos) << streams;
        EXPECT_NE(streams.find("width=320"), std::string::npos);
        EXPECT_NE(streams.find("r_frame_rate=30/1"), std::string::npos);
        EXPECT_NE(streams.find("nb_frames=60"), std::string::npos);
        // Every picture lasts a frame, the last one too (its packet came without a duration).
        EXPECT_NE(streams.find("duration=2.000000"), std::string::npos) << streams;
        EXPECT_EQ(countOf(streams, "codec_name=aac"), 2u);
        EXPECT_EQ(countOf(streams, "sample_rate=44100"), 2u);
        EXPECT_EQ(countOf(streams, "codec_tag_string=tx3g"), 2u);
        const std::string chapters = probe(path, "-show_chapters");
        EXPECT_EQ(countOf(chapters, "TAG:title="), 3u) << chapters;
        // 1.23456 s is kept as 740/600 s; the last chapter lasts to the movie's end.
        EXPECT_NE(chapters.find("start=1233\n"), std::string::npos) << chapters;
        // ffprobe prints the end just before the title, so one search string ties this end to this
        // chapter.
        EXPECT_NE(chapters.find("end=2000\nend_time=2.000000\nTAG:title=Ende"), std::string::npos)
            << chapters;
        // Subtitle tracks are subtitle tracks ("sbtl"), not plain text tracks.
        const std::vector<std::uint8_t> bytes = readFileBytes(path);
        const std::string raw(bytes.begin(), bytes.end());
        // The count is a lower bound, since the same four bytes may also turn up by chance in the
        // compressed data.
        EXPECT_GE(countOf(raw, "sbtl"), 2u);
        // `0:s:0` is the first subtitle stream, which is the German one because it was added
        // first.
        const auto srt = commandOutput("ffmpeg -nostdin -v error -i '" + path + "' -map 0:s:0 -f srt -");
        const std::string subtitleText(srt.begin(), srt.end());
        EXPECT_NE(subtitleText.find("00:00:00,200 --> 00:00:01,200\n"), std::string::npos) << subtitleText;
        EXPECT_NE(subtitleText.find("Guten Tag."), std::string::npos);
        EXPECT_NE(subtitleText.find("Wie geht's?"), std::string::npos);

        // What our readers see.
        auto asset = MediaAsset::open(path);
        ASSERT_TRUE(asset.ok()) << asset.error();
        std::vector<std::string> languages;
        for (std::size_t index : {germanTrack, frenchTrack, germanText, englishText})
            languages.push_back((*asset)->track(index)->languageCode);
        EXPECT_EQ(languages, (std::vector<std::string>{"ger", "fra", "ger", "eng"}));
        EXPECT_EQ((*asset)->track(germanText)->type, MediaType::Subtitle);
        EXPECT_TRUE((*asset)->track(videoTrack)->enabled);
        EXPECT_TRUE((*asset)->track(germanTrack)->enabled);
        // The disabled flag set on the French settings must survive the round trip, while the
        // German track stays enabled.
        EXPECT_FALSE((*asset)->track(frenchTrack)->enabled);
        ASSERT_EQ((*asset)->chapters().size(), 3u);
        EXPECT_EQ((*asset)->chapters()[1].title, "Mitte");
        EXPECT_EQ((*asset)->chapters()[2].title, "Ende");
        EXPECT_NEAR((*asset)->chapters()[1].start.seconds(), 740.0 / 600, 0.001);
        auto generator = MediaImageGenerator::create(*asset, 0);
        ASSERT_TRUE(generator.ok());
        for (int frame : {0, 31, 59}) {
            // The time lies 5/600 s after the start of the picture, inside its 20/600 s. Frame 31
            // spans 620 to 639 and is asked for at 625, so the generator has to find the picture
            // on show and not just an exact start.
            auto picture = (*generator)->imageAtTime(MediaTime{frame * 20 + 5, 600});
            ASSERT_TRUE(picture.ok()) << picture.error();
            // H.264 at these settings loses detail, so the pictures are compared with a tolerance.
            EXPECT_LT(meanPictureDifference(picture->image, testPicture(frame)), 3.0) << "frame " << frame;
        }
        // Index 1 among the sound tracks is the French one. It is read as mono; both channels hold
        // the same sine, so the mix should still have an amplitude of 0.5.
        auto sound = PcmReader::open(*asset, (*asset)->trackIndexes(MediaType::Audio)[1],
                                     PcmFormat{44100, 1, PcmSampleType::Float32, PcmLayout::Interleaved});
        ASSERT_TRUE(sound.ok());
        // The range is a start and a length: from 1 s for 0.1 s, which is 4410 samples at 44100
        // Hz.
        ASSERT_TRUE((*sound)->setTimeRange(MediaTime{1, 1}, MediaTime{1, 10}).ok());
        std::vector<float> samples(4410);
        ASSERT_EQ(*(*sound)->read(samples.data(), samples.size()), samples.size());
        double error = 0;
        for (std::size_t i = 0; i < samples.size(); ++i)
            error = std::max(error,
                             std::fabs(samples[i] - 0.5 * std::sin(2 * M_PI * 880 * (44100 + i) / 44100.0)));
        // Moving an 880 Hz sine of amplitude 0.5 by one sample changes it by up to 0.5 * 2 * pi *
        // 880 / 44100 = 0.063. The limit of 0.05 therefore also catches a shift of a single
        // sample, such as an encoder delay that is not made up for exactly.
        EXPECT_LT(error, 0.05); // the French track, in place to the sample
    }
}

TEST(MovieWriter, ProRes422TaggedBt709) {
    const std::string path = scratchFolder() + "/camera.mov";
    auto writer = MovieWriter::create(path);
    ASSERT_TRUE(writer.ok()) << writer.error();
    VideoTrackSettings video;
    video.codec = VideoCodec::ProRes422;
    video.widthPixels = width;
    video.heightPixels = height;
    // Only the numerator is set; the check for 25/1 below relies on the default denominator. The
    // picture times count in the same 1/25 s.
    video.frameRateNumerator = 25;
    const std::size_t track = *(*writer)->addVideoTrack(video);
    ASSERT_TRUE((*writer)->start().ok());
    for (int frame = 0; frame < 10; ++frame)
        ASSERT_TRUE((*writer)->appendVideoFrame(track, testPicture(frame), MediaTime{frame, 25}).ok());
    // Only pictures at 4:2:0 are taken in part.
    ChangedTiles changed(width, height);
    changed.markRect(0, 0, 16, 16);
    const BitmapImage part = testPicture(10);
    // The tiles match the movie's size and whole pictures came before, so the only ground left for
    // refusal is the pixel format. The refused picture must not count either: ffprobe still has to
    // find 10 frames.
    EXPECT_FALSE((*writer)
                     ->appendVideoFrame(track, part.data(), part.bytesPerRow(), MediaTime{10, 25}, &changed)
                     .ok());
    ASSERT_TRUE((*writer)->finish().ok());
    const std::string streams = probe(
        path, "-show_entries stream=codec_name,codec_tag_string,pix_fmt,color_space,nb_frames,r_frame_rate");
    EXPECT_NE(streams.find("codec_name=prores"), std::string::npos) << streams;
    EXPECT_NE(streams.find("codec_tag_string=apcn"), std::string::npos);
    EXPECT_NE(streams.find("pix_fmt=yuv422p10le"), std::string::npos);
    EXPECT_NE(streams.find("color_space=bt709"), std::string::npos);
    EXPECT_NE(streams.find("nb_frames=10"), std::string::npos);
    EXPECT_NE(streams.find("r_frame_rate=25/1"), std::string::npos);
    auto asset = MediaAsset::open(path);
    ASSERT_TRUE(asset.ok());
    auto generator = MediaImageGenerator::create(*asset, 0);
    auto picture = (*generator)->imageAtTime(MediaTime{7, 25});
    ASSERT_TRUE(picture.ok()) << picture.error();
    // The limit is half that of the H.264 test, as this codec keeps more of the picture.
    EXPECT_LT(meanPictureDifference(picture->image, testPicture(7)), 1.5);
}

TEST(MovieWriter, AiffSpeechFileHoldsTheSamplesExactly) {
    const std::string path = scratchFolder() + "/speech.aiff";
    auto writer = MovieWriter::create(path);
    ASSERT_TRUE(writer.ok()) << writer.error();
    AudioTrackSettings pcm;
    pcm.codec = AudioCodec::PcmInt16BigEndian;
    pcm.sampleRate = 22050;
    pcm.channelCount = 1;
    pcm.inputSampleType = PcmSampleType::Int16;
    pcm.inputLayout = PcmLayout::Interleaved;
    const std::size_t track = *(*writer)->addAudioTrack(pcm);
    // A sound file takes no video track, and the refusal leaves the writer usable for the calls
    // that follow.
    EXPECT_FALSE((*writer)->addVideoTrack(VideoTrackSettings{VideoCodec::H264, 64, 64}).ok());
    ASSERT_TRUE((*writer)->start().ok());
    // The 77 extra samples make the length 22127, so the file does not end on a whole second and a
    // lost or padded tail shows up.
    std::vector<std::int16_t> samples(22050 + 77);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>((i * 37) % 20000 - 10000);
    const void* buffers[] = {samples.data()};
    // The sound is split into uneven parts of 1000 and 21127 samples; the count is given in
    // samples, and the second pointer starts where the first part ended.
    ASSERT_TRUE((*writer)->appendAudio(track, buffers, 1000).ok());
    const void* rest[] = {samples.data() + 1000};
    ASSERT_TRUE((*writer)->appendAudio(track, rest, samples.size() - 1000).ok());
    ASSERT_TRUE((*writer)->finish().ok());

    const std::string streams =
        probe(path, "-show_entries stream=codec_name,sample_rate,channels,duration_ts");
    EXPECT_NE(streams.find("codec_name=pcm_s16be"), std::string::npos) << streams;
    EXPECT_NE(streams.find("sample_rate=22050"), std::string::npos);
    EXPECT_NE(streams.find("channels=1"), std::string::npos);
    auto asset = MediaAsset::open(path);
    ASSERT_TRUE(asset.ok()) << asset.error();
    auto reader =
        PcmReader::open(*asset, 0, PcmFormat{22050, 1, PcmSampleType::Int16, PcmLayout::Interleaved});
    ASSERT_TRUE(reader.ok());
    // Room for 10 samples more than were written: read must stop at the true end, and surplus
    // samples would show in its count.
    std::vector<std::int16_t> back(samples.size() + 10);
    ASSERT_EQ(*(*reader)->read(back.data(), back.size()), samples.size());
    back.resize(samples.size());
    // 16-bit samples are stored without loss, so exact equality is required.
    EXPECT_EQ(back, samples);
}

TEST(MovieWriter, AFileThatFailsMidwayLeavesNothingAndSaysWhy) {
    const std::string folder = scratchFolder() + "/failing";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/movie.mov";
    // An earlier movie at the target survives a failed export.
    writeFileBytes(path, {'o', 'l', 'd'});
    MovieWriterOptions options;
    // The writer asks this hook before a write and stops with the error it returns. The end of the
    // write is tested, not its start, so a block that crosses the limit of 40960 bytes is refused
    // whole: 1000 bytes at offset 40000 would end at 41000.
    options.beforeWrite = [](std::int64_t offset, std::size_t size) -> Status {
        if (offset + static_cast<std::int64_t>(size) > 40 * 1024) return fail("The test disk is full.");
        return {};
    };
    auto writer = MovieWriter::create(path, options);
    ASSERT_TRUE(writer.ok()) << writer.error();
    VideoTrackSettings video;
    video.widthPixels = width;
    video.heightPixels = height;
    video.constantRateFactor = 0; // large pictures, so the limit comes quickly
    const std::size_t track = *(*writer)->addVideoTrack(video);
    ASSERT_TRUE((*writer)->start().ok());
    Status status;
    int frame = 0;
    // The header fits; some picture later does not.
    for (; frame < 300 && status.ok(); ++frame)
        status = (*writer)->appendVideoFrame(track, testPicture(frame % 60), MediaTime{frame, 30});
    // An encoder may hold pictures back, so the write that breaks the limit may come only when
    // finish flushes it.
    if (status.ok()) status = (*writer)->finish();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "The test disk is full.");
    // Later calls give the same reason and nothing is written.
    EXPECT_EQ((*writer)->appendVideoFrame(track, testPicture(0), MediaTime{frame + 5, 30}).error(),
              "The test disk is full.");
    EXPECT_EQ((*writer)->finish().error(), "The test disk is full.");
    // The whole folder is listed, so a temporary file under whatever name would be noticed too.
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{"movie.mov"});
    EXPECT_EQ(readFileBytes(path), (std::vector<std::uint8_t>{'o', 'l', 'd'}));

    // Cancelled or dropped unfinished: no file either.
    {
        // Neither writer in this block reaches finish: one has started and taken a picture, the
        // other is cancelled before its start. The block ends before the folder is listed again,
        // because the dropped writer's clean-up happens in its destructor.
        auto dropped = MovieWriter::create(folder + "/dropped.mov");
        ASSERT_TRUE(dropped.ok());
        ASSERT_TRUE((*dropped)->addVideoTrack(video).ok());
        ASSERT_TRUE((*dropped)->start().ok());
        ASSERT_TRUE((*dropped)->appendVideoFrame(0, testPicture(0), MediaTime::zero()).ok());
        auto cancelled = MovieWriter::create(folder + "/cancelled.mov");
        ASSERT_TRUE(cancelled.ok());
        (*cancelled)->cancel();
        // Cancelling is final: the writer cannot be started afterwards.
        EXPECT_FALSE((*cancelled)->start().ok());
    }
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{"movie.mov"});
}

TEST(MovieWriter, RefusesWhatItCannotWrite) {
    const std::string folder = scratchFolder();
    // A missing folder and an unsupported extension are reported by create itself, before any
    // track is set up.
    EXPECT_FALSE(MovieWriter::create(folder + "/no-such-folder/movie.mov").ok());
    EXPECT_FALSE(MovieWriter::create(folder + "/movie.avi").ok());

    auto writer = MovieWriter::create(folder + "/refusals.m4v");
    ASSERT_TRUE(writer.ok());
    MovieWriter& w = **writer;
    EXPECT_FALSE(w.addVideoTrack(VideoTrackSettings{VideoCodec::ProRes422, 64, 64}).ok()); // not in .m4v
    // Pictures at 4:2:0 share one colour sample between two columns and two rows, so an odd width
    // does not divide evenly.
    EXPECT_FALSE(w.addVideoTrack(VideoTrackSettings{VideoCodec::H264, 63, 64}).ok());      // odd width
    EXPECT_FALSE(w.addVideoTrack(VideoTrackSettings{VideoCodec::H264, 0, 64}).ok());
    EXPECT_FALSE(w.addVideoTrack(VideoTrackSettings{VideoCodec::H264, 20000, 64}).ok());
    AudioTrackSettings pcm;
    pcm.codec = AudioCodec::PcmInt16BigEndian;
    EXPECT_FALSE(w.addAudioTrack(pcm).ok());                                     // no PCM in .m4v
    EXPECT_FALSE(w.appendVideoFrame(0, testPicture(0), MediaTime::zero()).ok()); // not started
    EXPECT_FALSE(w.addTextTrack(TextTrackSettings{}).ok());                      // no description
    // The end of 5/600 lies before the start of 10/600.
    EXPECT_FALSE(w.addChapter("Backwards", MediaTime{10, 600}, MediaTime{5, 600}).ok());
    EXPECT_FALSE(w.addChapter("Before the start", MediaTime{-1, 600}).ok());

    VideoTrackSettings video;
    video.widthPixels = width;
    video.heightPixels = height;
    // The same writer still accepts a proper track after all the refusals above, so a refused call
    // does not put it into a failed state.
    const std::size_t track = *w.addVideoTrack(video);
    ASSERT_TRUE(w.start().ok());
    EXPECT_FALSE(w.addVideoTrack(video).ok()); // after start
    // The track just added is the only one, so the next number names none.
    EXPECT_FALSE(w.appendVideoFrame(track + 1, testPicture(0), MediaTime::zero()).ok());
    EXPECT_FALSE(w.appendVideoFrame(track, BitmapImage(64, 64), MediaTime::zero()).ok()); // wrong size
    // A picture in part needs a whole one before it, and tiles of its size.
    ChangedTiles changed(width, height);
    changed.markRect(0, 0, 16, 16);
    const BitmapImage part = testPicture(0);
    // No picture has been accepted yet, so there is nothing the unchanged part could be taken
    // from.
    EXPECT_FALSE(w.appendVideoFrame(track, part.data(), part.bytesPerRow(), MediaTime{1, 30}, &changed).ok());
    // The refused partial picture carried this same time; that it is accepted now shows that a
    // refusal does not use up its time.
    ASSERT_TRUE(w.appendVideoFrame(track, testPicture(0), MediaTime{1, 30}).ok());
    // These tiles describe a picture of half the width, so they could not be matched to the
    // movie's rows, even though a whole picture now precedes them.
    ChangedTiles halfSize(width / 2, height);
    EXPECT_FALSE(
        w.appendVideoFrame(track, part.data(), part.bytesPerRow(), MediaTime{2, 30}, &halfSize).ok());
    // Refusing a frame out of order keeps the movie going.
    EXPECT_FALSE(w.appendVideoFrame(track, testPicture(1), MediaTime{1, 30}).ok());
    EXPECT_FALSE(w.appendAudio(track, nullptr, 10).ok()); // a video track takes no sound
    // Picture times must rise, so the repeated 1/30 above was refused. 2/30 was refused earlier
    // only for its tiles, and it is still free here.
    ASSERT_TRUE(w.appendVideoFrame(track, testPicture(1), MediaTime{2, 30}).ok());
    // Tiles of a picture rendered larger than the movie are taken where they lie inside it.
    ChangedTiles larger(width + 15, height + 1);
    // Marking everything includes the 15 columns and the row beyond the movie. The picture passed
    // along is only 320 x 180, so the writer has to cut the tiles to the movie's size or it would
    // read past the picture's memory.
    larger.markAll();
    EXPECT_TRUE(w.appendVideoFrame(track, part.data(), part.bytesPerRow(), MediaTime{3, 30}, &larger).ok());
    EXPECT_TRUE(w.finish().ok());
}

// Pictures given in part are read only where they changed: whatever else they hold, the movie is
// the one of the whole pictures.
TEST(MovieWriter, PicturesGivenInPartMakeTheMovieOfTheWholePictures) {
    const std::string folder = scratchFolder();
    VideoTrackSettings video;
    video.widthPixels = width;
    video.heightPixels = height;
    // Lossless, so that the decoded frames are the pictures handed to the encoder: a lossy encode's
    // choices follow memory the encoder reads without having set it, and two encodes of the
    // same pictures in one process differ now and then.
    video.constantRateFactor = 0;
    std::string decoded[2];
    // The first pass hands over whole pictures, the second the same pictures in part; the two
    // decodes must then be equal.
    for (int inPart = 0; inPart < 2; ++inPart) {
        const std::string path = folder + "/" + std::to_string(inPart) + ".m4v";
        auto writer = MovieWriter::create(path);
        ASSERT_TRUE(writer.ok()) << writer.error();
        const std::size_t track = *(*writer)->addVideoTrack(video);
        ASSERT_TRUE((*writer)->start().ok());
        for (int frame = 0; frame < 8; ++frame) {
            const BitmapImage picture = testPicture(frame);
            const MediaTime time{frame, 30};
            // The first picture is whole in both passes, since a partial one needs a predecessor.
            if (!inPart || frame == 0) {
                ASSERT_TRUE((*writer)->appendVideoFrame(track, picture, time).ok());
                continue;
            }
            // Where the block was and where it is; noise everywhere else.
            ChangedTiles changed(width, height);
            // The rectangle covers the old and the new place of the block: it moves 4 pixels and
            // is 40 wide, hence 44. For frame 3 the block goes from 8..47 to 12..51, and 8..51 is
            // marked. The background does not move, so nothing else changes.
            changed.markRect((frame - 1) * 4, 60, 44, 60);
            BitmapImage given(width, height);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width * 4; ++x)
                    given.mutableData()[y * given.bytesPerRow() + x] =
                        std::uint8_t(x * 7 + y * 13 + frame * 31);
            // The true pixels are copied for the rectangles that the tiles report, not for the one
            // marked above, because tiles may cover more than was marked and the writer may read
            // all of it. Left as noise, that margin would spoil the movie.
            for (const TileRect& part : changed.rects())
                for (int y = part.y; y < part.y + part.height; ++y)
                    std::memcpy(given.mutableData() + y * given.bytesPerRow() + part.x * 4,
                                picture.data() + y * picture.bytesPerRow() + part.x * 4, part.width * 4);
            ASSERT_TRUE(
                (*writer)->appendVideoFrame(track, given.data(), given.bytesPerRow(), time, &changed).ok());
        }
        ASSERT_TRUE((*writer)->finish().ok());
        // framemd5 prints a line with a checksum for each decoded frame, so comparing two texts
        // compares every picture and its time.
        const auto frames =
            commandOutput("ffmpeg -v error -nostdin -i '" + path + "' -f framemd5 - 2>/dev/null");
        decoded[inPart].assign(frames.begin(), frames.end());
    }
    // Frame lines begin with the stream number 0. Counting 8 of them makes sure that two empty
    // outputs of a failed command cannot pass as equal.
    EXPECT_EQ(countOf(decoded[0], "\n0,"), 8u) << decoded[0];
    EXPECT_EQ(decoded[0], decoded[1]);
}

// A sample is a length of two bytes, high byte first, followed by the UTF-8 text. Two bytes count
// to 65535 at most, so longer text has to be cut, and the length must then tell the size after the
// cut.
TEST(Tx3g, SamplesKeepWholeCharactersWithinTheLengthField) {
    struct Case {
        std::string label;
        std::string text;
        std::size_t expectedLength;
    };
    const std::string euro = "\xE2\x82\xAC"; // three bytes
    std::string euros;
    while (euros.size() < 65536)
        euros += euro;
    const Case cases[] = {
        {"empty", "", 0},
        {"plain", "Hello", 5},
        {"exactly the limit", std::string(65535, 'a'), 65535},
        {"one byte over", std::string(65536, 'a'), 65535},
        {"a character across the limit", euros, 65535 / 3 * 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<std::uint8_t> sample = tx3gSample(c.text);
        // The size is asserted first because the lines below index the two length bytes and step
        // past them; even an empty text yields these two.
        ASSERT_EQ(sample.size(), c.expectedLength + 2);
        EXPECT_EQ((std::size_t(sample[0]) << 8) | sample[1], c.expectedLength);
        EXPECT_EQ(std::string(sample.begin() + 2, sample.end()), c.text.substr(0, c.expectedLength));
    }
}

// Checks the fixed part of 30 bytes and the font table of 23, which make 53 in all. Numbers are
// stored high byte first, so the first byte of the flags 0xC0000000 is 0xC0. The style record
// starts at offset 18, after flags (4), justification (2), background (4) and box (8).
TEST(Tx3g, SampleEntryLayout) {
    Tx3gSampleEntry entry;
    entry.displayFlags = 0xC0000000;
    const std::vector<std::uint8_t> bytes = entry.bytes();
    // Flags, justification, background, box, style, then the font table with "Sans-Serif".
    ASSERT_EQ(bytes.size(), 4u + 2 + 4 + 8 + 12 + (8 + 2 + 3 + 10));
    EXPECT_EQ(bytes[0], 0xC0);
    EXPECT_EQ(bytes[9], 255);  // background alpha
    EXPECT_EQ(bytes[22], 0);   // style font id high byte
    EXPECT_EQ(bytes[23], 1);   // style font id
    EXPECT_EQ(bytes[25], 255); // font size
    // The font table begins at offset 30 with a size of four bytes, so its name stands at 34 to
    // 37.
    EXPECT_EQ(std::string(bytes.begin() + 34, bytes.begin() + 38), "ftab");
    EXPECT_EQ(std::string(bytes.end() - 10, bytes.end()), "Sans-Serif");
}

// Takes a clip apart with the ffmpeg tools into payload, packet table and decoder configuration,
// feeds these to the writer without encoding, and compares the decoded pictures of both files.
TEST(MovieWriter, H264PacketsAreCopiedAsTheyAre) {
    // The packets, their times and the decoder configuration of a clip with B-frames, as the
    // ffmpeg tool reads them.
    const std::string source = mediaFixture("h264-360p");
    const std::string payloadPath = scratchFolder() + "/packets.bin";
    // The raw data output joins the packets with nothing between them, so the sizes from ffprobe's
    // table are needed to cut them apart again.
    ASSERT_TRUE(runCommand("ffmpeg -nostdin -v error -y -i '" + source + "' -map 0:v -c copy -f data '" +
                           payloadPath + "'"));
    const std::vector<std::uint8_t> payload = readFileBytes(payloadPath);
    const auto table = commandOutput(
        "ffprobe -v error -select_streams v -show_entries packet=pts,dts,size,flags -of csv=p=0 '" + source +
        "'");
    const auto dump = commandOutput(
        "ffprobe -v error -select_streams v -show_streams -show_data -of default=nw=1 '" + source + "'");
    // "00000000: 0164 000d ffe1 …  text" lines after "extradata=".
    std::vector<std::uint8_t> configuration;
    {
        const std::string text(dump.begin(), dump.end());
        std::size_t at = text.find("extradata=\n");
        ASSERT_NE(at, std::string::npos);
        // Steps over "extradata=" and its line break, 11 characters.
        at += 11;
        // The dump ends at an empty line.
        while (at < text.size() && text[at] != '\n') {
            const std::size_t end = text.find('\n', at);
            const std::string line = text.substr(at, end - at);
            // The offset and its colon and blank take 10 characters; then come 8 groups of four
            // hex digits, each with a blank, which is 40. The text column after them must not be
            // read as digits.
            const std::string hex = line.substr(10, 40);
            // Two digits make a byte, so the step inside the loop adds to the loop's own, while a
            // blank moves on by one: "0164 " gives 0x01 and 0x64. Blanks that pad a short last
            // line are skipped the same way.
            for (std::size_t i = 0; i + 1 < hex.size(); ++i) {
                if (hex[i] == ' ') continue;
                configuration.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
                ++i;
            }
            at = end + 1;
        }
    }
    ASSERT_GT(configuration.size(), 8u);
    EXPECT_EQ(configuration[0], 1); // avcC version

    const std::string path = scratchFolder() + "/copied.mov";
    auto writer = MovieWriter::create(path);
    ASSERT_TRUE(writer.ok()) << writer.error();
    VideoTrackSettings video;
    video.codec = VideoCodec::H264Passthrough;
    video.widthPixels = 640;
    video.heightPixels = 360;
    video.codecConfiguration = configuration;
    const std::size_t track = *(*writer)->addVideoTrack(video);
    ASSERT_TRUE((*writer)->start().ok());
    const std::string rows(table.begin(), table.end());
    std::size_t offset = 0;
    int packets = 0;
    for (std::size_t at = 0; at < rows.size();) {
        const std::size_t end = rows.find('\n', at);
        long long pts = 0, dts = 0;
        std::size_t size = 0;
        char flags[8] = {};
        // A row must give all four fields. The width of 7 keeps the flags and their closing zero
        // within the 8 bytes of the buffer.
        ASSERT_EQ(std::sscanf(rows.c_str() + at, "%lld,%lld,%zu,%7s", &pts, &dts, &size, flags), 4);
        // Keeps the packet inside the payload should table and data disagree.
        ASSERT_LE(offset + size, payload.size());
        // Packets are passed in file order, which is decoding order; with B-frames the display
        // times do not rise steadily, so both times are given. They count in 1/15360 s, in which a
        // picture at 30 a second lasts 512. A flag text starting with K marks a key frame.
        const Status appended =
            (*writer)->appendVideoPacket(track, payload.data() + offset, size, MediaTime{pts, 15360},
                                         MediaTime{dts, 15360}, flags[0] == 'K');
        ASSERT_TRUE(appended.ok()) << appended.error();
        offset += size;
        ++packets;
        at = end == std::string::npos ? rows.size() : end + 1;
    }
    // At 30 pictures a second this is 6 seconds; the count also guards against an empty table,
    // with which the loop would pass without a check.
    EXPECT_EQ(packets, 180);
    ASSERT_TRUE((*writer)->finish().ok());

    // The copy decodes to the very same pictures at the same times.
    auto original = MediaImageGenerator::create(*MediaAsset::open(source), 0);
    auto copied = MediaImageGenerator::create(*MediaAsset::open(path), 0);
    ASSERT_TRUE(original.ok() && copied.ok());
    // The first two pictures, one from the middle and the last one, so errors at either end of the
    // clip are seen.
    for (int frame : {0, 1, 45, 179}) {
        auto a = (*original)->imageAtTime(MediaTime{frame * 20, 600});
        auto b = (*copied)->imageAtTime(MediaTime{frame * 20, 600});
        ASSERT_TRUE(a.ok() && b.ok()) << frame;
        EXPECT_EQ(a->time, b->time);
        // Both files hold the same coded data, so there is no tolerance as with an encoded movie.
        EXPECT_EQ(meanPictureDifference(a->image, b->image), 0.0) << "frame " << frame;
    }
}

TEST(MovieWriter, EverySoundIsEnabledUnlessMarkedAsAnAlternative) {
    // Sounds of separate sources (a microphone and a camera) all play when read back; left to
    // itself the container would enable only the first.
    const std::string path = scratchFolder() + "/two-sources.mov";
    auto writer = MovieWriter::create(path);
    ASSERT_TRUE(writer.ok()) << writer.error();
    MovieWriter& w = **writer;
    // Both tracks use the default settings, in which a track counts as enabled; the French track
    // of the first test shows the opposite case.
    const std::size_t first = *w.addAudioTrack(AudioTrackSettings{});
    const std::size_t second = *w.addAudioTrack(AudioTrackSettings{});
    ASSERT_TRUE(w.start().ok());
    appendSine(w, first, 440, 0.5);
    appendSine(w, second, 880, 0.5);
    ASSERT_TRUE(w.finish().ok());
    auto asset = MediaAsset::open(path);
    ASSERT_TRUE(asset.ok()) << asset.error();
    EXPECT_TRUE((*asset)->track(first)->enabled);
    EXPECT_TRUE((*asset)->track(second)->enabled);
}
