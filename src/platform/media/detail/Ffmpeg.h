#pragma once
// FFmpeg for the media library's own .cpp files only: the C headers, owning handles and the
// conversions between stream ticks and media times that every reader and writer shares.

#include "platform/media/detail/FfmpegFunctions.h"

// Every call names the function as the headers declare it and goes through the table of the
// functions looked up at the first use (FfmpegFunctions.h).
#define av_audio_fifo_alloc (::vtl::detail::ffmpegFunctions().av_audio_fifo_alloc)
#define av_audio_fifo_drain (::vtl::detail::ffmpegFunctions().av_audio_fifo_drain)
#define av_audio_fifo_free (::vtl::detail::ffmpegFunctions().av_audio_fifo_free)
#define av_audio_fifo_read (::vtl::detail::ffmpegFunctions().av_audio_fifo_read)
#define av_audio_fifo_reset (::vtl::detail::ffmpegFunctions().av_audio_fifo_reset)
#define av_audio_fifo_size (::vtl::detail::ffmpegFunctions().av_audio_fifo_size)
#define av_audio_fifo_write (::vtl::detail::ffmpegFunctions().av_audio_fifo_write)
#define av_buffer_create (::vtl::detail::ffmpegFunctions().av_buffer_create)
#define av_channel_layout_check (::vtl::detail::ffmpegFunctions().av_channel_layout_check)
#define av_channel_layout_copy (::vtl::detail::ffmpegFunctions().av_channel_layout_copy)
#define av_channel_layout_default (::vtl::detail::ffmpegFunctions().av_channel_layout_default)
#define av_channel_layout_uninit (::vtl::detail::ffmpegFunctions().av_channel_layout_uninit)
#define av_dict_copy (::vtl::detail::ffmpegFunctions().av_dict_copy)
#define av_dict_free (::vtl::detail::ffmpegFunctions().av_dict_free)
#define av_dict_get (::vtl::detail::ffmpegFunctions().av_dict_get)
#define av_dict_set (::vtl::detail::ffmpegFunctions().av_dict_set)
#define av_dynarray_add_nofree (::vtl::detail::ffmpegFunctions().av_dynarray_add_nofree)
#define av_frame_alloc (::vtl::detail::ffmpegFunctions().av_frame_alloc)
#define av_frame_free (::vtl::detail::ffmpegFunctions().av_frame_free)
#define av_frame_get_buffer (::vtl::detail::ffmpegFunctions().av_frame_get_buffer)
#define av_frame_make_writable (::vtl::detail::ffmpegFunctions().av_frame_make_writable)
#define av_frame_move_ref (::vtl::detail::ffmpegFunctions().av_frame_move_ref)
#define av_frame_ref (::vtl::detail::ffmpegFunctions().av_frame_ref)
#define av_frame_unref (::vtl::detail::ffmpegFunctions().av_frame_unref)
#define av_free (::vtl::detail::ffmpegFunctions().av_free)
#define av_freep (::vtl::detail::ffmpegFunctions().av_freep)
#define av_get_bytes_per_sample (::vtl::detail::ffmpegFunctions().av_get_bytes_per_sample)
#define av_log_set_level (::vtl::detail::ffmpegFunctions().av_log_set_level)
#define av_malloc (::vtl::detail::ffmpegFunctions().av_malloc)
#define av_mallocz (::vtl::detail::ffmpegFunctions().av_mallocz)
#define av_opt_set (::vtl::detail::ffmpegFunctions().av_opt_set)
#define av_opt_set_double (::vtl::detail::ffmpegFunctions().av_opt_set_double)
#define av_opt_set_int (::vtl::detail::ffmpegFunctions().av_opt_set_int)
#define av_pix_fmt_desc_get (::vtl::detail::ffmpegFunctions().av_pix_fmt_desc_get)
#define av_realloc_array (::vtl::detail::ffmpegFunctions().av_realloc_array)
#define av_rescale_q (::vtl::detail::ffmpegFunctions().av_rescale_q)
#define av_rescale_q_rnd (::vtl::detail::ffmpegFunctions().av_rescale_q_rnd)
#define av_sample_fmt_is_planar (::vtl::detail::ffmpegFunctions().av_sample_fmt_is_planar)
#define av_strdup (::vtl::detail::ffmpegFunctions().av_strdup)
#define av_strerror (::vtl::detail::ffmpegFunctions().av_strerror)
#define swr_alloc_set_opts2 (::vtl::detail::ffmpegFunctions().swr_alloc_set_opts2)
#define swr_convert (::vtl::detail::ffmpegFunctions().swr_convert)
#define swr_free (::vtl::detail::ffmpegFunctions().swr_free)
#define swr_get_out_samples (::vtl::detail::ffmpegFunctions().swr_get_out_samples)
#define swr_init (::vtl::detail::ffmpegFunctions().swr_init)
#define swr_set_matrix (::vtl::detail::ffmpegFunctions().swr_set_matrix)
#define sws_alloc_context (::vtl::detail::ffmpegFunctions().sws_alloc_context)
#define sws_freeContext (::vtl::detail::ffmpegFunctions().sws_freeContext)
#define sws_getCachedContext (::vtl::detail::ffmpegFunctions().sws_getCachedContext)
#define sws_getCoefficients (::vtl::detail::ffmpegFunctions().sws_getCoefficients)
#define sws_init_context (::vtl::detail::ffmpegFunctions().sws_init_context)
#define sws_isSupportedInput (::vtl::detail::ffmpegFunctions().sws_isSupportedInput)
#define sws_scale (::vtl::detail::ffmpegFunctions().sws_scale)
#define sws_scale_frame (::vtl::detail::ffmpegFunctions().sws_scale_frame)
#define sws_setColorspaceDetails (::vtl::detail::ffmpegFunctions().sws_setColorspaceDetails)
#define av_new_packet (::vtl::detail::ffmpegFunctions().av_new_packet)
#define av_packet_alloc (::vtl::detail::ffmpegFunctions().av_packet_alloc)
#define av_packet_free (::vtl::detail::ffmpegFunctions().av_packet_free)
#define av_packet_rescale_ts (::vtl::detail::ffmpegFunctions().av_packet_rescale_ts)
#define av_packet_unref (::vtl::detail::ffmpegFunctions().av_packet_unref)
#define avcodec_alloc_context3 (::vtl::detail::ffmpegFunctions().avcodec_alloc_context3)
#define avcodec_find_decoder (::vtl::detail::ffmpegFunctions().avcodec_find_decoder)
#define avcodec_find_encoder (::vtl::detail::ffmpegFunctions().avcodec_find_encoder)
#define avcodec_find_encoder_by_name (::vtl::detail::ffmpegFunctions().avcodec_find_encoder_by_name)
#define avcodec_flush_buffers (::vtl::detail::ffmpegFunctions().avcodec_flush_buffers)
#define avcodec_free_context (::vtl::detail::ffmpegFunctions().avcodec_free_context)
#define avcodec_get_name (::vtl::detail::ffmpegFunctions().avcodec_get_name)
#define avcodec_open2 (::vtl::detail::ffmpegFunctions().avcodec_open2)
#define avcodec_parameters_copy (::vtl::detail::ffmpegFunctions().avcodec_parameters_copy)
#define avcodec_parameters_from_context (::vtl::detail::ffmpegFunctions().avcodec_parameters_from_context)
#define avcodec_parameters_to_context (::vtl::detail::ffmpegFunctions().avcodec_parameters_to_context)
#define avcodec_receive_frame (::vtl::detail::ffmpegFunctions().avcodec_receive_frame)
#define avcodec_receive_packet (::vtl::detail::ffmpegFunctions().avcodec_receive_packet)
#define avcodec_send_frame (::vtl::detail::ffmpegFunctions().avcodec_send_frame)
#define avcodec_send_packet (::vtl::detail::ffmpegFunctions().avcodec_send_packet)
#define av_guess_format (::vtl::detail::ffmpegFunctions().av_guess_format)
#define av_guess_frame_rate (::vtl::detail::ffmpegFunctions().av_guess_frame_rate)
#define av_interleaved_write_frame (::vtl::detail::ffmpegFunctions().av_interleaved_write_frame)
#define av_read_frame (::vtl::detail::ffmpegFunctions().av_read_frame)
#define av_seek_frame (::vtl::detail::ffmpegFunctions().av_seek_frame)
#define av_write_trailer (::vtl::detail::ffmpegFunctions().av_write_trailer)
#define avformat_alloc_context (::vtl::detail::ffmpegFunctions().avformat_alloc_context)
#define avformat_alloc_output_context2 (::vtl::detail::ffmpegFunctions().avformat_alloc_output_context2)
#define avformat_close_input (::vtl::detail::ffmpegFunctions().avformat_close_input)
#define avformat_find_stream_info (::vtl::detail::ffmpegFunctions().avformat_find_stream_info)
#define avformat_free_context (::vtl::detail::ffmpegFunctions().avformat_free_context)
#define avformat_index_get_entries_count (::vtl::detail::ffmpegFunctions().avformat_index_get_entries_count)
#define avformat_index_get_entry (::vtl::detail::ffmpegFunctions().avformat_index_get_entry)
#define avformat_index_get_entry_from_timestamp                                                              \
    (::vtl::detail::ffmpegFunctions().avformat_index_get_entry_from_timestamp)
