/*
 * Decodes length-prefixed H.264 samples one at a time with FFmpeg and hands back each one's newest
 * picture. The configuration record is checked first, giving the size of the length prefixes, and
 * then goes to the FFmpeg decoder as its extradata. Each sample is walked for sound lengths before
 * FFmpeg sees it, and the same walk tells whether it can start a run. The `synced` flag ties the
 * calls together: damage clears it, and samples then yield empty pictures until a refresh arrives,
 * so samples must come in stream order.
 */
#include "platform/media/H264SampleDecoder.h"

#include "platform/media/detail/Ffmpeg.h"
#include "platform/media/detail/FrameConverter.h"

#include <cstring>

namespace vtl {

namespace {

constexpr std::uint8_t idrSlice = 5;

// Walks the sample's NAL units: every length has to land inside the sample. Answers whether one
// of them is an instantaneous decoder refresh (the sample decodes on its own).
Result<bool> checkSample(std::span<const std::uint8_t> sample, int lengthBytes) {
    if (sample.empty()) return fail("The H.264 sample is empty.");
    if (sample.size() > H264SampleDecoder::maximumSampleBytes) return fail("The H.264 sample is too large.");
    bool refresh = false;
    std::size_t at = 0;
    while (at < sample.size()) {
        // `at` never exceeds the size, so subtracting cannot wrap, whereas adding a large length
        // to `at` might.
        if (sample.size() - at < static_cast<std::size_t>(lengthBytes))
            return fail("The H.264 sample ends inside a length.");
        // Big-endian: the four bytes 00 00 01 02 give 258.
        std::size_t length = 0;
        for (int i = 0; i < lengthBytes; ++i)
            length = (length << 8) | sample[at + static_cast<std::size_t>(i)];
        at += static_cast<std::size_t>(lengthBytes);
        // In a 10-byte sample with a 4-byte prefix, a length of 6 ends exactly at the end and 7 is
        // refused. Refusing 0 also ensures that the header byte read next exists.
        if (length == 0 || length > sample.size() - at)
            return fail("A NAL unit of the H.264 sample runs past its end.");
        // The low five bits of a unit's first byte are its type: 0x65 gives 5, a refresh, and 0x41
        // gives 1, which is not.
        if ((sample[at] & 0x1f) == idrSlice) refresh = true;
        at += length;
    }
    return refresh;
}

// The decoder configuration record as far as this reader needs it: version, length size and at
// least one sequence parameter set within the record.
Result<int> checkConfiguration(std::span<const std::uint8_t> record) {
    if (record.size() < 7 || record.size() > H264SampleDecoder::maximumConfigurationBytes)
        return fail("The H.264 decoder configuration has an impossible size.");
    if (record[0] != 1) return fail("The H.264 decoder configuration has an unknown version.");
    // The low two bits hold the size less one: 0xff gives 4, while 0xfe gives 3, which is refused.
    const int lengthBytes = (record[4] & 3) + 1;
    if (lengthBytes == 3) return fail("The H.264 decoder configuration has an unusable length size.");
    const int sequenceSets = record[5] & 0x1f;
    if (sequenceSets == 0) return fail("The H.264 decoder configuration has no sequence parameter set.");
    std::size_t at = 6;
    // Each set is a two-byte big-endian length and that many bytes. What follows the last sequence
    // set is not looked at here.
    for (int i = 0; i < sequenceSets; ++i) {
        if (record.size() - at < 2) return fail("The H.264 decoder configuration is cut short.");
        const std::size_t length = (std::size_t(record[at]) << 8) | record[at + 1];
        at += 2;
        if (length == 0 || length > record.size() - at)
            return fail("The H.264 decoder configuration is cut short.");
        at += length;
    }
    return lengthBytes;
}

} // namespace

// What one decoder keeps between samples. The packet and frame are allocated along with it and may
// be null, which `create` checks before any use.
struct H264SampleDecoder::State {
    detail::CodecContextPtr decoder;
    detail::PacketPtr packet{av_packet_alloc()};
    detail::FramePtr frame{av_frame_alloc()};
    std::unique_ptr<detail::FrameConverter> converter;
    int lengthBytes = 4;
    // Off until a sample that decodes on its own arrives (at the start and after damage).
    bool synced = false;
};

H264SampleDecoder::H264SampleDecoder(std::unique_ptr<State> state, int width, int height)
    : state_(std::move(state))
    , width_(width)
    , height_(height) {}

// Defined here, where State is a complete type, because the unique_ptr has to be able to delete
// it.
H264SampleDecoder::~H264SampleDecoder() = default;

// Builds everything that can fail before the object exists, so a caller gets either a decoder that
// is open or a failure. The size and record are checked before anything is allocated for them.
Result<std::unique_ptr<H264SampleDecoder>>
H264SampleDecoder::create(std::span<const std::uint8_t> configuration, int widthPixels, int heightPixels) {
    if (Status prepared = detail::prepareFfmpeg(); !prepared) return prepared.asFailure();
    if (widthPixels <= 0 || heightPixels <= 0 || widthPixels > maximumSidePixels ||
        heightPixels > maximumSidePixels)
        return fail("The H.264 pictures' size is out of range.");
    Result<int> lengthBytes = checkConfiguration(configuration);
    if (!lengthBytes) return lengthBytes.asFailure();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!codec) return fail("The H.264 decoder is not available.");
    auto state = std::make_unique<State>();
    state->lengthBytes = *lengthBytes;
    state->decoder.reset(avcodec_alloc_context3(codec));
    AVCodecContext* context = state->decoder.get();
    if (!context || !state->packet || !state->frame) return fail("Not enough memory to decode H.264.");
    // FFmpeg may read a little past the end of extradata, hence the zeroed padding, which
    // extradata_size leaves out. The buffer comes from FFmpeg's allocator because the context
    // frees it. As a copy, it lets the caller's record go after this call.
    context->extradata =
        static_cast<std::uint8_t*>(av_mallocz(configuration.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!context->extradata) return fail("Not enough memory to decode H.264.");
    std::memcpy(context->extradata, configuration.data(), configuration.size());
    context->extradata_size = static_cast<int>(configuration.size());
    // Threads would hold pictures back by a frame each.
    context->thread_count = 1;
    if (const int opened = avcodec_open2(context, codec, nullptr); opened < 0)
        return fail("The H.264 decoder configuration cannot be used (" + detail::ffmpegErrorText(opened) +
                    ").");
    state->converter = std::make_unique<detail::FrameConverter>(1, widthPixels, heightPixels);
    return std::unique_ptr<H264SampleDecoder>(
        new H264SampleDecoder(std::move(state), widthPixels, heightPixels));
}

// An empty image is no failure: it means that no picture came out, either because a refresh is
// still awaited or because the decoder wants more input.
Result<BitmapImage> H264SampleDecoder::decode(std::span<const std::uint8_t> sample) {
    State& s = *state_;
    Result<bool> refresh = checkSample(sample, s.lengthBytes);
    if (!refresh) {
        // Later samples may build on the one that was lost, so decoding pauses until the next
        // refresh.
        s.synced = false;
        return refresh.asFailure();
    }
    // After damage, two dependent samples and then a refresh give two empty images; the third
    // sample flushes the decoder and is decoded.
    if (!s.synced) {
        if (!*refresh) return BitmapImage();
        // What the decoder still holds belongs to the broken run before.
        avcodec_flush_buffers(s.decoder.get());
        s.synced = true;
    }
    AVPacket* packet = s.packet.get();
    av_packet_unref(packet);
    // The packet gets a padded buffer of its own, so the decoder may hold on to the data after the
    // caller's sample is gone.
    if (av_new_packet(packet, static_cast<int>(sample.size())) < 0)
        return fail("Not enough memory to decode H.264.");
    std::memcpy(packet->data, sample.data(), sample.size());
    if (const int sent = avcodec_send_packet(s.decoder.get(), packet); sent < 0) {
        s.synced = false;
        return fail("The H.264 sample cannot be decoded (" + detail::ffmpegErrorText(sent) + ").");
    }
    BitmapImage newest;
    // One sample can release no picture, one or several. The loop empties the decoder until it
    // asks for more input, and a later picture replaces an earlier one.
    for (;;) {
        const int received = avcodec_receive_frame(s.decoder.get(), s.frame.get());
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) break;
        if (received < 0) {
            s.synced = false;
            return fail("The H.264 sample cannot be decoded (" + detail::ffmpegErrorText(received) + ").");
        }
        const bool damaged =
            (s.frame->flags & AV_FRAME_FLAG_CORRUPT) != 0 || s.frame->decode_error_flags != 0;
        // A picture FFmpeg has patched up is refused, along with one already converted in this
        // call, and the frame is released before leaving.
        if (damaged) {
            av_frame_unref(s.frame.get());
            s.synced = false;
            return fail("The H.264 sample decoded to a damaged picture.");
        }
        Result<BitmapImage> converted = s.converter->convert(s.frame.get());
        av_frame_unref(s.frame.get());
        // A failed conversion leaves `synced` as it is, since the fault is not in the decoder's
        // reference pictures.
        if (!converted) return converted.asFailure();
        newest = std::move(converted).value();
    }
    return newest;
}

} // namespace vtl
