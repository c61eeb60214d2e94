/*
 * Rewrites a movie or sound file as a new "mov" file, track by track: each is copied, encoded anew
 * or left out. A Transcoding object opens the source, sets up one TranscodeTrack for each input
 * stream, pumps the packets and closes the output, stopping at the first failed Status. Copied
 * packets go straight to the muxer; the others pass through a decoder, then a scaler or a
 * resampler with a FIFO, then an encoder, and join them there. The header needs all output tracks
 * in place, and the trailer must wait until the encoders are drained.
 */
#include "platform/media/MovieTranscoder.h"

#include "platform/foundation/Log.h"
#include "platform/media/detail/Ffmpeg.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vtl {

namespace {

using namespace vtl::detail;

// Sound above this rate is encoded at it: AAC players expect no more.
constexpr int transcodeMaximumSampleRate = 48000;
// Given to libx264 as its constant rate factor: a lower number keeps more detail and makes a
// larger file.
constexpr int transcodeCrf = 18;
// The sides stay, only the chroma is thinned out: a box average of each 2 x 2 block loses least of
// dithered and palette pictures.
constexpr int transcodeScaleFlags = SWS_AREA | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP;

struct InputFormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
// Freeing the context does not close the file it writes to, so a run that stops early has it
// closed here. After finish has run, pb is already null and only the context is left to free.
struct OutputFormatCloser {
    void operator()(AVFormatContext* context) const {
        if (context->pb) avio_closep(&context->pb);
        avformat_free_context(context);
    }
};

// Cover pictures also arrive as video streams and come out as Video here; prepareOutput tells them
// apart by their disposition.
MediaType transcodeMediaType(AVMediaType type) {
    switch (type) {
    case AVMEDIA_TYPE_VIDEO:
        return MediaType::Video;
    case AVMEDIA_TYPE_AUDIO:
        return MediaType::Audio;
    case AVMEDIA_TYPE_SUBTITLE:
        return MediaType::Subtitle;
    case AVMEDIA_TYPE_DATA:
        return MediaType::Data;
    default:
        return MediaType::Other;
    }
}

// Chosen once for each track in prepareOutput and then followed for every packet. Drop is the
// starting value, so a track that nothing claims has its packets read and thrown away.
enum class TrackRoute { Drop, Copy, Encode };

// One input track on its way to the output.
struct TranscodeTrack {
    TrackRoute route = TrackRoute::Drop;
    // Both streams belong to the format contexts and are only borrowed here. The output stays null
    // for a dropped track.
    AVStream* input = nullptr;
    AVStream* output = nullptr;
    CodecContextPtr decoder;
    CodecContextPtr encoder;
    // Pictures: conversion to the encoder's format (and even sides for 4:2:0).
    SwsPtr scaler;
    // Sound: resampling into the encoder's format, and whole encoder frames from the FIFO.
    SwrPtr resampler;
    // Also the mark of a sound track: decode and stream choose the sound path by whether it is
    // set, so picture tracks must leave it empty.
    AudioFifoPtr fifo;
    // Counted in encoder ticks. The encoder's time base is one sample, so this is a sample
    // position and grows by the number of samples sent.
    std::int64_t nextAudioPts = 0;
    std::int64_t frameTicks = 0; // one picture in encoder ticks, for packets that come without a duration
    bool sawFrame = false;
};

// Work of a single transcode call. It keeps references to the caller's strings and selector, so it
// must not outlive them, and it is meant to run once. The contexts are declared before the tracks,
// so the tracks with their borrowed streams are destroyed first.
class Transcoding {
public:
    Transcoding(const std::string& source, const std::string& destination,
                const MovieTranscoder::TrackSelector& reencode)
        : source_(source)
        , destination_(destination)
        , reencode_(reencode) {}

    // The source is opened and checked before any output is prepared, so an unreadable or
    // truncated movie is refused while the destination is still untouched.
    Status run() {
        if (Status prepared = prepareFfmpeg(); !prepared) return prepared;
        if (Status opened = openInput(); !opened) return opened;
        if (Status checked = checkComplete(); !checked) return checked;
        if (Status prepared = prepareOutput(); !prepared) return prepared;
        if (Status streamed = stream(); !streamed) return streamed;
        return finish();
    }

private:
    Status failWith(const std::string& what, int code) {
        return fail(what + " (" + ffmpegErrorText(code) + ").");
    }

