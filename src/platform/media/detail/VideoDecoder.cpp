/*
 * Decodes one video track of an asset, picture by picture, through its own FFmpeg input and codec
 * context. open checks the track and sets up both; decodeNext then alternates between asking the
 * decoder for a picture and feeding it packets until one comes out or everything is drained.
 * Picture times are ticks of the stream's time base counted from the asset's origin, while packet
 * stamps and seek targets given to FFmpeg are absolute. A successful seek flushes the decoder and
 * clears the progress state, which also makes decoding possible again after the end. makeFrame
 * turns a decoded picture into an image with media times.
 */
#include "platform/media/detail/VideoDecoder.h"

#include "platform/foundation/Log.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <thread>

namespace vtl::detail {

namespace {

// Decoder errors in a row after which the track counts as undecodable.
constexpr int maximumErrorsInARow = 500;

// An explicit request is capped at 64. Otherwise the core count is used, up to 16;
// hardware_concurrency may answer 0 when it does not know, which becomes 1.
int resolvedThreadCount(int requested) {
    if (requested > 0) return std::min(requested, 64);
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores, 1u, 16u));
}

} // namespace

VideoDecoder::VideoDecoder(int threadCount, const VideoDecodeOptions& options)
    : converter_(threadCount, options.outputWidthPixels, options.outputHeightPixels)
    , damagedPictures_(options.damagedPictures) {}

// Gives the later of the last picture's time and the last packet's stamp, in seconds, for error
// messages. AV_NOPTS_VALUE is the smallest 64-bit value, so the maximum passes over an unset
// picture time; with neither known the text is "0.000".
std::string VideoDecoder::reachedTimeText() const {
    std::int64_t ticks = lastPictureTime_;
    if (lastFedTimestamp_ != AV_NOPTS_VALUE) {
        const __int128 fed = static_cast<__int128>(lastFedTimestamp_) - origin_;
        if (fed > std::numeric_limits<std::int64_t>::min() / 4 &&
            fed < std::numeric_limits<std::int64_t>::max() / 4)
            ticks = std::max(ticks, static_cast<std::int64_t>(fed));
    }
    if (ticks == AV_NOPTS_VALUE) ticks = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", mediaTime(ticks).seconds());
    return text;
}

