/*
 * Keeps one list of functions from which both the pointer table and the code that fills it are
 * generated. The list is expanded here to declare the members and again in load(), where each name
 * is looked up with dlsym in the library it is paired with. loadFfmpeg() reports the outcome and
 * ffmpegFunctions() hands out the table, both from the same process-wide result. A function added
 * to the list also needs its #define in Ffmpeg.h; without that, a call names the library's symbol
 * directly and bypasses the table.
 */
#pragma once
// The FFmpeg functions the media library calls, looked up in the FFmpeg libraries the first time
// one is needed instead of bound by the dynamic loader at the program's start: the libraries pull
// in some 130 others (every codec FFmpeg was built with), whose loading costs a program a quarter
// of a second of processor time, which a program that opens no movie (a recorder without sound)
// need not spend. For the library's own .cpp files, through Ffmpeg.h, which routes the calls.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/foundation/Result.h"

// X(library, function) for every function called, the library named as in its file name.
#define VTL_FFMPEG_FUNCTIONS(X)                                                                              \
    X(avutil, av_audio_fifo_alloc)                                                                           \
    X(avutil, av_audio_fifo_drain)                                                                           \
    X(avutil, av_audio_fifo_free)                                                                            \
    X(avutil, av_audio_fifo_read)                                                                            \
    X(avutil, av_audio_fifo_reset)                                                                           \
    X(avutil, av_audio_fifo_size)                                                                            \
    X(avutil, av_audio_fifo_write)                                                                           \
    X(avutil, av_buffer_create)                                                                              \
    X(avutil, av_channel_layout_check)                                                                       \
    X(avutil, av_channel_layout_copy)                                                                        \
    X(avutil, av_channel_layout_default)                                                                     \
    X(avutil, av_channel_layout_uninit)                                                                      \
    X(avutil, av_dict_copy)                                                                                  \
    X(avutil, av_dict_free)                                                                                  \
    X(avutil, av_dict_get)                                                                                   \
    X(avutil, av_dict_set)                                                                                   \
    X(avutil, av_dynarray_add_nofree)                                                                        \
    X(avutil, av_frame_alloc)                                                                                \
    X(avutil, av_frame_free)                                                                                 \
    X(avutil, av_frame_get_buffer)                                                                           \
    X(avutil, av_frame_make_writable)                                                                        \
    X(avutil, av_frame_move_ref)                                                                             \
    X(avutil, av_frame_ref)                                                                                  \
    X(avutil, av_frame_unref)                                                                                \
    X(avutil, av_free)                                                                                       \
    X(avutil, av_freep)                                                                                      \
    X(avutil, av_get_bytes_per_sample)                                                                       \
    X(avutil, av_log_set_level)                                                                              \
    X(avutil, av_malloc)                                                                                     \
    X(avutil, av_mallocz)                                                                                    \
    X(avutil, av_opt_set)                                                                                    \
    X(avutil, av_opt_set_double)                                                                             \
    X(avutil, av_opt_set_int)                                                                                \
    X(avutil, av_pix_fmt_desc_get)                                                                           \
    X(avutil, av_realloc_array)                                                                              \
    X(avutil, av_rescale_q)                                                                                  \
    X(avutil, av_rescale_q_rnd)                                                                              \
    X(avutil, av_sample_fmt_is_planar)                                                                       \
    X(avutil, av_strdup)                                                                                     \
    X(avutil, av_strerror)                                                                                   \
    X(swresample, swr_alloc_set_opts2)                                                                       \
    X(swresample, swr_convert)                                                                               \
    X(swresample, swr_free)                                                                                  \
    X(swresample, swr_get_out_samples)                                                                       \
    X(swresample, swr_init)                                                                                  \
    X(swresample, swr_set_matrix)                                                                            \
    X(swscale, sws_alloc_context)                                                                            \
    X(swscale, sws_freeContext)                                                                              \
    X(swscale, sws_getCachedContext)                                                                         \
    X(swscale, sws_getCoefficients)                                                                          \
    X(swscale, sws_init_context)                                                                             \
    X(swscale, sws_isSupportedInput)                                                                         \
    X(swscale, sws_scale)                                                                                    \
    X(swscale, sws_scale_frame)                                                                              \
    X(swscale, sws_setColorspaceDetails)                                                                     \
    X(avcodec, av_new_packet)                                                                                \
    X(avcodec, av_packet_alloc)                                                                              \
    X(avcodec, av_packet_free)                                                                               \
    X(avcodec, av_packet_rescale_ts)                                                                         \
    X(avcodec, av_packet_unref)                                                                              \
    X(avcodec, avcodec_alloc_context3)                                                                       \
    X(avcodec, avcodec_find_decoder)                                                                         \
    X(avcodec, avcodec_find_encoder)                                                                         \
    X(avcodec, avcodec_find_encoder_by_name)                                                                 \
    X(avcodec, avcodec_flush_buffers)                                                                        \
    X(avcodec, avcodec_free_context)                                                                         \
    X(avcodec, avcodec_get_name)                                                                             \
    X(avcodec, avcodec_open2)                                                                                \
    X(avcodec, avcodec_parameters_copy)                                                                      \
    X(avcodec, avcodec_parameters_from_context)                                                              \
    X(avcodec, avcodec_parameters_to_context)                                                                \
    X(avcodec, avcodec_receive_frame)                                                                        \
    X(avcodec, avcodec_receive_packet)                                                                       \
    X(avcodec, avcodec_send_frame)                                                                           \
    X(avcodec, avcodec_send_packet)                                                                          \
    X(avformat, av_guess_format)                                                                             \
    X(avformat, av_guess_frame_rate)                                                                         \
    X(avformat, av_interleaved_write_frame)                                                                  \
    X(avformat, av_read_frame)                                                                               \
    X(avformat, av_seek_frame)                                                                               \
    X(avformat, av_write_trailer)                                                                            \
    X(avformat, avformat_alloc_context)                                                                      \
    X(avformat, avformat_alloc_output_context2)                                                              \
    X(avformat, avformat_close_input)                                                                        \
    X(avformat, avformat_find_stream_info)                                                                   \
    X(avformat, avformat_free_context)                                                                       \
    X(avformat, avformat_index_get_entries_count)                                                            \
    X(avformat, avformat_index_get_entry)                                                                    \
    X(avformat, avformat_index_get_entry_from_timestamp)                                                     \
    X(avformat, avformat_new_stream)                                                                         \
    X(avformat, avformat_open_input)                                                                         \
    X(avformat, avformat_query_codec)                                                                        \
    X(avformat, avformat_seek_file)                                                                          \
    X(avformat, avformat_write_header)                                                                       \
    X(avformat, avio_alloc_context)                                                                          \
    X(avformat, avio_closep)                                                                                 \
    X(avformat, avio_context_free)                                                                           \
    X(avformat, avio_flush)                                                                                  \
    X(avformat, avio_open)                                                                                   \
    X(avformat, avio_size)

