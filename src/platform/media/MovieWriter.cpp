/*
 * Builds a movie file through FFmpeg. The add calls check and keep settings, and start() then
 * opens encoders, streams and chapters and writes the header. From there the append calls convert
 * pictures and sound for their encoders or wrap ready-made packets and texts, and both paths meet
 * in writePacket, which hands packets to the muxer. The muxer's bytes leave through an I/O context
 * whose callbacks write to the file sink, and finish() drains the encoders, writes the trailer and
 * commits the sink. A mutex serialises the public calls, and the first fatal failure is kept in
 * the shared state and ends the movie.
 */
#include "platform/media/MovieWriter.h"

#include "platform/media/Tx3gSampleEntry.h"
#include "platform/media/detail/Ffmpeg.h"
#include "platform/media/detail/MovieFileSink.h"
#include "platform/media/detail/PlanarYuvConverter.h"

#include <algorithm>
#include <cstring>
#include <sched.h>
#include <thread>

namespace vtl {

namespace detail {

namespace {

constexpr int ioBufferBytes = 64 * 1024;
// PCM encoders take any frame count; the writer hands them this many at a time.
constexpr int pcmFrameSamples = 4096;
// Chapter times count 600ths of a second, so 2.5 s is 1500. addChapter converts with a literal
// 600, which has to stay in step with this value.
constexpr AVRational chapterTimeBase{1, 600};
constexpr AVRational textTimeBase{1, 600};
// Fine enough that common frame rates fall on whole ticks: a picture lasts 3000 ticks at 30 frames
// per second and 3003 at 30000/1001.
constexpr AVRational passthroughTimeBase{1, 90000};

// Settled when the track is added. It selects the set-up function in start(), the append call that
// accepts the track, and whether finish() has an encoder to drain.
enum class TrackKind { EncodedVideo, PassthroughVideo, Audio, Text };

} // namespace

// One struct serves all four kinds. The add call fills `kind`, the matching settings member, the
// language and the title; start() fills in the stream and whatever encoder, converter and buffers
// that kind needs, and the rest stays null.
struct WriterTrack {
    TrackKind kind = TrackKind::Text;
    VideoTrackSettings video;
    AudioTrackSettings audio;
    TextTrackSettings text;
    std::string languageCode;
    std::string title;

    // Owned by the format context and gone once closeContainer() has run. Later appends cannot
    // reach it, because usable() refuses a failed or finished movie first.
    AVStream* stream = nullptr;
    CodecContextPtr encoder;
    // Kept apart from the stream's time base because the muxer may replace that one while it
    // writes the header.
    AVRational sourceTimeBase{1, 1}; // what packets are stamped in before rescaling
    // Video.
    SwsContext* scaler = nullptr;
    // For video, one picture allocated at start and reused for each append. For sound, an empty
    // shell that encodeAudioFromFifo gives new buffers each time.
    FramePtr frame;
    // The last accepted time in sourceTimeBase ticks: presentation time for pictures and texts,
    // decode time for copied packets. AV_NOPTS_VALUE means nothing has been appended yet.
    std::int64_t lastPts = AV_NOPTS_VALUE;
    // `frame` holds the conversion of the last picture appended, which a picture that tells what
    // changed since then builds on.
    bool frameHoldsLastPicture = false;
    // Sound.
    SwrPtr converter;
    // Holds sound already converted to the encoder's sample format until a whole encoder frame has
    // gathered.
    AudioFifoPtr fifo;
    // Samples per channel in one encoder frame: the encoder's own figure, or pcmFrameSamples where
    // it reports none.
    int frameSamples = 0;
    // Doubles as the next sound frame's timestamp, since the sound time base is one tick per
    // sample. Sound therefore runs on from 0 without gaps.
    std::int64_t samplesEncoded = 0;
    // Conversion output on its way to the fifo, kept between calls so that steady appends do not
    // allocate it anew.
    std::vector<std::uint8_t> scratch;

    // The scaler is a plain pointer, so it is released by hand; a null one, as on H.264 tracks, is
    // accepted.
    ~WriterTrack() { sws_freeContext(scaler); }
};

// Lives as long as the writer, even after a failure, so that later calls can still return the
// stored sentence. `started` and `finished` go from false to true once, and a non-empty `failure`
// is final.
struct MovieWriterState {
    MovieWriterOptions options;
    const AVOutputFormat* outputFormat = nullptr;
    std::vector<std::unique_ptr<WriterTrack>> tracks;
    struct Chapter {
        std::string title;
        std::int64_t start600 = 0;
        std::int64_t end600 = -1; // -1: up to the next chapter
    };
    std::vector<Chapter> chapters;
    std::unique_ptr<MovieFileSink> sink;
    // Owned here together with `io`, which it points to through its `pb` member. Freeing the
    // format context does not free the I/O context, hence the two steps in closeContainer().
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    // One packet is enough for every track: calls run one at a time under the writer's mutex, and
    // writePacket leaves it blank for the next user.
    PacketPtr packet{av_packet_alloc()};
    bool started = false;
    bool finished = false;
    // The first fatal failure, in words for the user. Later ones do not replace it.
    std::string failure;
    int threads = 1;