Result<std::unique_ptr<VideoDecoder>> VideoDecoder::open(const std::shared_ptr<const MediaAsset>& asset,
                                                         std::size_t trackIndex,
                                                         const VideoDecodeOptions& options) {
    if (!asset) return fail("No file was given.");
    const MediaTrack* track = asset->track(trackIndex);
    if (!track || track->type != MediaType::Video) return fail("The file has no video track at that index.");
    if (!track->hasDecoder)
        return fail("There is no decoder for the video track's codec (" + track->codecName + ").");
    if (options.outputWidthPixels < 0 || options.outputHeightPixels < 0 ||
        options.outputWidthPixels > maximumPictureSide || options.outputHeightPixels > maximumPictureSide)
        return fail("The requested picture size is not supported.");
    if (static_cast<std::int64_t>(track->widthPixels) * track->heightPixels > options.maximumPixelCount)
        return fail("The movie's pictures are too large to decode.");

    const int threads = resolvedThreadCount(options.threadCount);
    std::unique_ptr<VideoDecoder> decoder(new VideoDecoder(threads, options));
    if (!decoder->packet_) return fail("Not enough memory to decode the movie.");
    decoder->track_ = *track;

    // A separate input gives this decoder its own read position, independent of others on the same
    // asset. The file is opened anew, so the track index is checked again below before it is used.
    auto input = MediaInput::open(asset->source(), MediaInput::StreamInfo::Skip);
    if (!input) return input.asFailure();
    decoder->input_ = std::move(*input);
    AVFormatContext* format = decoder->input_->format();
    if (trackIndex >= format->nb_streams) return fail("The file changed since it was opened.");
    AVStream* stream = format->streams[trackIndex];
    if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
        return fail("The file changed since it was opened.");
    // The demuxer may drop packets of the other streams early instead of handing them out to be
    // thrown away.
    for (unsigned i = 0; i < format->nb_streams; ++i)
        format->streams[i]->discard = i == trackIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    // Points into the format context that input_ owns, so it is valid only as long as that input
    // is.
    decoder->stream_ = stream;
    decoder->streamIndex_ = static_cast<int>(trackIndex);
    decoder->timeBase_ = stream->time_base;
    if (!isUsableTimeBase(decoder->timeBase_)) return fail("The video track has no usable time base.");
    decoder->origin_ = originTicks(asset->originMicroseconds(), decoder->timeBase_);
    if (decoder->origin_ == AV_NOPTS_VALUE) return fail("The video track has no usable time base.");
    // Used where a picture brings no duration or time of its own. At 25 frames a second and a time
    // base of 1/12800 it is 512 ticks; without a known rate 30 frames a second is assumed. At
    // least 1, so that guessed times still advance in a coarse time base.
    if (track->frameRateNumerator > 0 && track->frameRateDenominator > 0) {
        decoder->nominalFrameTicks_ = std::max<std::int64_t>(
            1, av_rescale_q(1, AVRational{track->frameRateDenominator, track->frameRateNumerator},
                            decoder->timeBase_));
    } else {
        decoder->nominalFrameTicks_ =
            std::max<std::int64_t>(1, av_rescale_q(1, AVRational{1, 30}, decoder->timeBase_));
    }

    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return fail("There is no decoder for the video track's codec (" + track->codecName + ").");
    decoder->decoder_.reset(avcodec_alloc_context3(codec));
    AVCodecContext* context = decoder->decoder_.get();
    if (!context) return fail("Not enough memory to decode the movie.");
    if (avcodec_parameters_to_context(context, stream->codecpar) < 0)
        return fail("The video track's codec settings cannot be used.");
    // The context's settings from here on must be made before avcodec_open2, which starts the
    // threads and reads them.
    context->pkt_timebase = decoder->timeBase_;
    context->thread_count = threads;
    // Frame threading makes the decoder hold back several pictures, which is why decodeNext has to
    // drain it at the end of the input.
    context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    // The check further up saw only the size recorded for the track. The coded pictures carry
    // their own, and this limit makes the decoder refuse those that are too large.
    context->max_pixels =
        std::clamp<std::int64_t>(options.maximumPixelCount, 1, std::numeric_limits<int>::max());
    if (const int opened = avcodec_open2(context, codec, nullptr); opened < 0)
        return fail("The video track's decoder cannot start (" + ffmpegErrorText(opened) + ").");
    return decoder;
}

// Rounds down, so a time between two ticks belongs to the earlier one; empty when the time cannot
// be expressed in this time base.
std::optional<std::int64_t> VideoDecoder::ticks(MediaTime time) const {
    const std::int64_t value = ticksFromMediaTime(time, timeBase_, MediaTime::Rounding::Down);
    if (value == AV_NOPTS_VALUE) return std::nullopt;
    return value;
}