namespace vtl::detail {

// Holds one pointer for each entry of the list, under the function's own name, so that a #define
// in Ffmpeg.h can turn a plain call into a member access. load() fills the members in list order
// and stops at the first symbol it cannot find, so after a failure the earlier members are set and
// the rest are null. That is why the table may be used only once the load status is good. This
// header must be read before the #defines of Ffmpeg.h take effect, as they would rewrite the names
// in the list; Ffmpeg.h therefore includes it first.
struct FfmpegFunctions {
// The pointer's type is taken from FFmpeg's own declaration, so it follows the headers and a
// misspelt name fails to compile. For av_free the line becomes decltype(&::av_free) av_free =
// nullptr. The leading :: selects the global function rather than the member of the same name.
// Because decltype does not evaluate its operand, naming the function here creates no link-time
// reference to it, which is what lets the libraries be opened later. The library argument goes
// unused in this expansion; load() needs it to choose the handle.
#define VTL_FFMPEG_FUNCTION_POINTER(library, name) decltype(&::name) name = nullptr;
    // The list applies the macro passed to it to every entry, giving one member per function. An
    // entry makes its function compulsory: if the library lacks it, the whole load fails, even for
    // a program that would not call it. An entry under the wrong library fails in the same way
    // when dlsym does not find the name through that handle. Taking an entry out removes the
    // member, so a call still routed to it by Ffmpeg.h no longer compiles. The helper macro is
    // undefined straight afterwards to keep it out of the including files.
    VTL_FFMPEG_FUNCTIONS(VTL_FFMPEG_FUNCTION_POINTER)
#undef VTL_FFMPEG_FUNCTION_POINTER
};

// Loads the libraries and looks the functions up, once per process; a caller that comes while
// another thread loads waits for it. Fails (always the same way) when a library or a function is
// missing.
Status loadFfmpeg();

// The functions, loaded first if need be. Every path into the library checks loadFfmpeg() first,
// so a failed load never gets here; if one does, it is logged and the program ends rather than
// calling nothing.
const FfmpegFunctions& ffmpegFunctions();

} // namespace vtl::detail