    Status openInput() {
        AVFormatContext* raw = nullptr;
        const int opened = avformat_open_input(&raw, source_.c_str(), nullptr, nullptr);
        if (opened < 0) return failWith("The file " + source_ + " cannot be read as a movie", opened);
        // Taken over only after success: on failure avformat_open_input has already freed the
        // context and left the pointer null.
        input_.reset(raw);
        // Some containers say little about their streams in the header. This reads ahead and
        // decodes a little where needed, so that the codec parameters used by prepareOutput are
        // filled in.
        const int found = avformat_find_stream_info(raw, nullptr);
        if (found < 0) return failWith("The movie " + source_ + " cannot be read", found);
        if (raw->nb_streams == 0) return fail("The file " + source_ + " holds no tracks.");
        return {};
    }

    // A movie whose samples lie past the end of the file was cut short; converting what is left
    // would quietly lose the rest.
    Status checkComplete() {
        const std::int64_t fileBytes = input_->pb ? avio_size(input_->pb) : -1;
        // Without a known size there is nothing to compare against, so such an input passes
        // unchecked.
        if (fileBytes < 0) return {};
        for (unsigned i = 0; i < input_->nb_streams; ++i) {
            AVStream* stream = input_->streams[i];
            const int count = avformat_index_get_entries_count(stream);
            // Streams without an index pass as well; the check covers only containers whose index
            // has been read.
            if (count <= 0) continue;
            const AVIndexEntry* last = avformat_index_get_entry(stream, count - 1);
            // An entry at byte 900 with 200 bytes ends at 1100, so a file of 1000 bytes fails
            // here, while one of exactly 1100 passes.
            if (last && last->pos + std::int64_t(last->size) > fileBytes)
                return fail("The movie " + source_ + " is truncated.");
        }
        return {};
    }

    // Decides the route of each track, creates the output streams and writes the header. The
    // destination is opened only after all coders and chapters are ready, so a track that cannot
    // be set up does not overwrite an existing file.
    Status prepareOutput() {
        AVFormatContext* raw = nullptr;
        const int made = avformat_alloc_output_context2(&raw, nullptr, "mov", destination_.c_str());
        if (made < 0 || !raw) return failWith("A movie cannot be made", made);
        output_.reset(raw);
        av_dict_copy(&raw->metadata, input_->metadata, 0);

        // Sized once and indexed by input stream number. stream relies on this to find the track
        // of a packet.
        tracks_.resize(input_->nb_streams);
        for (unsigned i = 0; i < input_->nb_streams; ++i) {
            TranscodeTrack& track = tracks_[i];
            track.input = input_->streams[i];
            const AVCodecParameters* parameters = track.input->codecpar;
            // Only these four fields are filled in for the selector. Sizes, rates, times, language
            // and title keep their defaults, so a selector must not base its choice on them.
            MediaTrack description;
            description.index = i;
            description.type = transcodeMediaType(parameters->codec_type);
            description.codecName = avcodec_get_name(parameters->codec_id);
            description.hasDecoder = avcodec_find_decoder(parameters->codec_id) != nullptr;
            const bool picture = description.type == MediaType::Video &&
                                 !(track.input->disposition & AV_DISPOSITION_ATTACHED_PIC);
            const bool sound = description.type == MediaType::Audio;
            // The selector is asked about sound and real pictures only, never about subtitles or
            // cover pictures. With an empty selector nothing is encoded, and a track is copied or
            // left out. A selected track that cannot be decoded or encoded fails the whole run; it
            // does not fall back to copying.
            if ((picture || sound) && reencode_ && reencode_(description)) {
                track.route = TrackRoute::Encode;
                Status ready = picture ? openPictureCoders(track) : openSoundCoders(track);
                if (!ready) return ready;
            } else if ((picture || sound || description.type == MediaType::Subtitle) &&
                       avformat_query_codec(raw->oformat, parameters->codec_id, FF_COMPLIANCE_NORMAL) == 1) {
                // Reached only when the muxer answers 1, a definite yes, for this codec; 0 for no
                // and a negative answer for unknown both leave the track out.
                track.route = TrackRoute::Copy;
                track.output = avformat_new_stream(raw, nullptr);
                if (!track.output) return fail("A movie track cannot be made.");
                avcodec_parameters_copy(track.output->codecpar, parameters);
                // The muxer picks the tag for its own container.
                track.output->codecpar->codec_tag = 0;
                // Only a wish: writing the header may change the time base, so packets are
                // rescaled to the stream's actual one when they are written.
                track.output->time_base = track.input->time_base;
            } else {
                logMessage("Track " + std::to_string(i) + " (" + description.codecName +
                           ") cannot be kept in a modern movie; it is left out.");
                // No output stream exists for this track, so the metadata and disposition steps
                // below must be skipped.
                continue;
            }
            av_dict_copy(&track.output->metadata, track.input->metadata, 0);
            track.output->disposition = track.input->disposition;
        }
        copyChapters();

        // Creates or empties the destination file. From here on a failure can leave an unfinished
        // file behind.
        const int opened = avio_open(&raw->pb, destination_.c_str(), AVIO_FLAG_WRITE);
        if (opened < 0) return failWith("The file " + destination_ + " cannot be written", opened);
        const int written = avformat_write_header(raw, nullptr);
        if (written < 0) return failWith("The movie " + destination_ + " cannot be started", written);
        return {};
    }

