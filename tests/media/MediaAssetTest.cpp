// What an opened file says about itself, and how damaged or unsupported files are refused.

#include "platform/media/MediaAsset.h"

#include "MediaFixtures.h"
#include "platform/media/MediaFrameReader.h"
#include "platform/media/MediaImageGenerator.h"
#include "platform/media/PcmReader.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace vtl;
using namespace vtl::test;

namespace {

// Opens generated clips and deliberately damaged copies of them, and checks the track
// descriptions, the readers built on them and the wording of refusals. Damage is done by finding a
// box's four-character code in the bytes and overwriting a field at a fixed distance from it, or
// by cutting the file in half. Results go to a scratch folder, so the shared clips stay intact. A
// clip that does not open is reported here and comes back as null.
std::shared_ptr<const MediaAsset> openFixture(const std::string& name) {
    auto asset = MediaAsset::open(mediaFixture(name));
    EXPECT_TRUE(asset.ok()) << name << ": " << asset.error();
    return asset.ok() ? *asset : nullptr;
}

// The byte offset of a four-character code in a file, or npos.
std::size_t find(const std::vector<std::uint8_t>& bytes, const char* code) {
    // A plain byte search in which the first match wins, whether or not it is a box. The offset is
    // that of the code itself, not of the size field in front of it, and the field distances in
    // the tests are counted from there. The code must have at least four characters.
    const auto at = std::search(bytes.begin(), bytes.end(), code, code + 4);
    return at == bytes.end() ? std::string::npos : static_cast<std::size_t>(at - bytes.begin());
}

void put16(std::vector<std::uint8_t>& bytes, std::size_t offset, int value) {
    // QuickTime files store numbers with the high byte first, so 320 (0x0140) is written as 01 40.
    bytes[offset] = static_cast<std::uint8_t>(value >> 8);
    bytes[offset + 1] = static_cast<std::uint8_t>(value);
}

void put32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
    // The shifts run 24, 16, 8, 0, which puts the highest byte first.
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

std::string damagedCopy(const std::string& name, const std::string& label,
                        const std::function<void(std::vector<std::uint8_t>&)>& damage) {
    std::vector<std::uint8_t> bytes = readFileBytes(mediaFixture(name));
    // An assertion that fails inside the damage function leaves just that function; the copy is
    // still written and the test goes on with it.
    damage(bytes);
    // The label is the file name, so two copies with the same label in one process would overwrite
    // each other. The ending is .mov whatever the fixture's own is.
    const std::string path = scratchFolder() + "/" + label + ".mov";
    writeFileBytes(path, bytes);
    return path;
}

} // namespace