// Answers true with `into` filled, false once no picture is left, or a failure. After the end it
// keeps answering false until a seek resets the state.
Result<bool> VideoDecoder::decodeNext(DecodedPicture& into) {
    if (decoderDrained_) return false;
    AVCodecContext* context = decoder_.get();
    FramePtr frame(av_frame_alloc());
    if (!frame) return fail("Not enough memory to decode the movie.");
    int errorsInARow = 0;
    for (;;) {
        // Asked for a picture before any packet is read: one packet may release several, and the
        // decoder accepts new input once it has answered EAGAIN.
        const int received = avcodec_receive_frame(context, frame.get());
        if (received == 0) {
            std::int64_t pts = frame->best_effort_timestamp;
            std::int64_t time = AV_NOPTS_VALUE;
            if (pts != AV_NOPTS_VALUE) {
                // Subtracted in 128 bits, as extreme stamps in a file could overflow 64. Keeping
                // only a quarter of the range leaves room for later additions, such as that of a
                // frame's length.
                const __int128 relative = static_cast<__int128>(pts) - origin_;
                if (relative > std::numeric_limits<std::int64_t>::min() / 4 &&
                    relative < std::numeric_limits<std::int64_t>::max() / 4)
                    time = static_cast<std::int64_t>(relative);
            }
            // A picture without a usable stamp follows the previous one by a nominal frame: after
            // 1024 with 512 ticks a frame it gets 1536. The first one gets 0.
            if (time == AV_NOPTS_VALUE)
                time = lastPictureTime_ == AV_NOPTS_VALUE ? 0 : lastPictureTime_ + nominalFrameTicks_;
            lastPictureTime_ = time;
            into.time = time;
            into.duration = frame->pkt_duration > 0 ? frame->pkt_duration : nominalFrameTicks_;
            // The frame moves to the caller, so each call allocates a new one.
            into.frame = std::move(frame);
            return true;
        }
        if (received == AVERROR_EOF) {
            decoderDrained_ = true;
            return false;
        }
        if (received != AVERROR(EAGAIN)) {
            if (damagedPictures_ == DamagedPictures::Fail)
                return fail("The pictures cannot be decoded beyond " + reachedTimeText() + " s (" +
                            ffmpegErrorText(received) + ").");
            // Counts decoder and packet errors together within one call; a decoded picture ends
            // the call and with it the count. The 501st error gives up.
            if (++errorsInARow > maximumErrorsInARow) return fail("The movie's pictures cannot be decoded.");
            logOnce("media.video.decode", "A movie picture could not be decoded; it is skipped.");
            continue;
        }
        // The decoder wants more input but the file has none, so nothing can follow. Without this
        // stop the loop would go on reading past the end.
        if (inputEnded_) {
            decoderDrained_ = true;
            return false;
        }
        const int read = av_read_frame(input_->format(), packet_.get());
        if (read < 0) {
            if (read != AVERROR_EOF && damagedPictures_ == DamagedPictures::Fail)
                return fail("The file cannot be read beyond " + reachedTimeText() + " s (" +
                            ffmpegErrorText(read) + ").");
            if (read != AVERROR_EOF)
                logOnce("media.video.read", "A movie file ended early or could not be read.");
            // When damage is tolerated a read error ends the input just as the real end does, so
            // the pictures decoded up to there are still delivered.
            inputEnded_ = true;
            // The end of the input lets the decoder hand out the pictures it still holds.
            avcodec_send_packet(context, nullptr);
            continue;
        }
        if (packet_->stream_index == streamIndex_) {
            // Decode stamps rise in file order, whereas presentation stamps jump back and forth
            // when pictures are reordered. That makes the decode stamp the better mark of how far
            // the file has been fed.
            const std::int64_t stamp = packet_->dts != AV_NOPTS_VALUE ? packet_->dts : packet_->pts;
            if (stamp != AV_NOPTS_VALUE) lastFedTimestamp_ = stamp;
            const int sent = avcodec_send_packet(context, packet_.get());
            if (sent < 0 && sent != AVERROR(EAGAIN)) {
                if (damagedPictures_ == DamagedPictures::Fail) {
                    av_packet_unref(packet_.get());
                    return fail("The pictures cannot be decoded beyond " + reachedTimeText() + " s (" +
                                ffmpegErrorText(sent) + ").");
                }
                if (++errorsInARow > maximumErrorsInARow) {
                    av_packet_unref(packet_.get());
                    return fail("The movie's pictures cannot be decoded.");
                }
                logOnce("media.video.packet", "A damaged movie packet is skipped.");
            }
        }
        // Reached for packets of every stream: the decoder keeps its own reference to what it was
        // sent, and the packet must be empty before the next read fills it.
        av_packet_unref(packet_.get());
    }
}

Status VideoDecoder::resetAfterSeek() {
    // Drops pictures and references from the old position and ends the draining state, in which
    // the decoder would accept no further packets.
    avcodec_flush_buffers(decoder_.get());
    inputEnded_ = false;
    decoderDrained_ = false;
    lastFedTimestamp_ = AV_NOPTS_VALUE;
    lastPictureTime_ = AV_NOPTS_VALUE;
    return {};
}