    // Shared by picture and sound tracks. The decoder is set up from the container's parameters
    // before it is opened, since codecs such as H.264 and AAC often keep their setup data there
    // and not in the packets.
    Status openDecoder(TranscodeTrack& track) {
        const AVCodec* codec = avcodec_find_decoder(track.input->codecpar->codec_id);
        if (!codec) return fail("A track of " + source_ + " cannot be decoded.");
        track.decoder.reset(avcodec_alloc_context3(codec));
        if (!track.decoder) return fail("A decoder cannot be made.");
        avcodec_parameters_to_context(track.decoder.get(), track.input->codecpar);
        // Tells the decoder the unit of the packet timestamps; the frames it returns are then read
        // in the input stream's time base.
        track.decoder->pkt_timebase = track.input->time_base;
        // Zero lets the library choose the number of threads.
        track.decoder->thread_count = 0;
        const int opened = avcodec_open2(track.decoder.get(), codec, nullptr);
        if (opened < 0) return failWith("A track of " + source_ + " cannot be decoded", opened);
        return {};
    }

    // Opens the decoder, picks an encoder by whether the pixel format has alpha, and adds the
    // output stream last. The container's parameters supply the size and format, so the encoder is
    // ready before the first frame is decoded; addPicture later checks each frame against that
    // size.
    Status openPictureCoders(TranscodeTrack& track) {
        if (Status decoder = openDecoder(track); !decoder) return decoder;
        const AVCodecParameters* parameters = track.input->codecpar;
        if (parameters->width <= 0 || parameters->height <= 0 || parameters->width > maximumPictureSide ||
            parameters->height > maximumPictureSide)
            return fail("A picture track of " + source_ + " has no usable size.");
        const auto sourceFormat = static_cast<AVPixelFormat>(parameters->format);
        const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(sourceFormat);
        // Palette formats are flagged as having alpha, yet the legacy palettes hold none.
        const bool alpha = descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA) &&
                           !(descriptor->flags & AV_PIX_FMT_FLAG_PAL);
        // Alpha needs the ProRes 4444 route, because the 4:2:0 format used with libx264 has no
        // alpha plane.
        const AVCodec* codec = avcodec_find_encoder_by_name(alpha ? "prores_ks" : "libx264");
        if (!codec)
            return fail(std::string("The encoder ") + (alpha ? "prores_ks" : "libx264") + " is missing.");
        track.encoder.reset(avcodec_alloc_context3(codec));
        AVCodecContext* encoder = track.encoder.get();
        if (!encoder) return fail("An encoder cannot be made.");
        encoder->pix_fmt = alpha ? AV_PIX_FMT_YUVA444P10LE : AV_PIX_FMT_YUV420P;
        // 4:2:0 needs even sides: the odd last row or column is cut rather than the picture scaled.
        encoder->width = alpha ? parameters->width : std::max(2, parameters->width & ~1);
        // Clearing the lowest bit rounds down to an even number: 1081 rows become 1080, and 1080
        // stays. The alpha route is 4:4:4 and keeps odd sides.
        encoder->height = alpha ? parameters->height : std::max(2, parameters->height & ~1);
        encoder->sample_aspect_ratio = parameters->sample_aspect_ratio;
        // Pictures keep the input's ticks, so addPicture can hand timestamps over unchanged and
        // uneven frame spacing survives.
        encoder->time_base = track.input->time_base;
        AVRational rate = av_guess_frame_rate(input_.get(), track.input, nullptr);
        if (rate.num > 0 && rate.den > 0) {
            encoder->framerate = rate;
            // At 25 frames a second and a time base of 1/600 this is 24 ticks. With a time base
            // too coarse for the rate the division could round to 0, so at least one tick is kept.
            track.frameTicks = std::max<std::int64_t>(1, av_rescale_q(1, av_inv_q(rate), encoder->time_base));
        }
        encoder->thread_count = 0;
        if (alpha) {
            av_opt_set(encoder->priv_data, "profile", "4444", 0);
        } else {
            av_opt_set_int(encoder->priv_data, "crf", transcodeCrf, 0);
        }
        // Such containers store the codec headers once for the track instead of in the stream. The
        // flag has to be set before the encoder is opened, because that is when the headers are
        // made.
        if (output_->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        const int opened = avcodec_open2(encoder, codec, nullptr);
        if (opened < 0) return failWith("The picture encoder cannot be started", opened);
        track.output = avformat_new_stream(output_.get(), nullptr);
        if (!track.output) return fail("A movie track cannot be made.");
        // Must follow avcodec_open2, which fills in the extradata that the muxer writes into the
        // header.
        avcodec_parameters_from_context(track.output->codecpar, encoder);
        track.output->time_base = encoder->time_base;
        track.output->avg_frame_rate = encoder->framerate;
        return {};
    }

