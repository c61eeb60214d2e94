/*
 * Scales decoded FFmpeg frames into BGRA images with swscale. Each conversion reduces the frame to
 * a Key of sizes, format, matrix and range, and the scaler is rebuilt only when that Key differs
 * from the last one. Pixels land straight in a pooled image when its rows suit the scaler,
 * otherwise in a scratch buffer that is then copied row by row. Scaler, pool and scratch buffer
 * live on between calls, so two conversions must not overlap.
 */
#include "platform/media/detail/FrameConverter.h"

#include "platform/imaging/pixels/PixelBufferPool.h"
#include "platform/media/detail/Ffmpeg.h"

#include <cstring>

namespace vtl::detail {

namespace {

// Images kept for reuse: a playback context holds up to nine, a caller a few more.
constexpr std::size_t pooledImages = 16;

// A damaged stream can leave any number in a colour enum; loading that as the enum is undefined,
// so its bytes are read as the int the C compiler stored.
template <typename Enum> int enumValue(const Enum& field) {
    // The copy below reads exactly one int, so an enum of another size must stop the build.
    static_assert(sizeof(Enum) == sizeof(int));
    int value = 0;
    std::memcpy(&value, &field, sizeof value);
    return value;
}

int swsMatrix(const AVFrame* frame) {
    switch (enumValue(frame->colorspace)) {
    case AVCOL_SPC_BT709:
        return SWS_CS_ITU709;
    case AVCOL_SPC_FCC:
        return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M:
        return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return SWS_CS_BT2020;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
        return SWS_CS_ITU601;
    default:
        // Unspecified and unlisted values are guessed from the source height, not the output
        // height: 720 rows give BT.709, 719 give BT.601.
        return frame->height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

// The old full-range formats are the plain ones with a full range.
AVPixelFormat plainFormat(AVPixelFormat format, bool& fullRange) {
    // fullRange is only ever raised here, so a plain format keeps the range the caller read from
    // the frame.
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
        fullRange = true;
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        fullRange = true;
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        fullRange = true;
        return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
        fullRange = true;
        return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
        fullRange = true;
        return AV_PIX_FMT_YUV411P;
    default:
        return format;
    }
}

// Rows the scaler may write in whole vector blocks.
constexpr std::size_t scalerRowAlignment = 64;

} // namespace

FrameConverter::FrameConverter(int threadCount, int outputWidth, int outputHeight)
    : threadCount_(threadCount < 1 ? 1 : threadCount)
    , outputWidth_(outputWidth)
    , outputHeight_(outputHeight) {}

FrameConverter::~FrameConverter() {
    // Freeing null does nothing, which covers a converter that never built a scaler.
    sws_freeContext(scaler_);
}

Result<BitmapImage> FrameConverter::convert(const AVFrame* frame) {
    if (!frame || frame->width <= 0 || frame->height <= 0 || frame->width > maximumPictureSide ||
        frame->height > maximumPictureSide)
        return fail("The decoded picture has an unusable size.");
    bool fullRange = enumValue(frame->color_range) == AVCOL_RANGE_JPEG;
    const AVPixelFormat format = plainFormat(static_cast<AVPixelFormat>(frame->format), fullRange);
    if (!sws_isSupportedInput(format)) return fail("The decoded picture's pixel format cannot be converted.");

    // Each output side falls back on its own: 640 by 0 with a 1920 by 1080 frame gives 640 by
    // 1080.
    Key key{frame->width,
            frame->height,
            format,
            swsMatrix(frame),
            fullRange ? 1 : 0,
            outputWidth_ > 0 ? outputWidth_ : frame->width,
            outputHeight_ > 0 ? outputHeight_ : frame->height};
    // A failed rebuild leaves scaler_ null while key_ still holds the older key, so the null test
    // is what forces a new attempt.
    if (!scaler_ || !(key == key_)) {
        sws_freeContext(scaler_);
        scaler_ = sws_alloc_context();
        if (!scaler_) return fail("Not enough memory to convert the picture.");
        // The options have to be in place before sws_init_context, which builds the scaler from
        // them.
        av_opt_set_int(scaler_, "srcw", key.width, 0);
        av_opt_set_int(scaler_, "srch", key.height, 0);
        av_opt_set_int(scaler_, "src_format", format, 0);
        av_opt_set_int(scaler_, "dstw", key.outWidth, 0);
        av_opt_set_int(scaler_, "dsth", key.outHeight, 0);
        av_opt_set_int(scaler_, "dst_format", AV_PIX_FMT_BGRA, 0);
        av_opt_set_int(scaler_, "sws_flags", SWS_BICUBIC, 0);
        av_opt_set_int(scaler_, "threads", threadCount_, 0);
        if (sws_init_context(scaler_, nullptr, nullptr) < 0) {
            sws_freeContext(scaler_);
            scaler_ = nullptr;
            return fail("The picture cannot be converted.");
        }
        const int* table = sws_getCoefficients(key.matrix);
        // The source uses its own matrix and range; the output is full range (1). Brightness 0 and
        // 1 << 16, which is 1.0 in 16.16 fixed point, for contrast and saturation leave the
        // picture unadjusted.
        sws_setColorspaceDetails(scaler_, table, key.fullRange, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0,
                                 1 << 16, 1 << 16);
        key_ = key;
        // The pool depends on the output size alone, so a change of source format or matrix keeps
        // its images in use.
        if (!pool_ || pool_->width() != static_cast<std::size_t>(key.outWidth) ||
            pool_->height() != static_cast<std::size_t>(key.outHeight))
            pool_ = std::make_shared<PixelBufferPool>(key.outWidth, key.outHeight, pooledImages);
    }

    BitmapImage image = pool_->take();
    if (image.isEmpty()) return fail("Not enough memory for the picture.");
    FramePtr target(av_frame_alloc());
    FramePtr source(av_frame_alloc());
    // A second reference lets the format and range be rewritten below while the caller's frame
    // stays untouched.
    if (!target || !source || av_frame_ref(source.get(), frame) < 0)
        return fail("Not enough memory to convert the picture.");
    source->format = format;
    // Must agree with the range in the key; anything not marked full counts as limited.
    source->color_range = fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    target->format = AV_PIX_FMT_BGRA;
    target->width = key.outWidth;
    target->height = key.outHeight;
    const std::size_t packedRow = image.bytesPerRow();
    const bool direct = packedRow % scalerRowAlignment == 0;
    // Rounds up to the next multiple of 64: a packed row of 4000 bytes gets 4032, while 7680 is
    // already a multiple and is written directly.
    const std::size_t targetRow =
        direct ? packedRow : (packedRow + scalerRowAlignment - 1) / scalerRowAlignment * scalerRowAlignment;
    std::uint8_t* pixels = image.mutableData();
    if (!direct) {
        const std::size_t bytes = targetRow * image.height();
        // The buffer only grows. Its old contents are not needed, and a failed allocation records
        // size 0 so that the next call tries again.
        if (scratchBytes_ < bytes) {
            scratch_.reset(static_cast<std::uint8_t*>(av_malloc(bytes)));
            scratchBytes_ = scratch_ ? bytes : 0;
        }
        if (!scratch_) return fail("Not enough memory to convert the picture.");
        pixels = scratch_.get();
    }
    target->data[0] = pixels;
    target->linesize[0] = static_cast<int>(targetRow);
    // The scaler references its target; the pool (or this converter) keeps ownership of the pixels.
    target->buf[0] =
        av_buffer_create(pixels, static_cast<int>(targetRow * image.height()), &releaseNothing, nullptr, 0);
    if (!target->buf[0]) return fail("Not enough memory to convert the picture.");
    const int scaled = sws_scale_frame(scaler_, target.get(), source.get());
    if (scaled < 0) return fail("The picture cannot be converted (" + ffmpegErrorText(scaled) + ").");
    // Copies only the picture's bytes of each row, such as 4000 out of 4032, and drops the
    // padding.
    if (!direct)
        for (std::size_t y = 0; y < image.height(); ++y)
            std::memcpy(image.mutableData() + y * packedRow, pixels + y * targetRow, packedRow);
    return image;
}

void FrameConverter::ScratchFree::operator()(std::uint8_t* p) const {
    // The scratch buffer comes from av_malloc, so it must go back through av_free rather than
    // delete.
    av_free(p);
}

} // namespace vtl::detail