// Aims for a key picture at or before the target, so the caller has to decode on from there to
// reach the exact time. When neither seek call works, or the target is out of range, it starts
// from the beginning, from which later pictures can still be reached.
Status VideoDecoder::seekTo(std::int64_t ticks) {
    const __int128 absolute = static_cast<__int128>(ticks) + origin_;
    if (absolute < std::numeric_limits<std::int64_t>::min() / 4 ||
        absolute > std::numeric_limits<std::int64_t>::max() / 4)
        return seekToStart();
    const auto target = static_cast<std::int64_t>(absolute);
    AVFormatContext* format = input_->format();
    int sought = av_seek_frame(format, streamIndex_, target, AVSEEK_FLAG_BACKWARD);
    if (sought < 0) sought = avformat_seek_file(format, streamIndex_, INT64_MIN, target, target, 0);
    if (sought < 0) return seekToStart();
    return resetAfterSeek();
}

Status VideoDecoder::seekToStart() {
    AVFormatContext* format = input_->format();
    std::int64_t first = stream_->start_time != AV_NOPTS_VALUE ? stream_->start_time : origin_;
    if (avformat_index_get_entries_count(stream_) > 0) {
        if (const AVIndexEntry* entry = avformat_index_get_entry(stream_, 0))
            first = std::min(first, entry->timestamp);
    }
    // The attempts grow more lenient: first a key picture, then any picture, then a range with no
    // lower limit. Only when all of them fail is the seek reported as failed.
    int sought = av_seek_frame(format, streamIndex_, first, AVSEEK_FLAG_BACKWARD);
    if (sought < 0)
        sought = av_seek_frame(format, streamIndex_, first, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
    if (sought < 0) sought = avformat_seek_file(format, streamIndex_, INT64_MIN, first, first, 0);
    if (sought < 0) return fail("The movie cannot be positioned (" + ffmpegErrorText(sought) + ").");
    return resetAfterSeek();
}

// Tells whether seeking forward would save decoding compared with simply reading on. Nothing fed
// yet, or a target out of range, answers true, which leaves the matter to seekTo.
bool VideoDecoder::seekSkipsWork(std::int64_t ticks) const {
    const __int128 absolute = static_cast<__int128>(ticks) + origin_;
    if (absolute < std::numeric_limits<std::int64_t>::min() / 4 ||
        absolute > std::numeric_limits<std::int64_t>::max() / 4)
        return true;
    if (lastFedTimestamp_ == AV_NOPTS_VALUE) return true;
    if (avformat_index_get_entries_count(stream_) > 0) {
        const AVIndexEntry* entry = avformat_index_get_entry_from_timestamp(
            stream_, static_cast<std::int64_t>(absolute), AVSEEK_FLAG_BACKWARD);
        // The entry is the key picture a seek would land on. With key pictures at 4096 and 8192
        // and 5000 fed last, a target of 7000 would go back to 4096 and decode packets again, so
        // the answer is false; a target of 9000 lands on 8192 and skips ahead.
        return entry && entry->timestamp > lastFedTimestamp_;
    }
    // Without an index, far targets seek and near ones decode through.
    const std::int64_t oneSecond = av_rescale_q(1, AVRational{1, 1}, timeBase_);
    return static_cast<std::int64_t>(absolute) - lastFedTimestamp_ > oneSecond;
}

// The duration comes from the caller and not from the picture's own field; a negative one becomes
// 0.
Result<VideoFrame> VideoDecoder::makeFrame(const DecodedPicture& picture, std::int64_t durationTicks) {
    auto image = convert(picture);
    if (!image) return image.asFailure();
    VideoFrame frame;
    frame.image = std::move(*image);
    frame.time = mediaTime(picture.time);
    frame.duration = mediaTime(std::max<std::int64_t>(durationTicks, 0));
    return frame;
}

} // namespace vtl::detail