    // Opens the decoder, the AAC encoder, the resampler between them and the FIFO that cuts the
    // sound into encoder frames. The channel count stays as it is; sample format, rate and channel
    // layout may change on the way.
    Status openSoundCoders(TranscodeTrack& track) {
        if (Status decoder = openDecoder(track); !decoder) return decoder;
        const AVCodecContext* decoder = track.decoder.get();
        const int channels = decoder->ch_layout.nb_channels;
        if (decoder->sample_rate <= 0 || channels <= 0 || channels > 8)
            return fail("A sound track of " + source_ + " has no usable format.");
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec) return fail("The AAC encoder is missing.");
        track.encoder.reset(avcodec_alloc_context3(codec));
        AVCodecContext* encoder = track.encoder.get();
        if (!encoder) return fail("An encoder cannot be made.");
        encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
        // Sound at 96000 comes down to 48000, while 44100 stays at 44100.
        encoder->sample_rate = std::min(decoder->sample_rate, transcodeMaximumSampleRate);
        av_channel_layout_default(&encoder->ch_layout, channels);
        encoder->time_base = AVRational{1, encoder->sample_rate};
        if (output_->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        const int opened = avcodec_open2(encoder, codec, nullptr);
        if (opened < 0) return failWith("The sound encoder cannot be started", opened);

        SwrContext* resampler = nullptr;
        AVChannelLayout inputLayout{};
        // Some files give only a channel count without saying which speaker each channel is for.
        // The resampler needs a real layout, so the usual one for that count stands in.
        if (decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&inputLayout, channels);
        else
            av_channel_layout_copy(&inputLayout, &decoder->ch_layout);
        const int made =
            swr_alloc_set_opts2(&resampler, &encoder->ch_layout, encoder->sample_fmt, encoder->sample_rate,
                                &inputLayout, decoder->sample_fmt, decoder->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&inputLayout);
        // Taken over before the result is tested, so a resampler that was made but cannot be
        // started is still freed.
        track.resampler.reset(resampler);
        if (made < 0 || swr_init(resampler) < 0)
            return fail("The sound of " + source_ + " cannot be resampled.");
        // Only a starting size: the FIFO grows when more is written than fits.
        track.fifo.reset(
            av_audio_fifo_alloc(encoder->sample_fmt, channels, std::max(encoder->frame_size, 1024)));
        if (!track.fifo) return fail("Out of memory.");

        track.output = avformat_new_stream(output_.get(), nullptr);
        if (!track.output) return fail("A movie track cannot be made.");
        avcodec_parameters_from_context(track.output->codecpar, encoder);
        track.output->time_base = encoder->time_base;
        return {};
    }

