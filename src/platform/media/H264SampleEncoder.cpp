/*
 * Sets up libx264 so that each picture sent in comes straight back as one packet. create() refuses
 * unusable sizes and rates, opens the encoder, and only then turns the parameter sets it produced
 * into the configuration record. encode() converts the pixels into a single reused planar frame,
 * sends it, takes the packet and rewrites its NAL units with length prefixes. Encoder, frame,
 * packet and timestamp counter live in State and carry over between calls, so pictures must be
 * given in the order they are shown.
 */
#include "platform/media/H264SampleEncoder.h"

#include "platform/media/detail/AvcNalUnits.h"
#include "platform/media/detail/Ffmpeg.h"
#include "platform/media/detail/PlanarYuvConverter.h"

namespace vtl {

struct H264SampleEncoder::State {
    detail::CodecContextPtr encoder;
    detail::FramePtr picture{av_frame_alloc()};
    detail::PacketPtr packet{av_packet_alloc()};
    // Counts pictures in units of the encoder's time base: at 30 frames per second, picture 30
    // stands at one second.
    std::int64_t nextPts = 0;
};

H264SampleEncoder::H264SampleEncoder(std::unique_ptr<State> state)
    : state_(std::move(state)) {}

H264SampleEncoder::~H264SampleEncoder() = default;

int H264SampleEncoder::widthPixels() const {
    return state_->encoder->width;
}

int H264SampleEncoder::heightPixels() const {
    return state_->encoder->height;
}

Result<std::unique_ptr<H264SampleEncoder>>
H264SampleEncoder::create(int widthPixels, int heightPixels, int framesPerSecond, int keyFrameInterval) {
    if (Status prepared = detail::prepareFfmpeg(); !prepared) return prepared.asFailure();
    // In 4:2:0 the colour planes have half the width and height, so odd sides have no whole plane
    // size: 1920 × 1080 gives 960 × 540, while a width of 1919 is refused.
    if (widthPixels < 2 || heightPixels < 2 || widthPixels % 2 != 0 || heightPixels % 2 != 0 ||
        widthPixels > detail::maximumPictureSide || heightPixels > detail::maximumPictureSide)
        return fail("H.264 samples need an even picture size.");
    if (framesPerSecond <= 0 || framesPerSecond > 240 || keyFrameInterval <= 0)
        return fail("The H.264 samples' rate is not usable.");
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) return fail("The H.264 encoder is not available.");
    auto state = std::make_unique<State>();
    state->encoder.reset(avcodec_alloc_context3(codec));
    AVCodecContext* context = state->encoder.get();
    if (!context || !state->picture || !state->packet) return fail("Not enough memory to encode H.264.");
    context->width = widthPixels;
    context->height = heightPixels;
    context->time_base = AVRational{1, framesPerSecond};
    context->framerate = AVRational{framesPerSecond, 1};
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->gop_size = keyFrameInterval;
    // A B-frame would need a later picture before it could be coded; encode() expects the packet
    // at once.
    context->max_b_frames = 0;
    // The shared converter's matrix, tagged so decoders take it.
    context->colorspace = AVCOL_SPC_BT709;
    context->color_primaries = AVCOL_PRI_BT709;
    context->color_trc = AVCOL_TRC_BT709;
    context->color_range = AVCOL_RANGE_MPEG;
    // A live source: one thread, every picture out at once, parameter sets apart.
    context->thread_count = 1;
    // Puts the parameter sets into extradata when the encoder opens, instead of into the key
    // frames; the configuration record is built from there.
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(context->priv_data, "preset", "ultrafast", 0);
    // Switches off lookahead and delayed output. With either of them the first receive would
    // answer EAGAIN, which encode() reports as a failure.
    av_opt_set(context->priv_data, "tune", "zerolatency", 0);
    av_opt_set_double(context->priv_data, "crf", 23, 0);
    if (const int opened = avcodec_open2(context, codec, nullptr); opened < 0)
        return fail("The H.264 encoder could not start (" + detail::ffmpegErrorText(opened) + ").");
    // Must follow avcodec_open2, which is what fills extradata.
    Result<std::vector<std::uint8_t>> configuration = detail::avcConfigurationFromAnnexB(
        std::span<const std::uint8_t>(context->extradata, static_cast<std::size_t>(context->extradata_size)));
    if (!configuration) return configuration.asFailure();

    AVFrame* picture = state->picture.get();
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = widthPixels;
    picture->height = heightPixels;
    // Uses the format and size set just above. Rows may be padded for alignment, so encode()
    // passes on linesize instead of working it out from the width.
    if (av_frame_get_buffer(picture, 0) < 0) return fail("Not enough memory to encode H.264.");

    std::unique_ptr<H264SampleEncoder> encoder(new H264SampleEncoder(std::move(state)));
    encoder->configuration_ = std::move(configuration).value();
    return encoder;
}

Result<H264EncodedSample> H264SampleEncoder::encode(const std::uint8_t* pixels, std::size_t bytesPerRow) {
    AVCodecContext* context = state_->encoder.get();
    // A row needs four bytes per pixel, 7680 for a width of 1920. The upper bound keeps the whole
    // picture within 1 GiB, and dividing by the height instead of multiplying keeps the check
    // itself from overflowing: at height 1080 a row may take up to 994205 bytes.
    if (!pixels || bytesPerRow < static_cast<std::size_t>(context->width) * 4 ||
        bytesPerRow > (std::size_t(1) << 30) / std::size_t(context->height))
        return fail("The picture does not fit the H.264 encoder.");
    AVFrame* picture = state_->picture.get();
    // The encoder may still hold a reference to the last picture's buffers; this gives the frame
    // new ones in that case. The plane pointers can change here, so they are read afterwards.
    if (av_frame_make_writable(picture) < 0) return fail("Not enough memory to encode H.264.");
    detail::PlanarYuvTarget target;
    for (int plane = 0; plane < 3; ++plane) {
        target.planes[plane] = picture->data[plane];
        target.bytesPerRow[plane] = picture->linesize[plane];
    }
    detail::convertBgraToYuv420(pixels, bytesPerRow, context->width, context->height, target);
    // The counter moves on even when the send fails, so a timestamp is not used twice.
    picture->pts = state_->nextPts++;
    if (const int sent = avcodec_send_frame(context, picture); sent < 0)
        return fail("The H.264 encoder refused a picture (" + detail::ffmpegErrorText(sent) + ").");
    AVPacket* packet = state_->packet.get();
    const int received = avcodec_receive_packet(context, packet);
    if (received < 0)
        return fail("The H.264 encoder gave no sample for a picture (" + detail::ffmpegErrorText(received) +
                    ").");
    H264EncodedSample sample;
    sample.data = detail::lengthPrefixedFromAnnexB(
        std::span<const std::uint8_t>(packet->data, static_cast<std::size_t>(packet->size)));
    sample.sync = (packet->flags & AV_PKT_FLAG_KEY) != 0;
    // The sample has its own copy of the bytes, so the packet can drop its buffer and serve the
    // next picture.
    av_packet_unref(packet);
    return sample;
}

} // namespace vtl