#define avformat_new_stream (::vtl::detail::ffmpegFunctions().avformat_new_stream)
#define avformat_open_input (::vtl::detail::ffmpegFunctions().avformat_open_input)
#define avformat_query_codec (::vtl::detail::ffmpegFunctions().avformat_query_codec)
#define avformat_seek_file (::vtl::detail::ffmpegFunctions().avformat_seek_file)
#define avformat_write_header (::vtl::detail::ffmpegFunctions().avformat_write_header)
#define avio_alloc_context (::vtl::detail::ffmpegFunctions().avio_alloc_context)
#define avio_closep (::vtl::detail::ffmpegFunctions().avio_closep)
#define avio_context_free (::vtl::detail::ffmpegFunctions().avio_context_free)
#define avio_flush (::vtl::detail::ffmpegFunctions().avio_flush)
#define avio_open (::vtl::detail::ffmpegFunctions().avio_open)
#define avio_size (::vtl::detail::ffmpegFunctions().avio_size)

#include "platform/media/MediaTime.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vtl::detail {

// Where every road into FFmpeg starts: loads it (once per process; the failure says what is
// missing) and keeps its own log quiet unless VISTREL_MEDIA_LOG is set.
Status prepareFfmpeg();

// FFmpeg's text for an error code.
std::string ffmpegErrorText(int code);