    // Chapters are extras: when memory runs out, those copied so far are kept and the conversion
    // goes on. It has to run before the header is written so that the muxer sees them.
    void copyChapters() {
        for (unsigned i = 0; i < input_->nb_chapters; ++i) {
            const AVChapter* from = input_->chapters[i];
            // Allocated with the library's own functions because the output context takes
            // ownership of each chapter and frees it together with the array.
            auto* to = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
            if (!to) return;
            to->id = from->id;
            to->time_base = from->time_base;
            to->start = from->start;
            to->end = from->end;
            av_dict_copy(&to->metadata, from->metadata, 0);
            void* grown = av_realloc_array(output_->chapters, output_->nb_chapters + 1, sizeof(AVChapter*));
            if (!grown) {
                av_dict_free(&to->metadata);
                av_free(to);
                return;
            }
            // The old array may have moved, so the new address is stored before the count grows.
            // The count then covers only filled entries.
            output_->chapters = static_cast<AVChapter**>(grown);
            output_->chapters[output_->nb_chapters++] = to;
        }
    }

    // Reads the source to its end and sends each packet along its track's route. Afterwards it
    // empties the encoded tracks stage by stage, since decoder, resampler, FIFO and encoder may
    // each still hold data.
    Status stream() {
        PacketPtr packet(av_packet_alloc());
        frame_.reset(av_frame_alloc());
        encoded_.reset(av_packet_alloc());
        if (!packet || !frame_ || !encoded_) return fail("Out of memory.");
        for (;;) {
            const int read = av_read_frame(input_.get(), packet.get());
            if (read == AVERROR_EOF) break;
            if (read < 0) return failWith("The movie " + source_ + " cannot be read to its end", read);
            const auto index = static_cast<std::size_t>(packet->stream_index);
            // Some containers reveal new streams only while being read. Those have no entry in
            // tracks_, so their packets are skipped.
            if (index >= tracks_.size()) {
                av_packet_unref(packet.get());
                continue;
            }
            TranscodeTrack& track = tracks_[index];
            Status handled;
            if (track.route == TrackRoute::Copy) {
                av_packet_rescale_ts(packet.get(), track.input->time_base, track.output->time_base);
                // Left-out tracks shift the numbering: when input track 1 of 0, 1 and 2 is
                // dropped, track 2 becomes output stream 1.
                packet->stream_index = track.output->index;
                // The byte position refers to the source file and means nothing in the new one.
                packet->pos = -1;
                const int written = av_interleaved_write_frame(output_.get(), packet.get());
                if (written < 0)
                    handled = failWith("The movie " + destination_ + " cannot be written", written);
            } else if (track.route == TrackRoute::Encode) {
                handled = decode(track, packet.get());
            }
            // Needed for decoded and dropped packets. A copied one has already been taken over by
            // the muxer and is blank, for which this does nothing.
            av_packet_unref(packet.get());
            if (!handled) return handled;
        }
        for (TranscodeTrack& track : tracks_) {
            if (track.route != TrackRoute::Encode) continue;
            // The order matters: the decoder's last frames must reach the FIFO before its short
            // remainder is cut, and the encoder takes no more frames once it has been flushed.
            if (Status drained = decode(track, nullptr); !drained) return drained;
            if (track.fifo) {
                if (Status rest = encodeSound(track, true); !rest) return rest;
            }
            if (Status flushed = encode(track, nullptr); !flushed) return flushed;
        }
        return {};
    }