TEST(MediaAsset, DescribesTracksOfTheTestClips) {
    struct Case {
        std::string fixture;
        MediaType type;
        int width, height, rateNumerator, rateDenominator, sampleRate, channels;
        double durationSeconds;
    };
    // Fields that do not belong to a track's kind are expected to be zero: size and frame rate for
    // sound, sample rate and channels for pictures.
    const Case cases[] = {
        {"h264-1080p", MediaType::Video, 1920, 1080, 30, 1, 0, 0, 2.0},
        {"prores422", MediaType::Video, 640, 360, 25, 1, 0, 0, 1.0},
        {"aac-only", MediaType::Audio, 0, 0, 0, 0, 44100, 2, 2.0},
        {"pcm-48k", MediaType::Audio, 0, 0, 0, 0, 48000, 2, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        auto asset = openFixture(c.fixture);
        ASSERT_TRUE(asset);
        ASSERT_EQ(asset->trackCount(), 1u);
        const MediaTrack& track = asset->tracks()[0];
        EXPECT_EQ(track.type, c.type);
        EXPECT_TRUE(track.hasDecoder);
        EXPECT_EQ(track.widthPixels, c.width);
        EXPECT_EQ(track.heightPixels, c.height);
        EXPECT_EQ(track.frameRateNumerator, c.rateNumerator);
        EXPECT_EQ(track.frameRateDenominator, c.rateDenominator);
        EXPECT_EQ(track.sampleRate, c.sampleRate);
        EXPECT_EQ(track.channelCount, c.channels);
        EXPECT_GT(track.timeScale, 0);
        // AAC priming may make the sound a little longer than its samples.
        EXPECT_NEAR(asset->duration().seconds(), c.durationSeconds, 0.05);
        EXPECT_EQ(asset->duration().convertedToScale(600).timeScale, 600);
    }
}

TEST(MediaAsset, TwoVideoTracksOfDifferentSizesWithNameAndLanguage) {
    auto asset = openFixture("two-sizes");
    ASSERT_TRUE(asset);
    ASSERT_EQ(asset->trackCount(), 3u);
    // These are positions in the whole track list, as track() takes them, not a count within the
    // kind.
    EXPECT_EQ(asset->trackIndexes(MediaType::Video), (std::vector<std::size_t>{0, 1}));
    const MediaTrack& first = *asset->track(0);
    const MediaTrack& second = *asset->track(1);
    EXPECT_EQ(first.widthPixels, 640);
    EXPECT_EQ(first.heightPixels, 480);
    EXPECT_EQ(first.frameRateNumerator, 25);
    EXPECT_EQ(second.widthPixels, 320);
    EXPECT_EQ(second.heightPixels, 720);
    EXPECT_EQ(second.frameRateNumerator, 30);
    EXPECT_EQ(first.title, "");
    EXPECT_EQ(second.title, "Camera");
    EXPECT_EQ(asset->track(2)->type, MediaType::Audio);
    EXPECT_EQ(asset->track(2)->languageCode, "ger");
    // The longest track decides the duration.
    EXPECT_NEAR(asset->duration().seconds(), 1.5, 0.02);
    // One past the last track gives null, not an error.
    EXPECT_EQ(asset->track(3), nullptr);
}

TEST(MediaAsset, MediaTimeZeroIsTheFileStartForEveryTrack) {
    auto late = openFixture("late-video");
    ASSERT_TRUE(late);
    const MediaTrack& video = *late->track(late->trackIndexes(MediaType::Video).at(0));
    const MediaTrack& audio = *late->track(late->trackIndexes(MediaType::Audio).at(0));
    // The sound starts at 0, so the pictures keep their delay of 1.5 s, and 2 s of them end the
    // file at 3.5 s.
    EXPECT_NEAR(video.startTime.seconds(), 1.5, 1e-6);
    // Looser than the check for the pictures: 0.03 s is a little more than one AAC frame.
    EXPECT_NEAR(audio.startTime.seconds(), 0.0, 0.03);
    EXPECT_NEAR(late->duration().seconds(), 3.5, 0.05);

    // A file whose only stream starts at 1.5 s starts there: its media time 0 is that picture.
    auto offset = openFixture("offset-start");
    ASSERT_TRUE(offset);
    EXPECT_NEAR(offset->tracks()[0].startTime.seconds(), 0.0, 1e-6);
    // The length is that of the pictures, 2 s; the 1.5 s before them are not counted in.
    EXPECT_NEAR(offset->duration().seconds(), 2.0, 0.02);
}

TEST(MediaAsset, PreciseTimingTest) {
    // The three clips cover video with B-frames, compressed sound and plain PCM.
    EXPECT_TRUE(openFixture("h264-360p")->supportsPreciseTiming());
    EXPECT_TRUE(openFixture("aac-only")->supportsPreciseTiming());
    EXPECT_TRUE(openFixture("pcm-48k")->supportsPreciseTiming());
}

TEST(MediaAsset, RefusesDamagedAndUnsupportedFiles) {
    // The clip is made without faststart, so its movie header stands at the end and is lost with
    // the second half. Compare the test below that moves the header to the front before it cuts.
    const std::string truncated = damagedCopy(
        "h264-360p", "truncated", [](std::vector<std::uint8_t>& bytes) { bytes.resize(bytes.size() / 2); });
    const std::string text = scratchFolder() + "/notes.mov";
    writeFileBytes(text, std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o', '\n'});
    const std::string empty = scratchFolder() + "/empty.mov";
    writeFileBytes(empty, {});
    const std::string zeroWidth =
        damagedCopy("raw-small", "zero-width", [](std::vector<std::uint8_t>& bytes) {
            const std::size_t entry = find(bytes, "raw ");
            ASSERT_NE(entry, std::string::npos);
            // Counted from the type code: 4 bytes of code, 8 of reserved space and data reference
            // index, then 16 of version, vendor and quality fields come before the width.
            put16(bytes, entry + 28, 0); // sample entry width
            const std::size_t header = find(bytes, "tkhd");
            // The width is stored in both places, so both are cleared and neither can stand in for
            // the other.
            put32(bytes, header + 80, 0); // track header width (16.16)
        });

    // Opening these must not wait for a writer.
    const std::string fifo = scratchFolder() + "/waiting.mov";
    // mkfifo fails when the path exists, and a scratch folder left by an earlier process with the
    // same id could still hold one.
    std::filesystem::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = scratchFolder() + "/folder.mov";
    std::filesystem::create_directories(folder);

    struct Case {
        std::string label, path, expectedWords;
    };
    // The last column is a part of the message, not the whole of it. For the wide clip it is the
    // clip's own width, so the message has to name the offending number.
    const Case cases[] = {
        {"missing", scratchFolder() + "/nothing-here.mov", "does not exist"},
        {"fifo", fifo, "not a plain file"},
        {"folder", folder, "folder"},
        {"truncated before the movie header", truncated, "not a movie"},
        {"text", text, "not a movie"},
        {"empty", empty, "not a movie"},
        {"wider than 16384", mediaFixture("too-wide"), "16400"},
        {"zero width", zeroWidth, "picture size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto asset = MediaAsset::open(c.path);
        ASSERT_FALSE(asset.ok());
        // Being refused is not enough: the message must give the reason that fits this file.
        EXPECT_NE(asset.error().find(c.expectedWords), std::string::npos) << asset.error();
    }
}

TEST(MediaAsset, CommonContainersOpenAndDecode) {
    struct Case {
        const char* file;
        const char* command; // ffmpeg arguments between the inputs and the output
        bool video, audio;
    };
    // Both inputs are given to each command; -vn keeps the pictures out of the two sound files.
    const Case cases[] = {
        {"clip.webm", "-c:v libvpx -b:v 200k -c:a libopus", true, true},
        {"clip.mkv", "-c:v mpeg4 -c:a flac", true, true},
        {"clip.avi", "-c:v mpeg4 -c:a pcm_s16le", true, true},
        {"voice.opus", "-vn -c:a libopus", false, true},
        {"voice.ogg", "-vn -c:a flac", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = scratchFolder() + "/" + c.file;
        ASSERT_TRUE(runCommand("ffmpeg -v error -y -f lavfi -i testsrc2=s=96x64:r=10:d=1 -f lavfi -i "
                               "'sine=f=440:d=1:sample_rate=48000' " +
                               std::string(c.command) + " -shortest '" + path + "'"));
        auto opened = MediaAsset::open(path);
        ASSERT_TRUE(opened.ok()) << opened.error();
        const MediaAsset& asset = **opened;
        // Takes the first track of each kind, since the order of tracks is up to the container.
        std::optional<std::size_t> video, audio;
        for (const MediaTrack& track : asset.tracks()) {
            if (track.type == MediaType::Video && !video) video = track.index;
            if (track.type == MediaType::Audio && !audio) audio = track.index;
        }
        EXPECT_EQ(video.has_value(), c.video);
        ASSERT_EQ(audio.has_value(), c.audio);
        // For sound it is enough that the track is listed; for pictures the first one is also
        // decoded.
        if (video) {
            auto reader = MediaFrameReader::open(*opened, *video, {});
            ASSERT_TRUE(reader.ok()) << reader.error();
            // The result holds an optional: an error, a frame, or success without a frame at the
            // end of the file.
            auto frame = (*reader)->nextFrame();
            ASSERT_TRUE(frame.ok()) << frame.error();
            ASSERT_TRUE(frame->has_value());
            EXPECT_EQ((*frame)->image.width(), 96u);
        }
    }
}

TEST(MediaAsset, ZeroTimeScalesInTheFileGiveAClearAnswer) {
    const std::string path = damagedCopy("h264-360p", "zero-scales", [](std::vector<std::uint8_t>& bytes) {
        // The first box holds the scale of the whole movie, the second that of a track; this clip
        // has a single track, so the first match is the right one.
        for (const char* box : {"mvhd", "mdhd"}) {
            const std::size_t at = find(bytes, box);
            ASSERT_NE(at, std::string::npos);
            put32(bytes, at + 16, 0); // version 0: after flags, creation and modification times
        }
    });
    auto asset = MediaAsset::open(path);
    // Both answers are accepted, a refusal with a message or an asset that can be used. What the
    // test rules out is a zero scale reaching the callers, or a failure without words.
    if (!asset.ok()) {
        EXPECT_FALSE(asset.error().empty());
        return;
    }
    // The demuxer substitutes a scale; every time it reports is then finite.
    for (const MediaTrack& track : (*asset)->tracks())
        EXPECT_GT(track.timeScale, 0);
    auto generator = MediaImageGenerator::create(*asset, 0);
    if (generator.ok()) {
        auto frame = (*generator)->imageAtTime(MediaTime::zero());
        if (!frame.ok()) {
            EXPECT_FALSE(frame.error().empty());
        }
    }
}

TEST(MediaAsset, ATrackWithoutDecoderIsListedButNotDecoded) {
    const std::string path = damagedCopy("h264-360p", "unknown-codec", [](std::vector<std::uint8_t>& bytes) {
        const std::size_t entry = find(bytes, "avc1");
        ASSERT_NE(entry, std::string::npos);
        // Replaces the codec's name in the sample entry and nothing else. Sizes and sample tables
        // stay as they were, so the file still opens and its track can be listed.
        std::memcpy(bytes.data() + entry, "zzzz", 4);
    });
    auto asset = MediaAsset::open(path);
    ASSERT_TRUE(asset.ok()) << asset.error();
    ASSERT_EQ((*asset)->trackCount(), 1u);
    EXPECT_FALSE((*asset)->tracks()[0].hasDecoder);
    auto generator = MediaImageGenerator::create(*asset, 0);
    ASSERT_FALSE(generator.ok());
    // The asset itself opened without an error, so the reason has to come from the generator.
    EXPECT_NE(generator.error().find("no decoder"), std::string::npos) << generator.error();
    EXPECT_FALSE(MediaFrameReader::open(*asset, 0).ok());
}

TEST(MediaAsset, ReadersRefuseTracksOfTheWrongKind) {
    auto asset = openFixture("late-video");
    const std::size_t video = asset->trackIndexes(MediaType::Video).at(0);
    const std::size_t audio = asset->trackIndexes(MediaType::Audio).at(0);
    EXPECT_FALSE(MediaImageGenerator::create(asset, audio).ok());
    // The clip has two tracks, so index 7 is out of range.
    EXPECT_FALSE(MediaFrameReader::open(asset, 7).ok());
    EXPECT_FALSE(PcmReader::open(asset, video, PcmFormat{}).ok());
    PcmFormat unusable;
    // The track is the right kind this time, which leaves the channel count as the reason for the
    // refusal.
    unusable.channelCount = 0;
    EXPECT_FALSE(PcmReader::open(asset, audio, unusable).ok());
}

TEST(MediaAsset, AFileCutAfterItsHeaderDecodesWhatIsThere) {
    // Header first, then cut in the middle of the pictures.
    const std::string whole = scratchFolder() + "/faststart.mov";
    // The streams are copied, not encoded again; faststart moves the movie header in front of
    // them. Half the file then still describes all six seconds but holds just part of the
    // pictures.
    ASSERT_TRUE(runCommand("ffmpeg -nostdin -v error -y -i '" + mediaFixture("h264-360p") +
                           "' -c copy -movflags +faststart '" + whole + "'"));
    std::vector<std::uint8_t> bytes = readFileBytes(whole);
    bytes.resize(bytes.size() / 2);
    const std::string cut = scratchFolder() + "/cut.mov";
    writeFileBytes(cut, bytes);

    auto asset = MediaAsset::open(cut);
    ASSERT_TRUE(asset.ok()) << asset.error();
    auto reader = MediaFrameReader::open(*asset, 0);
    ASSERT_TRUE(reader.ok()) << reader.error();
    int frames = 0;
    // The reader may end with an error or with an empty frame. Both are accepted, because the
    // default options leave open how the damage is met.
    for (;;) {
        auto frame = (*reader)->nextFrame();
        if (!frame.ok()) {
            EXPECT_FALSE(frame.error().empty());
            break;
        }
        if (!*frame) break;
        ++frames;
    }
    // The whole clip has 6 s * 30 = 180 pictures. More than the first second must come out, and
    // fewer than all of them.
    EXPECT_GT(frames, 30);
    EXPECT_LT(frames, 180);
    // Asking for a picture the file no longer holds answers plainly.
    auto generator = MediaImageGenerator::create(*asset, 0);
    ASSERT_TRUE(generator.ok());
    // Five seconds is within the length the header gives but beyond the cut.
    auto late = (*generator)->imageAtTime(MediaTime{5, 1});
    ASSERT_FALSE(late.ok());
    EXPECT_FALSE(late.error().empty());
    // The same generator still delivers a picture from the intact part, at 0.1 s, after it has
    // failed once.
    EXPECT_TRUE((*generator)->imageAtTime(MediaTime{1, 10}).ok());
}

TEST(MediaAsset, AReaderToldToFailStopsAtTheDamageAndSaysWhen) {
    const std::string whole = scratchFolder() + "/faststart-strict.mov";
    ASSERT_TRUE(runCommand("ffmpeg -nostdin -v error -y -i '" + mediaFixture("h264-360p") +
                           "' -c copy -movflags +faststart '" + whole + "'"));
    std::vector<std::uint8_t> bytes = readFileBytes(whole);
    bytes.resize(bytes.size() / 2);
    const std::string cut = scratchFolder() + "/cut-strict.mov";
    writeFileBytes(cut, bytes);

    auto asset = MediaAsset::open(cut);
    ASSERT_TRUE(asset.ok()) << asset.error();
    VideoDecodeOptions options;
    // With this setting the damage must come out as an error, where the test above also accepts a
    // quiet end.
    options.damagedPictures = DamagedPictures::Fail;
    auto reader = MediaFrameReader::open(*asset, 0, options);
    ASSERT_TRUE(reader.ok()) << reader.error();
    double lastSeconds = -1;
    std::string error;
    // The limit is well above the clip's 180 pictures, so the loop ends even if the reader were to
    // go on without an error.
    for (int frames = 0; frames < 400; ++frames) {
        auto frame = (*reader)->nextFrame();
        if (!frame.ok()) {
            error = frame.error();
            break;
        }
        // An empty frame here means the end was reached without the damage being reported, which
        // is the failure this test looks for.
        ASSERT_TRUE(*frame) << "the cut file read to its end without a failure";
        lastSeconds = (*frame)->time.seconds();
    }
    // The last good picture has to lie well inside the clip, since the cut falls at half its
    // bytes. Bytes do not follow time exactly, hence the wide range.
    EXPECT_GT(lastSeconds, 1.0);
    EXPECT_LT(lastSeconds, 5.0);
    // The message must contain a time in seconds followed by a bracket.
    EXPECT_NE(error.find(" s ("), std::string::npos) << error;
}

TEST(MediaAsset, TracksTheFileLeavesOffAreNotEnabled) {
    struct Case {
        const char* label;
        const char* extension;
        const char* dispositions;  // ffmpeg options
        // When a file marks no track at all, the marks say nothing, so the last case expects all
        // three to be enabled.
        std::vector<bool> enabled; // video, first sound, second sound
    };
    const Case cases[] = {
        // The container marks the first track of each kind when told nothing.
        {"first-of-each-kind", "mov", "", {true, true, false}},
        {"all-marked", "mov", "-disposition:a default", {true, true, true}},
        {"second-sound-marked", "mov", "-disposition:a:0 0 -disposition:a:1 default", {true, false, true}},
        {"none-marked", "mkv", "-disposition 0", {true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = scratchFolder() + "/enabled-" + c.label + "." + c.extension;
        // The three -map options fix the track order as pictures, 300 Hz sound, 600 Hz sound,
        // which is the order of the expected flags.
        ASSERT_TRUE(
            runCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=64x48:r=10:d=1 -f lavfi -i "
                       "sine=f=300:d=1 -f lavfi -i sine=f=600:d=1 -map 0 -map 1 -map 2 -c:v libx264 "
                       "-c:a aac " +
                       std::string(c.dispositions) + " '" + path + "'"));
        auto asset = MediaAsset::open(path);
        ASSERT_TRUE(asset.ok()) << asset.error();
        ASSERT_EQ((*asset)->trackCount(), 3u);
        // Gathered into one list so that a failure shows the flags of the whole file together.
        std::vector<bool> enabled;
        for (const MediaTrack& track : (*asset)->tracks())
            enabled.push_back(track.enabled);
        EXPECT_EQ(enabled, c.enabled);
    }
}