    // Can be called repeatedly, as both pointers are cleared. It does not flush, so bytes still in
    // the I/O buffer are lost unless avio_flush ran before, as it does in finish().
    void closeContainer() {
        if (format) {
            avformat_free_context(format);
            format = nullptr;
        }
        if (io) {
            // The library may have swapped the buffer it was given for another, so the one to free
            // is read from the context.
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }
    // The body runs before the members are destroyed, so the sink that `io` points to is still
    // there while the I/O context is taken down.
    ~MovieWriterState() { closeContainer(); }
};

} // namespace detail

using detail::chapterTimeBase;
using detail::passthroughTimeBase;
using detail::pcmFrameSamples;
using detail::textTimeBase;
using detail::TrackKind;
using detail::WriterTrack;

namespace {

// Gives FFmpeg's short muxer name. FromExtension yields null, so create() replaces it with a real
// container before asking.
const char* muxerName(MovieContainer container) {
    switch (container) {
    case MovieContainer::QuickTime:
        return "mov";
    case MovieContainer::Mpeg4Video:
    case MovieContainer::Mpeg4Audio:
        return "ipod";
    case MovieContainer::Mpeg4:
        return "mp4";
    case MovieContainer::Aiff:
        return "aiff";
    case MovieContainer::FromExtension:
        break;
    }
    return nullptr;
}

// Reads the ending without regard to case, so "clip.MOV" is QuickTime. A dot before the last slash
// belongs to a folder: in "/a.b/movie" the dot is at 2 and the slash at 4, so there is no
// extension.
std::optional<MovieContainer> containerFromExtension(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::nullopt;
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (extension == "mov") return MovieContainer::QuickTime;
    if (extension == "m4v") return MovieContainer::Mpeg4Video;
    if (extension == "mp4") return MovieContainer::Mpeg4;
    if (extension == "m4a") return MovieContainer::Mpeg4Audio;
    if (extension == "aif" || extension == "aiff") return MovieContainer::Aiff;
    return std::nullopt;
}

// Whatever is not Int16 is taken as 32-bit float. The planar flag has to match how the caller lays
// out the buffers given to appendAudio, as the converter reads them by it.
AVSampleFormat inputSampleFormat(const PcmFormat& format) {
    const bool planar = format.layout == PcmLayout::Planar;
    if (format.sampleType == PcmSampleType::Int16) return planar ? AV_SAMPLE_FMT_S16P : AV_SAMPLE_FMT_S16;
    return planar ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_FLT;
}

AVCodecID audioCodecId(AudioCodec codec) {
    switch (codec) {
    case AudioCodec::Aac:
        return AV_CODEC_ID_AAC;
    case AudioCodec::PcmInt16BigEndian:
        return AV_CODEC_ID_PCM_S16BE;
    case AudioCodec::PcmInt16LittleEndian:
        return AV_CODEC_ID_PCM_S16LE;
    }
    return AV_CODEC_ID_NONE;
}

std::string containerLabel(const std::string& muxer) {
    return muxer == "ipod" ? "MPEG-4" : muxer;
}

// Empty values leave the entry out altogether. Called before the header is written, while stream
// metadata can still be taken up by the muxer.
void setTrackMetadata(AVStream* stream, const std::string& languageCode, const std::string& title) {
    if (!languageCode.empty()) av_dict_set(&stream->metadata, "language", languageCode.c_str(), 0);
    if (!title.empty()) av_dict_set(&stream->metadata, "title", title.c_str(), 0);
}

// The cores this process may run on: an encoder with a thread per core of the machine, confined to a
// few of them, only switches between its threads.
int usableCores() {
    // A process confined to 4 cores of 64 gets 4. If the affinity call fails, the fallback may
    // report 0, which create() raises to 1.
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0) return CPU_COUNT(&cores);
    return static_cast<int>(std::thread::hardware_concurrency());
}

} // namespace

// Settles the container before asking for a sink, so a file name with an unknown ending fails
// before any output is set up. No encoder is opened here; that waits for start().
Result<std::unique_ptr<MovieWriter>> MovieWriter::create(const std::string& targetPath,
                                                         MovieWriterOptions options) {
    if (Status prepared = detail::prepareFfmpeg(); !prepared) return prepared.asFailure();
    MovieContainer container = options.container;
    if (container == MovieContainer::FromExtension) {
        const auto found = containerFromExtension(targetPath);
        if (!found)
            return fail("The movie's file name has no extension this program writes (.mov, .m4v, .mp4, .m4a, "
                        ".aiff).");
        container = *found;
    }
    // Null when this FFmpeg build has no such muxer.
    const AVOutputFormat* outputFormat = av_guess_format(muxerName(container), nullptr, nullptr);
    if (!outputFormat) return fail("This movie format cannot be written here.");

    // Reads `options.beforeWrite` while `options` is still whole; it is moved into the state
    // further down.
    auto sink = detail::MovieFileSink::createBeside(targetPath, options.beforeWrite);
    if (!sink) return sink.asFailure();

    std::unique_ptr<MovieWriter> writer(new MovieWriter);
    writer->targetPath_ = targetPath;
    // Declared after `writer`, so it is released first. On the failure return below, the writer's
    // destructor calls cancel(), which takes the same mutex.
    MutexLock lock(writer->mutex_);
    writer->state_ = std::make_unique<detail::MovieWriterState>();
    detail::MovieWriterState& state = *writer->state_;
    state.options = std::move(options);
    state.outputFormat = outputFormat;
    state.sink = std::move(*sink);
    // A count given by the caller is used as it is. Otherwise the usable cores are held between 1
    // and 16: 0 becomes 1, 8 stays 8, 64 becomes 16.
    state.threads =
        state.options.threadCount > 0 ? state.options.threadCount : std::clamp(usableCores(), 1, 16);
    if (!state.packet) return fail("Not enough memory to write the movie.");
    return writer;
}

// A writer dropped before finish() succeeded discards its output; after a successful finish() this
// does nothing.
MovieWriter::~MovieWriter() {
    cancel();
}

// Ends the movie, whereas a plain fail() in the public calls refuses one request and leaves the
// movie usable. The sentence returned is the first one recorded, which may differ from the
// argument. The caller holds the mutex.
Status MovieWriter::failWith(std::string sentence) {
    if (state_ && state_->failure.empty()) {
        // The file's own failure says more than the library's error code.
        state_->failure =
            state_->sink && !state_->sink->failure().empty() ? state_->sink->failure() : sentence;
    }
    discard();
    return fail(state_ ? state_->failure : sentence);
}

// The container goes first because its I/O context points to the sink. After a failure this runs a
// second time from the destructor, so the sink's discard() has to bear being repeated. The state
// stays, to keep the failure sentence.
void MovieWriter::discard() {
    if (!state_) return;
    state_->closeContainer();
    if (state_->sink) state_->sink->discard();
}

// The gate in front of each append call, run with the mutex held. A stored failure is tested
// first, so that a cancelled or broken movie reports its cause and not a follow-on complaint.
Status MovieWriter::usable(std::size_t track) const {
    if (!state_->failure.empty()) return fail(state_->failure);
    if (state_->finished) return fail("The movie is already finished.");
    if (!state_->started) return fail("The movie has not been started.");
    if (track >= state_->tracks.size()) return fail("The movie has no track with that number.");
    return {};
}

// Checks the settings and stores a copy; the encoder is opened by start(). The number returned is
// the track's position in `tracks`, which the append calls take. A refusal here leaves the movie
// as it was, so the caller may try other settings.
Result<std::size_t> MovieWriter::addVideoTrack(const VideoTrackSettings& settings) {
    MutexLock lock(mutex_);
    if (state_->started || !state_->failure.empty()) return fail("Tracks are added before the movie starts.");
    if (settings.widthPixels <= 0 || settings.heightPixels <= 0 ||
        settings.widthPixels > detail::maximumPictureSide ||
        settings.heightPixels > detail::maximumPictureSide)
        return fail("The movie's picture size is not supported.");
    if (settings.frameRateNumerator <= 0 || settings.frameRateDenominator <= 0)
        return fail("The movie's frame rate is not usable.");
    const bool h264 = settings.codec == VideoCodec::H264 || settings.codec == VideoCodec::H264Passthrough;
    // In 4:2:0 one colour sample covers 2 by 2 pixels, so an odd side has no whole number of them:
    // 1920 by 1080 passes, 1919 by 1080 does not.
    if (h264 && (settings.widthPixels % 2 != 0 || settings.heightPixels % 2 != 0))
        return fail("H.264 pictures need an even width and height.");
    const AVCodecID codec = h264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_PRORES;
    // The query answers 1 for yes, 0 for no and a negative code when the muxer gives no
    // information. Comparing with 1 treats "unknown" as no.
    if (avformat_query_codec(state_->outputFormat, codec, FF_COMPLIANCE_NORMAL) != 1)
        return fail("A " + containerLabel(state_->outputFormat->name) + " file cannot hold " +
                    (h264 ? "H.264" : "ProRes") + " video.");
    // The configuration becomes the stream's extradata. No encoder runs for such a track, so
    // nothing else could supply it.
    if (settings.codec == VideoCodec::H264Passthrough && settings.codecConfiguration.empty())
        return fail("H.264 packets need their decoder configuration.");
    auto track = std::make_unique<WriterTrack>();
    track->kind =
        settings.codec == VideoCodec::H264Passthrough ? TrackKind::PassthroughVideo : TrackKind::EncodedVideo;
    track->video = settings;
    track->languageCode = settings.languageCode;
    track->title = settings.title;
    state_->tracks.push_back(std::move(track));
    return state_->tracks.size() - 1;
}

// Stores the settings as addVideoTrack does. `inputFormat()` describes the caller's samples and
// `codec` what the file will hold; the converter opened by start() bridges the two.
Result<std::size_t> MovieWriter::addAudioTrack(const AudioTrackSettings& settings) {
    MutexLock lock(mutex_);
    if (state_->started || !state_->failure.empty()) return fail("Tracks are added before the movie starts.");
    if (!settings.inputFormat().isUsable()) return fail("The sound format is not usable.");
    if (avformat_query_codec(state_->outputFormat, audioCodecId(settings.codec), FF_COMPLIANCE_NORMAL) != 1)
        return fail("A " + containerLabel(state_->outputFormat->name) +
                    " file cannot hold this kind of sound.");
    if (settings.codec == AudioCodec::Aac && settings.channelCount > 8)
        return fail("AAC sound has at most 8 channels.");
    auto track = std::make_unique<WriterTrack>();
    track->kind = TrackKind::Audio;
    track->audio = settings;
    track->languageCode = settings.languageCode;
    track->title = settings.title;
    state_->tracks.push_back(std::move(track));
    return state_->tracks.size() - 1;
}

// The sample description is kept as raw bytes and later handed to the muxer as the stream's
// extradata, so its content is not examined here beyond its size.
Result<std::size_t> MovieWriter::addTextTrack(const TextTrackSettings& settings) {
    MutexLock lock(mutex_);
    if (state_->started || !state_->failure.empty()) return fail("Tracks are added before the movie starts.");
    if (avformat_query_codec(state_->outputFormat, AV_CODEC_ID_MOV_TEXT, FF_COMPLIANCE_NORMAL) != 1)
        return fail("A " + containerLabel(state_->outputFormat->name) + " file cannot hold text tracks.");
    if (settings.sampleEntry.empty() || settings.sampleEntry.size() > 65536)
        return fail("A text track needs its sample description.");
    auto track = std::make_unique<WriterTrack>();
    track->kind = TrackKind::Text;
    track->text = settings;
    track->languageCode = settings.languageCode;
    track->title = settings.title;
    state_->tracks.push_back(std::move(track));
    return state_->tracks.size() - 1;
}

// Chapters may come in any order, as start() sorts them. An invalid `end` means the chapter is
// open-ended and is stored as -1.
Status MovieWriter::addChapter(const std::string& title, MediaTime start, MediaTime end) {
    MutexLock lock(mutex_);
    if (state_->started || !state_->failure.empty())
        return fail("Chapters are added before the movie starts.");
    const MediaTime start600 = start.convertedToScale(600, MediaTime::Rounding::Down);
    if (!start600.isValid() || start600.value < 0) return fail("A chapter needs a start time of 0 or later.");
    std::int64_t end600 = -1;
    if (end.isValid()) {
        const MediaTime converted = end.convertedToScale(600, MediaTime::Rounding::Down);
        // Compared after rounding down to 600ths, so a chapter from 0 to 0.001 s has both ends at
        // 0 and is refused. This keeps stored chapters at least one tick long.
        if (!converted.isValid() || converted.value <= start600.value)
            return fail("A chapter has to end after it starts.");
        end600 = converted.value;
    }
    state_->chapters.push_back({title, start600.value, end600});
    return {};
}

namespace {

// BGRA to the encoder's format through the library's converter.
Status scaleVideoFrame(WriterTrack& track, const std::uint8_t* pixels, std::size_t bytesPerRow) {
    const int width = track.video.widthPixels;
    const int height = track.video.heightPixels;
    // Wraps the caller's pixels without copying them. Its buffer is given releaseNothing as its
    // free function, so dropping this frame leaves the pixels alone.
    detail::FramePtr source(av_frame_alloc());
    if (!source) return fail("Not enough memory to write the movie.");
    source->format = AV_PIX_FMT_BGRA;
    source->width = width;
    source->height = height;
    source->data[0] = const_cast<std::uint8_t*>(pixels);
    // The casts to int hold because appendVideoFrame has limited bytesPerRow times height to 2^30
    // bytes.
    source->linesize[0] = static_cast<int>(bytesPerRow);
    // The scaler references its source; the caller keeps the pixels.
    source->buf[0] =
        av_buffer_create(const_cast<std::uint8_t*>(pixels), static_cast<int>(bytesPerRow * height),
                         &detail::releaseNothing, nullptr, AV_BUFFER_FLAG_READONLY);
    if (!source->buf[0]) return fail("Not enough memory to write the movie.");
    // Writes into the buffers that openVideoEncoder allocated, which the caller has made writable
    // beforehand.
    if (const int scaled = sws_scale_frame(track.scaler, track.frame.get(), source.get()); scaled < 0)
        return fail("A picture could not be converted for the encoder (" + detail::ffmpegErrorText(scaled) +
                    ").");
    return {};
}

// ProRes takes 4:2:2 or 4:4:4 at 10 bits, with alpha: the library's converter.
Status makeVideoScaler(WriterTrack& track, AVPixelFormat format, int threads) {
    const VideoTrackSettings& settings = track.video;
    // Built option by option because the one-call constructor has no way to set a thread count.
    // The options have to be in place before sws_init_context. Source and target sizes are equal,
    // so just the pixel format and the colours change.
    track.scaler = sws_alloc_context();
    if (!track.scaler) return fail("Not enough memory to write the movie.");
    av_opt_set_int(track.scaler, "srcw", settings.widthPixels, 0);
    av_opt_set_int(track.scaler, "srch", settings.heightPixels, 0);
    av_opt_set_int(track.scaler, "src_format", AV_PIX_FMT_BGRA, 0);
    av_opt_set_int(track.scaler, "dstw", settings.widthPixels, 0);
    av_opt_set_int(track.scaler, "dsth", settings.heightPixels, 0);
    av_opt_set_int(track.scaler, "dst_format", format, 0);
    av_opt_set_int(track.scaler, "sws_flags", SWS_BICUBIC, 0);
    av_opt_set_int(track.scaler, "threads", threads, 0);
    if (sws_init_context(track.scaler, nullptr, nullptr) < 0)
        return fail("The pictures cannot be converted for the encoder.");
    // Full-range BGRA goes to limited-range BT.709, matching the tags openVideoEncoder puts on the
    // stream; if the two disagreed, players would show shifted colours. White then becomes luma
    // 940 of 1023 at 10 bits. The last three values are neutral brightness, contrast and
    // saturation, where 1 << 16 stands for 1.0.
    sws_setColorspaceDetails(track.scaler, sws_getCoefficients(SWS_CS_DEFAULT), 1,
                             sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);
    return {};
}

// The encoder is opened before the stream is made, because its parameter sets exist after opening
// and are copied into the stream from there. The scaler and the reusable frame follow, since both
// need the pixel format chosen here.
Status openVideoEncoder(WriterTrack& track, AVFormatContext* format, int threads, bool fixedThreads,
                        bool lossless) {
    const VideoTrackSettings& settings = track.video;
    const bool h264 = settings.codec == VideoCodec::H264;
    const AVCodec* codec = avcodec_find_encoder_by_name(h264 ? "libx264" : "prores_ks");
    if (!codec) return fail(std::string("The ") + (h264 ? "H.264" : "ProRes") + " encoder is not available.");
    track.encoder.reset(avcodec_alloc_context3(codec));
    AVCodecContext* context = track.encoder.get();
    if (!context) return fail("Not enough memory to write the movie.");
    context->width = settings.widthPixels;
    context->height = settings.heightPixels;
    // One tick is one frame interval: 30000/1001 frames per second gives ticks of 1001/30000 s.
    // Timestamps are thus frame numbers, and two pictures cannot share a tick.
    context->time_base = AVRational{settings.frameRateDenominator, settings.frameRateNumerator};
    context->framerate = AVRational{settings.frameRateNumerator, settings.frameRateDenominator};
    context->sample_aspect_ratio = AVRational{1, 1};
    // Decoders take the matrix from the stream (ProRes from every frame): tag it everywhere.
    context->colorspace = AVCOL_SPC_BT709;
    context->color_primaries = AVCOL_PRI_BT709;
    context->color_trc = AVCOL_TRC_BT709;
    context->color_range = AVCOL_RANGE_MPEG;
    // Unless told otherwise, x264 picks its own count for the cores the process may use, as the
    // ffmpeg tool lets it.
    context->thread_count = h264 && !fixedThreads ? 0 : threads;
    // MP4-family files keep the parameter sets once in the sample description, so the encoder must
    // put them in its extradata and not in the packets.
    if (format->oformat->flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (h264) {
        context->pix_fmt = AV_PIX_FMT_YUV420P;
        // Zero or less leaves the encoder's own key frame spacing.
        if (settings.keyFrameInterval > 0) context->gop_size = settings.keyFrameInterval;
        av_opt_set(context->priv_data, "preset", settings.preset.c_str(), 0);
        // Lossless wins over a bit rate, and a bit rate over the constant rate factor. At 8 bits,
        // factor 0 makes x264 lossless, though the colour has by then been reduced to 4:2:0.
        if (lossless)
            av_opt_set_double(context->priv_data, "crf", 0, 0);
        else if (settings.bitRate > 0)
            context->bit_rate = settings.bitRate;
        else
            av_opt_set_double(context->priv_data, "crf", settings.constantRateFactor, 0);
    } else {
        // A negative profile means "choose by codec". An explicit one overrides the codec setting
        // and also settles the pixel format: 4444 and above get 4:4:4 with alpha, lower ones 4:2:2
        // without.
        int profile = settings.proResProfile;
        if (profile < 0)
            profile = settings.codec == VideoCodec::ProRes4444 ? FF_PROFILE_PRORES_4444
                                                               : FF_PROFILE_PRORES_STANDARD;
        if (profile > FF_PROFILE_PRORES_XQ) return fail("The ProRes profile is not known.");
        context->pix_fmt =
            profile >= FF_PROFILE_PRORES_4444 ? AV_PIX_FMT_YUVA444P10LE : AV_PIX_FMT_YUV422P10LE;
        context->profile = profile;
        av_opt_set_int(context->priv_data, "profile", profile, 0);
    }
    if (const int opened = avcodec_open2(context, codec, nullptr); opened < 0)
        return fail(std::string("The ") + (h264 ? "H.264" : "ProRes") + " encoder could not start (" +
                    detail::ffmpegErrorText(opened) + ").");
    track.stream = avformat_new_stream(format, nullptr);
    if (!track.stream || avcodec_parameters_from_context(track.stream->codecpar, context) < 0)
        return fail("Not enough memory to write the movie.");
    track.stream->time_base = context->time_base;
    track.stream->avg_frame_rate = context->framerate;
    // Packets come out of the encoder in this base, and writePacket rescales from it.
    track.sourceTimeBase = context->time_base;

    // H.264 takes 4:2:0 at the picture's own size: one pass of our own converter, no scaler.
    if (context->pix_fmt != AV_PIX_FMT_YUV420P) {
        if (Status made = makeVideoScaler(track, context->pix_fmt, threads); !made) return made;
    }
    track.frame.reset(av_frame_alloc());
    if (!track.frame) return fail("Not enough memory to write the movie.");
    track.frame->format = context->pix_fmt;
    track.frame->width = settings.widthPixels;
    track.frame->height = settings.heightPixels;
    track.frame->colorspace = AVCOL_SPC_BT709;
    track.frame->color_primaries = AVCOL_PRI_BT709;
    track.frame->color_trc = AVCOL_TRC_BT709;
    track.frame->color_range = AVCOL_RANGE_MPEG;
    // Alignment 0 lets the library choose, so rows may be longer than the picture is wide. That is
    // why the converters are given `linesize` and not the width.
    if (av_frame_get_buffer(track.frame.get(), 0) < 0) return fail("Not enough memory to write the movie.");
    return {};
}

// No encoder is involved, so the stream's parameters are filled by hand and `encoder` stays null.
// finish() must not try to drain such a track.
Status addPassthroughVideo(WriterTrack& track, AVFormatContext* format) {
    track.stream = avformat_new_stream(format, nullptr);
    if (!track.stream) return fail("Not enough memory to write the movie.");
    AVCodecParameters* parameters = track.stream->codecpar;
    parameters->codec_type = AVMEDIA_TYPE_VIDEO;
    parameters->codec_id = AV_CODEC_ID_H264;
    parameters->width = track.video.widthPixels;
    parameters->height = track.video.heightPixels;
    const auto& configuration = track.video.codecConfiguration;
    // Has to come from the library's allocator, because the format context frees it. The zeroed
    // padding is there for bitstream readers, which may read a little past the end.
    parameters->extradata =
        static_cast<std::uint8_t*>(av_mallocz(configuration.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!parameters->extradata) return fail("Not enough memory to write the movie.");
    std::memcpy(parameters->extradata, configuration.data(), configuration.size());
    parameters->extradata_size = static_cast<int>(configuration.size());
    track.stream->time_base = passthroughTimeBase;
    track.stream->avg_frame_rate =
        AVRational{track.video.frameRateNumerator, track.video.frameRateDenominator};
    track.sourceTimeBase = passthroughTimeBase;
    return {};
}

// Opens the encoder, makes the stream from its parameters, then sets up the path appendAudio
// feeds: converter, fifo and frame. The fifo comes late because its size depends on the encoder's
// frame size.
Status openAudioEncoder(WriterTrack& track, AVFormatContext* format) {
    const AudioTrackSettings& settings = track.audio;
    const AVCodec* codec = avcodec_find_encoder(audioCodecId(settings.codec));
    if (!codec) return fail("The sound encoder is not available.");
    track.encoder.reset(avcodec_alloc_context3(codec));
    AVCodecContext* context = track.encoder.get();
    if (!context) return fail("Not enough memory to write the movie.");
    context->sample_rate = settings.sampleRate;
    av_channel_layout_default(&context->ch_layout, settings.channelCount);
    // AAC takes planar floats; both PCM kinds take interleaved 16-bit samples in the machine's
    // order, and the encoder writes the wanted byte order.
    context->sample_fmt = settings.codec == AudioCodec::Aac ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
    context->time_base = AVRational{1, settings.sampleRate};
    // Without a given rate, each channel gets 64 kbit/s, so stereo is encoded at 128000 bit/s.
    if (settings.codec == AudioCodec::Aac)
        context->bit_rate = settings.bitRate > 0 ? settings.bitRate : 64000LL * settings.channelCount;
    if (format->oformat->flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int opened = avcodec_open2(context, codec, nullptr); opened < 0)
        return fail("The sound encoder could not start (" + detail::ffmpegErrorText(opened) + ").");
    track.stream = avformat_new_stream(format, nullptr);
    if (!track.stream || avcodec_parameters_from_context(track.stream->codecpar, context) < 0)
        return fail("Not enough memory to write the movie.");
    track.stream->time_base = context->time_base;
    track.sourceTimeBase = context->time_base;
    // PCM encoders report a frame size of 0, meaning that any count will do.
    track.frameSamples = context->frame_size > 0 ? context->frame_size : pcmFrameSamples;

    const PcmFormat input = settings.inputFormat();
    SwrContext* converter = nullptr;
    // Both sides have the same sample rate and channel layout, so nothing is resampled: sample
    // type and interleaving may change, while the number of samples stays the same.
    if (swr_alloc_set_opts2(&converter, &context->ch_layout, context->sample_fmt, settings.sampleRate,
                            &context->ch_layout, inputSampleFormat(input), settings.sampleRate, 0,
                            nullptr) < 0 ||
        !converter)
        return fail("The sound cannot be converted for the encoder.");
    // Handed to its owner before swr_init, so that a failed initialisation still frees it.
    track.converter.reset(converter);
    if (swr_init(converter) < 0) return fail("The sound cannot be converted for the encoder.");
    // Room for two frames is a starting size; the fifo grows when a larger append is written to
    // it.
    track.fifo.reset(av_audio_fifo_alloc(context->sample_fmt, settings.channelCount, track.frameSamples * 2));
    track.frame.reset(av_frame_alloc());
    if (!track.fifo || !track.frame) return fail("Not enough memory to write the movie.");
    return {};
}

// Like the passthrough set-up, this describes the stream by hand, with the caller's sample
// description as extradata. The size check in addTextTrack keeps the length within an int.
Status addTextStream(WriterTrack& track, AVFormatContext* format) {
    track.stream = avformat_new_stream(format, nullptr);
    if (!track.stream) return fail("Not enough memory to write the movie.");
    AVCodecParameters* parameters = track.stream->codecpar;
    parameters->codec_type = AVMEDIA_TYPE_SUBTITLE;
    parameters->codec_id = AV_CODEC_ID_MOV_TEXT;
    // Names the sample type outright, so it is not left to the muxer's default for text.
    parameters->codec_tag = MKTAG('t', 'x', '3', 'g');
    parameters->width = track.text.widthPixels;
    parameters->height = track.text.heightPixels;
    const auto& entry = track.text.sampleEntry;
    parameters->extradata =
        static_cast<std::uint8_t*>(av_mallocz(entry.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!parameters->extradata) return fail("Not enough memory to write the movie.");
    std::memcpy(parameters->extradata, entry.data(), entry.size());
    parameters->extradata_size = static_cast<int>(entry.size());
    track.stream->time_base = textTimeBase;
    track.sourceTimeBase = textTimeBase;
    return {};
}

// Packets stamped in the source base go out in the stream's base. x264 hands out packets without a duration:
// one frame it is.
Status writePacket(detail::MovieWriterState& state, WriterTrack& track, AVPacket* packet) {
    // Set before rescaling, as 1 means one frame in the source base. With ticks of 1001/30000 s
    // and a stream base of 1/30000, time 5 becomes 5005 and duration 1 becomes 1001.
    if (packet->duration <= 0 && track.kind == TrackKind::EncodedVideo) packet->duration = 1;
    packet->stream_index = track.stream->index;
    av_packet_rescale_ts(packet, track.sourceTimeBase, track.stream->time_base);
    // The muxer may hold packets back until it can order them by decode time across tracks, so an
    // error reported here can stem from an earlier packet. It takes over the packet's data, and
    // the unref below then finds a blank packet.
    const int written = av_interleaved_write_frame(state.format, packet);
    av_packet_unref(packet);
    if (written < 0)
        return fail("The movie could not be written (" + detail::ffmpegErrorText(written) + ").");
    // Output is buffered, so a failed write may show up in the I/O context alone while the call
    // above reports success.
    if (state.format->pb && state.format->pb->error < 0)
        return fail("The movie could not be written (" + detail::ffmpegErrorText(state.format->pb->error) +
                    ").");
    return {};
}

// Sends a frame (or, with none, the end) and writes every packet the encoder hands back.
Status encode(detail::MovieWriterState& state, WriterTrack& track, const AVFrame* frame) {
    // A null frame starts the drain, after which the encoder accepts no more input. The packets
    // produced all pass through the one shared in `state`.
    AVCodecContext* context = track.encoder.get();
    const int sent = avcodec_send_frame(context, frame);
    // Asking for the end a second time gives AVERROR_EOF, which is harmless. The same code for a
    // real frame is an error.
    if (sent < 0 && !(sent == AVERROR_EOF && !frame))
        return fail("The encoder refused a " +
                    std::string(track.kind == TrackKind::Audio ? "sound" : "picture") + " frame (" +
                    detail::ffmpegErrorText(sent) + ").");
    for (;;) {
        const int received = avcodec_receive_packet(context, state.packet.get());
        // EAGAIN means the encoder wants more input, which is normal for the first pictures while
        // x264 looks ahead. EOF means a drain is complete.
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return {};
        if (received < 0) return fail("The encoder failed (" + detail::ffmpegErrorText(received) + ").");
        if (Status written = writePacket(state, track, state.packet.get()); !written) return written;
    }
}

// Moves `samples` samples per channel from the fifo into a frame and encodes it. The fifo has to
// hold at least that many; a short read counts as failure. appendAudio passes whole frames, and
// finish() may pass a shorter last one.
Status encodeAudioFromFifo(detail::MovieWriterState& state, WriterTrack& track, int samples) {
    AVFrame* frame = track.frame.get();
    // The encoder may still refer to the previous buffers, so the frame lets go of them and gets
    // new ones. This also resets its fields, which is why format, rate and layout are set again
    // each time.
    av_frame_unref(frame);
    frame->nb_samples = samples;
    frame->format = track.encoder->sample_fmt;
    frame->sample_rate = track.encoder->sample_rate;
    if (av_channel_layout_copy(&frame->ch_layout, &track.encoder->ch_layout) < 0 ||
        av_frame_get_buffer(frame, 0) < 0)
        return fail("Not enough memory to write the movie.");
    if (av_audio_fifo_read(track.fifo.get(), reinterpret_cast<void**>(frame->data), samples) != samples)
        return fail("The sound could not be prepared for the encoder.");
    // With 1024-sample frames the timestamps run 0, 1024, 2048, which at 48000 Hz puts the third
    // frame at about 42.7 ms.
    frame->pts = track.samplesEncoded;
    track.samplesEncoded += samples;
    return encode(state, track, frame);
}

} // namespace

// Turns the collected settings into a container with its header written. Apart from a repeated
// start, which leaves the running movie alone, a failure here is final: tracks may be half set up,
// so nothing is retried.
Status MovieWriter::start() {
    MutexLock lock(mutex_);
    detail::MovieWriterState& state = *state_;
    if (!state.failure.empty()) return fail(state.failure);
    if (state.started) return fail("The movie was started already.");
    if (state.tracks.empty()) return failWith("A movie needs at least one track.");
    // Comparing pointers works because av_guess_format returns the library's single static entry
    // for each muxer.
    if (state.outputFormat == av_guess_format("aiff", nullptr, nullptr) &&
        (state.tracks.size() != 1 || !state.chapters.empty()))
        return failWith("An AIFF file holds exactly one sound track.");

    if (avformat_alloc_output_context2(&state.format, state.outputFormat, nullptr, nullptr) < 0 ||
        !state.format)
        return failWith("Not enough memory to write the movie.");
    // Each track adds one stream, in order, so stream indexes equal the track numbers given to the
    // caller.
    for (auto& track : state.tracks) {
        Status made;
        switch (track->kind) {
        case TrackKind::EncodedVideo:
            made = openVideoEncoder(*track, state.format, state.threads, state.options.threadCount > 0,
                                    state.options.losslessVideo);
            break;
        case TrackKind::PassthroughVideo:
            made = addPassthroughVideo(*track, state.format);
            break;
        case TrackKind::Audio:
            made = openAudioEncoder(*track, state.format);
            break;
        case TrackKind::Text:
            made = addTextStream(*track, state.format);
            break;
        }
        if (!made) return failWith(made.error());
        setTrackMetadata(track->stream, track->languageCode, track->title);
        // Marked tracks are the enabled ones; left unmarked, the container would enable only the
        // first track of each kind and silence the other recorded sounds.
        if (track->kind != TrackKind::Text && (track->kind != TrackKind::Audio || track->audio.enabled))
            track->stream->disposition |= AV_DISPOSITION_DEFAULT;
    }

    // Chapters have to exist before the header; their ends are set when the movie's length is known.
    std::stable_sort(state.chapters.begin(), state.chapters.end(),
                     [](const auto& a, const auto& b) { return a.start600 < b.start600; });
    for (std::size_t i = 0; i < state.chapters.size(); ++i) {
        auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (!chapter) return failWith("Not enough memory to write the movie.");
        chapter->id = static_cast<std::int64_t>(i) + 1;
        chapter->time_base = chapterTimeBase;
        chapter->start = state.chapters[i].start600;
        // An open-ended chapter runs to the next start: starts of 0 and 3000 make the first end at
        // 3000. If two share start 3000, the first ends at 3001, because a chapter may not be
        // empty.
        if (state.chapters[i].end600 > chapter->start)
            chapter->end = state.chapters[i].end600;
        else if (i + 1 < state.chapters.size())
            chapter->end = std::max(state.chapters[i + 1].start600, chapter->start + 1);
        else
            chapter->end = chapter->start + 1;
        av_dict_set(&chapter->metadata, "title", state.chapters[i].title.c_str(), 0);
        // Once added, the chapter belongs to the format context and is freed with it. If adding
        // fails, it is still ours, title included, and is released by hand.
        if (av_dynarray_add_nofree(&state.format->chapters,
                                   reinterpret_cast<int*>(&state.format->nb_chapters), chapter) < 0) {
            av_dict_free(&chapter->metadata);
            av_free(chapter);
            return failWith("Not enough memory to write the movie.");
        }
    }

    // Comes from the library's allocator because the I/O context may later reallocate it. Until
    // that context exists the buffer is ours to free; afterwards closeContainer() does it.
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(detail::ioBufferBytes));
    if (buffer)
        state.io =
            avio_alloc_context(buffer, detail::ioBufferBytes, 1, state.sink.get(), nullptr,
                               &detail::MovieFileSink::writeCallback, &detail::MovieFileSink::seekCallback);
    if (!state.io) {
        av_free(buffer);
        return failWith("Not enough memory to write the movie.");
    }
    // The muxer goes back to fill in sizes it does not know while data is streaming, so it has to
    // be told that seeking works.
    state.io->seekable = AVIO_SEEKABLE_NORMAL;
    state.format->pb = state.io;
    // Streams, metadata, dispositions and chapters have to be complete by now. The muxer may also
    // change the streams' time bases here, so packets are rescaled to whatever they are
    // afterwards.
    if (const int written = avformat_write_header(state.format, nullptr); written < 0)
        return failWith("The movie's header could not be written (" + detail::ffmpegErrorText(written) +
                        ").");
    if (state.io->error < 0) return failWith("The movie's header could not be written.");
    // Set last, so usable() turns appends away until the header has been written.
    state.started = true;
    return {};
}

// Takes no lock itself; the overload it calls does.
Status MovieWriter::appendVideoFrame(std::size_t track, const BitmapImage& image, MediaTime time) {
    if (image.isEmpty()) return fail("The picture is empty.");
    return appendVideoFrame(track, image.data(), image.bytesPerRow(), time);
}

// Checks, converts into the track's reusable frame, then encodes. Up to the conversion a refusal
// leaves the track untouched and the caller may go on with another picture; from there on a
// failure ends the movie.
Status MovieWriter::appendVideoFrame(std::size_t trackIndex, const std::uint8_t* pixels,
                                     std::size_t bytesPerRow, MediaTime time, const ChangedTiles* changed) {
    MutexLock lock(mutex_);
    if (Status ok = usable(trackIndex); !ok) return ok;
    WriterTrack& track = *state_->tracks[trackIndex];
    if (track.kind != TrackKind::EncodedVideo) return fail("That track takes no pictures.");
    const int width = track.video.widthPixels;
    const int height = track.video.heightPixels;
    // A row needs 4 bytes per pixel, so 7680 for a width of 1920, and may be longer. The upper
    // limit keeps the whole picture within 2^30 bytes, which fits an int.
    if (!pixels || bytesPerRow < static_cast<std::size_t>(width) * 4 || bytesPerRow > (1u << 30) / height)
        return fail("The picture does not have the track's size.");
    const std::int64_t pts =
        detail::ticksFromMediaTime(time, track.sourceTimeBase, MediaTime::Rounding::Nearest);
    if (pts == AV_NOPTS_VALUE || pts < 0) return fail("The picture's time is not usable.");
    // Compared after rounding to frame ticks. At 30 frames per second, 0.034 s and 0.040 s both
    // round to tick 1, so the second picture is refused although its time is later.
    if (track.lastPts != AV_NOPTS_VALUE && pts <= track.lastPts)
        return fail("Pictures have to come in increasing time order, one per frame interval.");

    // A grid larger than the picture comes from pictures rendered larger than the movie, whose
    // top-left part it takes: its marks are clipped.
    if (changed && (!track.frameHoldsLastPicture || changed->width() < width || changed->height() < height))
        return fail("A picture given in part needs the whole picture before it.");

    // An encoder that looks ahead can still refer to these buffers, and writing into them would
    // alter pictures already sent. The copy keeps the old content, which a partial update relies
    // on for the tiles it does not touch.
    AVFrame* frame = track.frame.get();
    // Should the encoder still hold the last picture, this copies it into new buffers.
    if (av_frame_make_writable(frame) < 0) {
        track.frameHoldsLastPicture = false;
        return failWith("Not enough memory to write the movie.");
    }
    // No scaler means 4:2:0 for H.264, so there are three planes to fill.
    if (!track.scaler) {
        detail::PlanarYuvTarget target;
        for (int plane = 0; plane < 3; ++plane) {
            target.planes[plane] = frame->data[plane];
            target.bytesPerRow[plane] = frame->linesize[plane];
        }
        if (changed) {
            for (const TileRect& part : changed->rects()) {
                // Clips the tile to the picture. At a width of 1920, a tile at x 1900 that is 64
                // wide keeps 20 columns; one at x 1984 gives a negative count and is skipped.
                // `endRow` is exclusive.
                const int columns = std::min(part.x + part.width, width) - part.x;
                const int endRow = std::min(part.y + part.height, height);
                if (columns > 0 && endRow > part.y)
                    detail::convertBgraToYuv420Region(pixels, bytesPerRow, height, target, part.x, columns,
                                                      part.y, endRow);
            }
        } else {
            detail::convertBgraToYuv420(pixels, bytesPerRow, width, height, target);
        }
        // Set on this path alone, so tracks that use the scaler refuse partial pictures and need
        // whole ones.
        track.frameHoldsLastPicture = true;
    } else if (Status scaled = scaleVideoFrame(track, pixels, bytesPerRow); !scaled) {
        return failWith(scaled.error());
    }
    frame->pts = pts;
    track.lastPts = pts;
    if (Status encoded = encode(*state_, track, frame); !encoded) return failWith(encoded.error());
    return {};
}

// Copies an encoded H.264 packet into the movie. The bytes are copied before the call returns, so
// the caller may reuse its buffer at once.
Status MovieWriter::appendVideoPacket(std::size_t trackIndex, const std::uint8_t* bytes, std::size_t size,
                                      MediaTime presentationTime, MediaTime decodeTime, bool keyFrame) {
    MutexLock lock(mutex_);
    if (Status ok = usable(trackIndex); !ok) return ok;
    WriterTrack& track = *state_->tracks[trackIndex];
    if (track.kind != TrackKind::PassthroughVideo) return fail("That track takes no packets.");
    if (!bytes || size == 0 || size > (1u << 30)) return fail("The packet is empty or too large.");
    const std::int64_t pts =
        detail::ticksFromMediaTime(presentationTime, track.sourceTimeBase, MediaTime::Rounding::Nearest);
    // Without a decode time the packet is taken to be decoded in the order it is shown.
    const std::int64_t dts =
        decodeTime.isValid()
            ? detail::ticksFromMediaTime(decodeTime, track.sourceTimeBase, MediaTime::Rounding::Nearest)
            : pts;
    // A picture cannot be shown before it is decoded. Negative values are not refused here, unlike
    // for pictures and texts, so a stream with reordered pictures may start decoding below 0.
    if (pts == AV_NOPTS_VALUE || dts == AV_NOPTS_VALUE || dts > pts)
        return fail("The packet's times are not usable.");
    // Decode times are compared because presentation times may jump back: packets shown at 0, 9000
    // and 3000 are fine as long as their decode times rise.
    if (track.lastPts != AV_NOPTS_VALUE && dts <= track.lastPts)
        return fail("Packets have to come in increasing decode order.");
    AVPacket* packet = state_->packet.get();
    if (av_new_packet(packet, static_cast<int>(size)) < 0)
        return failWith("Not enough memory to write the movie.");
    std::memcpy(packet->data, bytes, size);
    packet->pts = pts;
    packet->dts = dts;
    // Marks a point where playback can start; a player seeking in the movie depends on it.
    if (keyFrame) packet->flags |= AV_PKT_FLAG_KEY;
    track.lastPts = dts;
    if (Status written = writePacket(*state_, track, packet); !written) return failWith(written.error());
    return {};
}

// Sound carries no time: each call continues where the last one ended. A silent stretch therefore
// has to be appended as silence.
Status MovieWriter::appendAudio(std::size_t trackIndex, const void* const* buffers, std::size_t frameCount) {
    MutexLock lock(mutex_);
    if (Status ok = usable(trackIndex); !ok) return ok;
    WriterTrack& track = *state_->tracks[trackIndex];
    if (track.kind != TrackKind::Audio) return fail("That track takes no sound.");
    if (frameCount == 0) return {};
    // The limit of 2^24 samples per channel lets the count be held in an int.
    if (!buffers || frameCount > (1u << 24)) return fail("The sound buffer is not usable.");
    const int channels = track.audio.channelCount;
    const int count = static_cast<int>(frameCount);
    // Convert into the fifo's format, then encode whole frames.
    const int bytesPerSample = av_get_bytes_per_sample(track.encoder->sample_fmt);
    const bool planar = av_sample_fmt_is_planar(track.encoder->sample_fmt);
    // For 1024 stereo samples, AAC needs two planes of 1024 * 4 = 4096 bytes, and 16-bit PCM one
    // plane of 1024 * 2 * 2 = 4096 bytes.
    const std::size_t planeBytes = static_cast<std::size_t>(count) * bytesPerSample * (planar ? 1 : channels);
    const int planes = planar ? channels : 1;
    track.scratch.resize(planeBytes * planes);
    std::vector<std::uint8_t*> targets(planes);
    for (int i = 0; i < planes; ++i)
        targets[i] = track.scratch.data() + planeBytes * i;
    // `buffers` holds one pointer per channel for planar input and a single one for interleaved
    // input. The casts fit the library's signature; the input is just read.
    const int converted =
        swr_convert(track.converter.get(), targets.data(), count,
                    reinterpret_cast<const std::uint8_t**>(const_cast<const void**>(buffers)), count);
    if (converted < 0) return failWith("The sound could not be converted for the encoder.");
    if (av_audio_fifo_write(track.fifo.get(), reinterpret_cast<void**>(targets.data()), converted) !=
        converted)
        return failWith("Not enough memory to write the movie.");
    // Encodes whole frames and leaves the rest for later. With frames of 1024, an append of 2500
    // samples encodes two and keeps 452 for the next append or for finish().
    while (av_audio_fifo_size(track.fifo.get()) >= track.frameSamples)
        if (Status encoded = encodeAudioFromFifo(*state_, track, track.frameSamples); !encoded)
            return failWith(encoded.error());
    return {};
}

// Text needs no encoder: the string becomes one sample that goes straight to the muxer. Starts
// round down and lengths to the nearest tick, so 1.5 s is 900 in either case.
Status MovieWriter::appendText(std::size_t trackIndex, const std::string& utf8Text, MediaTime start,
                               MediaTime duration) {
    MutexLock lock(mutex_);
    if (Status ok = usable(trackIndex); !ok) return ok;
    WriterTrack& track = *state_->tracks[trackIndex];
    if (track.kind != TrackKind::Text) return fail("That track takes no text.");
    const std::int64_t pts =
        detail::ticksFromMediaTime(start, track.sourceTimeBase, MediaTime::Rounding::Down);
    const std::int64_t length =
        detail::ticksFromMediaTime(duration, track.sourceTimeBase, MediaTime::Rounding::Nearest);
    if (pts == AV_NOPTS_VALUE || pts < 0 || length == AV_NOPTS_VALUE || length < 0)
        return fail("The text's times are not usable.");
    // Two texts that start within the same 600th of a second count as equal, and the second is
    // refused.
    if (track.lastPts != AV_NOPTS_VALUE && pts <= track.lastPts)
        return fail("Texts have to come in increasing start order.");
    const std::vector<std::uint8_t> sample = tx3gSample(utf8Text);
    AVPacket* packet = state_->packet.get();
    if (av_new_packet(packet, static_cast<int>(sample.size())) < 0)
        return failWith("Not enough memory to write the movie.");
    std::memcpy(packet->data, sample.data(), sample.size());
    packet->pts = pts;
    packet->dts = pts;
    // A length that rounds to 0 becomes one tick, so the sample keeps a duration of its own.
    packet->duration = std::max<std::int64_t>(length, 1);
    // Each text stands alone, so playback may start at any of them.
    packet->flags |= AV_PKT_FLAG_KEY;
    track.lastPts = pts;
    if (Status written = writePacket(*state_, track, packet); !written) return failWith(written.error());
    return {};
}

// The order matters: encoders are drained while the muxer still takes packets, then come trailer,
// flush, closing and commit. A failure on the way is final and discards the output.
Status MovieWriter::finish() {
    MutexLock lock(mutex_);
    detail::MovieWriterState& state = *state_;
    if (!state.failure.empty()) return fail(state.failure);
    if (state.finished) return fail("The movie is already finished.");
    if (!state.started) return failWith("The movie was never started.");

    // Encoders hold back frames, so they are drained here. Passthrough and text tracks have no
    // encoder and need nothing.
    for (auto& track : state.tracks) {
        if (track->kind == TrackKind::Audio) {
            // What is left, then the encoder's own delay.
            for (int left = av_audio_fifo_size(track->fifo.get()); left > 0;
                 left = av_audio_fifo_size(track->fifo.get()))
                if (Status encoded = encodeAudioFromFifo(state, *track, std::min(left, track->frameSamples));
                    !encoded)
                    return failWith(encoded.error());
            if (Status drained = encode(state, *track, nullptr); !drained) return failWith(drained.error());
        } else if (track->kind == TrackKind::EncodedVideo) {
            if (Status drained = encode(state, *track, nullptr); !drained) return failWith(drained.error());
        }
    }

    // Writes out the packets still queued for interleaving, then the closing data, such as the
    // index of a .mov or .mp4 file.
    if (const int written = av_write_trailer(state.format); written < 0)
        return failWith("The movie could not be completed (" + detail::ffmpegErrorText(written) + ").");
    // The last bytes may still be in the I/O buffer. Flushing before the check brings a late write
    // error to light before the file is committed.
    avio_flush(state.io);
    if (state.io->error < 0) return failWith("The movie could not be completed.");
    // Has to come after the flush, since closing drops buffered bytes, and before the commit, so
    // that nothing can write to the sink any more.
    state.closeContainer();
    if (Status committed = state.sink->commit(targetPath_); !committed) return failWith(committed.error());
    // Set after the commit has succeeded. From then on cancel(), and so the destructor, leaves the
    // result alone.
    state.finished = true;
    return {};
}

// Waits for the mutex, so a call already running completes first. An earlier failure keeps its
// sentence; otherwise later calls report the cancellation.
void MovieWriter::cancel() {
    MutexLock lock(mutex_);
    if (!state_ || state_->finished) return;
    if (state_->failure.empty()) state_->failure = "The movie was cancelled.";
    discard();
}

} // namespace vtl