struct CodecContextDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct SwsDeleter {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
struct SwrDeleter {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
struct AudioFifoDeleter {
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using SwsPtr = std::unique_ptr<SwsContext, SwsDeleter>;
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoDeleter>;

// Ticks of a time base as a media time (exact while ticks × num fits); invalid when it does not
// or the base is unusable.
MediaTime mediaTimeFromTicks(std::int64_t ticks, AVRational timeBase);
// A media time in ticks of a time base, rounded down (Rounding::Down) or to nearest; nullopt-like
// AV_NOPTS_VALUE when it does not fit.
std::int64_t ticksFromMediaTime(MediaTime time, AVRational timeBase,
                                MediaTime::Rounding rounding = MediaTime::Rounding::Down);

bool isUsableTimeBase(AVRational timeBase);

// A file's origin (microseconds) in ticks of a stream's time base, rounded to nearest;
// AV_NOPTS_VALUE when the base is unusable.
std::int64_t originTicks(std::int64_t originMicroseconds, AVRational timeBase);
// Stream ticks as media time (measured from the file's origin); invalid when out of range.
MediaTime mediaTimeFromStreamTicks(std::int64_t ticks, std::int64_t originTicks, AVRational timeBase);
// Back again: media time to stream ticks; AV_NOPTS_VALUE when out of range.
std::int64_t streamTicksFromMediaTime(MediaTime time, std::int64_t originTicks, AVRational timeBase,
                                      MediaTime::Rounding rounding = MediaTime::Rounding::Down);

// The release of a buffer that wraps pixels someone else keeps.
inline void releaseNothing(void*, std::uint8_t*) {}

// Picture sides this system decodes and encodes.
constexpr int maximumPictureSide = 16384;

} // namespace vtl::detail