    // Sends one packet and then takes out every frame that is ready, so the decoder has room for
    // the next packet. A null packet starts the drain, and the loop then runs until the decoder
    // reports its end.
    Status decode(TranscodeTrack& track, const AVPacket* packet) {
        const int sent = avcodec_send_packet(track.decoder.get(), packet);
        if (sent < 0 && sent != AVERROR_EOF)
            return failWith("A frame of " + source_ + " cannot be decoded", sent);
        for (;;) {
            const int received = avcodec_receive_frame(track.decoder.get(), frame_.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return {};
            if (received < 0) return failWith("A frame of " + source_ + " cannot be decoded", received);
            Status handled = track.fifo ? addSound(track) : addPicture(track);
            av_frame_unref(frame_.get());
            if (!handled) return handled;
        }
    }

    Status addPicture(TranscodeTrack& track) {
        AVCodecContext* encoder = track.encoder.get();
        const AVFrame* source = frame_.get();
        // The encoder's size is fixed once it is open, so a smaller frame cannot fill it. A larger
        // one is let through and cropped to the top left, which is how an odd last row or column
        // disappears.
        if (source->width < encoder->width || source->height < encoder->height)
            return fail("A frame of " + source_ + " changes the picture size.");
        // The cached call either returns the context it was given or frees it and makes another,
        // so ownership is released first. The pixel format comes from the frame, so a change of
        // format midway gets a new scaler.
        track.scaler.reset(sws_getCachedContext(track.scaler.release(), encoder->width, encoder->height,
                                                static_cast<AVPixelFormat>(source->format), encoder->width,
                                                encoder->height, encoder->pix_fmt, transcodeScaleFlags,
                                                nullptr, nullptr, nullptr));
        if (!track.scaler) return fail("A frame of " + source_ + " cannot be converted.");
        FramePtr picture(av_frame_alloc());
        if (!picture) return fail("Out of memory.");
        picture->format = encoder->pix_fmt;
        picture->width = encoder->width;
        picture->height = encoder->height;
        if (av_frame_get_buffer(picture.get(), 0) < 0) return fail("Out of memory.");
        sws_scale(track.scaler.get(), source->data, source->linesize, 0, encoder->height, picture->data,
                  picture->linesize);
        // The best-effort timestamp also covers frames whose own one is missing or unreliable. No
        // rescaling is needed because the encoder shares the input's time base.
        std::int64_t pts = source->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE) pts = source->pts;
        picture->pts = pts;
        picture->pkt_duration = source->pkt_duration;
        return encode(track, picture.get());
    }

    // Converts one decoded frame to the encoder's format, appends it to the FIFO and encodes as
    // many whole frames as that makes possible. Decoded and encoded frames may differ in length,
    // so one call can produce no packets or several.
    Status addSound(TranscodeTrack& track) {
        AVCodecContext* encoder = track.encoder.get();
        if (!track.sawFrame) {
            // The first samples keep their place in time.
            track.sawFrame = true;
            const std::int64_t pts = frame_->best_effort_timestamp;
            if (pts != AV_NOPTS_VALUE)
                track.nextAudioPts = av_rescale_q(pts, track.input->time_base, encoder->time_base);
        }
        // An upper bound that counts the samples the resampler still holds from earlier calls; the
        // real number comes from swr_convert.
        const int capacity = swr_get_out_samples(track.resampler.get(), frame_->nb_samples);
        if (capacity < 0) return fail("The sound of " + source_ + " cannot be resampled.");
        FramePtr converted(av_frame_alloc());
        if (!converted) return fail("Out of memory.");
        converted->format = encoder->sample_fmt;
        converted->sample_rate = encoder->sample_rate;
        av_channel_layout_copy(&converted->ch_layout, &encoder->ch_layout);
        // A frame buffer cannot be allocated for zero samples.
        converted->nb_samples = std::max(capacity, 1);
        if (av_frame_get_buffer(converted.get(), 0) < 0) return fail("Out of memory.");
        const int samples =
            swr_convert(track.resampler.get(), converted->data, converted->nb_samples,
                        const_cast<const std::uint8_t**>(frame_->extended_data), frame_->nb_samples);
        if (samples < 0) return fail("The sound of " + source_ + " cannot be resampled.");
        if (samples > 0 && av_audio_fifo_write(track.fifo.get(), reinterpret_cast<void**>(converted->data),
                                               samples) < samples)
            return fail("Out of memory.");
        return encodeSound(track, false);
    }

    // Feeds the encoder whole frames from the FIFO; at the end also what the resampler holds and
    // the last short frame.
    Status encodeSound(TranscodeTrack& track, bool last) {
        AVCodecContext* encoder = track.encoder.get();
        const int frameSize = encoder->frame_size > 0 ? encoder->frame_size : 1024;
        if (last) {
            FramePtr tail(av_frame_alloc());
            if (!tail) return fail("Out of memory.");
            tail->format = encoder->sample_fmt;
            tail->sample_rate = encoder->sample_rate;
            av_channel_layout_copy(&tail->ch_layout, &encoder->ch_layout);
            tail->nb_samples = frameSize;
            if (av_frame_get_buffer(tail.get(), 0) < 0) return fail("Out of memory.");
            for (;;) {
                // A null input makes the resampler give out what it has held back; zero samples
                // mean it is empty.
                const int samples = swr_convert(track.resampler.get(), tail->data, frameSize, nullptr, 0);
                if (samples <= 0) break;
                av_audio_fifo_write(track.fifo.get(), reinterpret_cast<void**>(tail->data), samples);
            }
        }
        // With frames of 1024 and 2500 samples waiting, an ordinary call sends two frames and
        // leaves 452 for later. The last call sends those 452 as a short frame, which such an
        // encoder accepts only at the end.
        while (av_audio_fifo_size(track.fifo.get()) >= frameSize ||
               (last && av_audio_fifo_size(track.fifo.get()) > 0)) {
            const int count = std::min(frameSize, av_audio_fifo_size(track.fifo.get()));
            FramePtr chunk(av_frame_alloc());
            if (!chunk) return fail("Out of memory.");
            chunk->format = encoder->sample_fmt;
            chunk->sample_rate = encoder->sample_rate;
            av_channel_layout_copy(&chunk->ch_layout, &encoder->ch_layout);
            chunk->nb_samples = count;
            if (av_frame_get_buffer(chunk.get(), 0) < 0) return fail("Out of memory.");
            if (av_audio_fifo_read(track.fifo.get(), reinterpret_cast<void**>(chunk->data), count) < count)
                return fail("The sound of " + source_ + " cannot be resampled.");
            chunk->pts = track.nextAudioPts;
            track.nextAudioPts += count;
            if (Status encoded = encode(track, chunk.get()); !encoded) return encoded;
        }
        return {};
    }

    // Sends one frame, or null to flush, and writes every packet the encoder has ready. An encoder
    // may hold frames back, so the packets written here can belong to earlier frames.
    Status encode(TranscodeTrack& track, const AVFrame* frame) {
        AVCodecContext* encoder = track.encoder.get();
        const int sent = avcodec_send_frame(encoder, frame);
        if (sent < 0 && sent != AVERROR_EOF) return failWith("A frame cannot be encoded", sent);
        for (;;) {
            const int received = avcodec_receive_packet(encoder, encoded_.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return {};
            if (received < 0) return failWith("A frame cannot be encoded", received);
            // Has to come before the rescaling, because frameTicks is in encoder ticks. Sound
            // tracks leave it at 0 and keep the encoder's duration.
            if (encoded_->duration <= 0 && track.frameTicks > 0) encoded_->duration = track.frameTicks;
            av_packet_rescale_ts(encoded_.get(), encoder->time_base, track.output->time_base);
            encoded_->stream_index = track.output->index;
            // The muxer holds packets back until it can write all tracks in order of time, so a
            // write error may concern an earlier packet, even one of another track.
            const int written = av_interleaved_write_frame(output_.get(), encoded_.get());
            av_packet_unref(encoded_.get());
            if (written < 0) return failWith("The movie " + destination_ + " cannot be written", written);
        }
    }

    // The trailer completes the file with the data the muxer gathered while writing. The file is
    // closed here and not left to the deleter because the last buffered bytes are written at
    // closing, and a failure then, such as a full disk, must be reported.
    Status finish() {
        const int trailer = av_write_trailer(output_.get());
        if (trailer < 0) return failWith("The movie " + destination_ + " cannot be finished", trailer);
        const int closed = avio_closep(&output_->pb);
        if (closed < 0) return failWith("The movie " + destination_ + " cannot be written", closed);
        return {};
    }

    const std::string& source_;
    const std::string& destination_;
    const MovieTranscoder::TrackSelector& reencode_;
    std::unique_ptr<AVFormatContext, InputFormatCloser> input_;
    std::unique_ptr<AVFormatContext, OutputFormatCloser> output_;
    std::vector<TranscodeTrack> tracks_;
    // Shared by all tracks, as is encoded_: one frame or packet is in work at a time, and it is
    // emptied before the next is received.
    FramePtr frame_;
    PacketPtr encoded_;
};

} // namespace

// Returns only when the whole movie is written or a step has failed. Leaving the function frees
// the coders and closes both files on either path.
Status MovieTranscoder::transcode(const std::string& source, const std::string& destination,
                                  const TrackSelector& reencode) {
    Transcoding transcoding(source, destination, reencode);
    return transcoding.run();
}

} // namespace vtl
