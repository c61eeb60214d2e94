#pragma once
// What the export settings sheet chooses, and the rules between its controls: the size as a share
// of the canvas, the codec (the audio codec and bit rate only with H.264), the frame rate and the
// bit rate. The bit rate is kept in the controls' unit (1024 bits per second) and clamped to their
// range, so untouched controls and typed values mean the same. Qt-free; owned by the sheet.

#include "export/MovieExportPath.h"
#include "export/VTLMovieExporter.h"
#include "platform/foundation/Geometry.h"

#include <array>
#include <cstdint>
#include <string>

namespace vtl {

class ExportSettings {
public:
    static constexpr int minimumScalingPercent = 10;
    static constexpr int maximumScalingPercent = 400;
    static constexpr std::array<int, 8> frameRates = {10, 12, 15, 24, 25, 30, 50, 60};
    static constexpr int defaultFrameRate = 60;
    static constexpr std::uint64_t bitrateUnitBits = 1024;
    static constexpr std::uint64_t minimumBitrateUnits = 100;
    static constexpr std::uint64_t maximumBitrateUnits = 100000;
    // About three million bits per second.
    static constexpr std::uint64_t defaultBitrateUnits = 2930;
    // H.264 takes no larger picture.
    static constexpr int maximumH264Width = 3840;
    static constexpr int maximumH264Height = 2160;

    explicit ExportSettings(Size canvasSize);

    Size canvasSize() const { return canvasSize_; }
    int scalingPercent() const { return scalingPercent_; }
    // Clamped to the slider's range.
    void setScalingPercent(int percent);
    float scalingFactor() const { return float(scalingPercent_) / 100.0f; }
    Size exportSize() const;
    // "960 x 540": the floor of each side.
    std::string resultingSizeText() const;
    bool showsSizeWarning() const;

    ExportVideoCodec videoCodec() const { return videoCodec_; }
    // H.264 sets the audio codec back to the first.
    void setVideoCodec(ExportVideoCodec codec);
    std::int32_t audioCodec() const { return audioCodec_; }
    void setAudioCodec(std::int32_t codec) { audioCodec_ = codec; }
    bool audioCodecEnabled() const { return videoCodec_ == ExportVideoCodec::H264; }
    bool automaticBitrateEnabled() const { return videoCodec_ == ExportVideoCodec::H264; }
    bool bitrateControlsEnabled() const {
        return videoCodec_ == ExportVideoCodec::H264 && !wantsAutomaticBitrate_;
    }
    // The file suffix the save panel allows.
    std::string fileSuffix() const { return movieFileSuffix(videoCodec_); }

    int frameRate() const { return frameRate_; }
    // Only the offered rates are taken.
    void setFrameRate(int framesPerSecond);

    bool wantsAutomaticBitrate() const { return wantsAutomaticBitrate_; }
    void setWantsAutomaticBitrate(bool automatic) { wantsAutomaticBitrate_ = automatic; }
    std::uint64_t bitrateUnits() const { return bitrateUnits_; }
    // Clamped to the controls' range.
    void setBitrateUnits(std::uint64_t units);
    // Bits per second the encoder is asked for; 0: its own choice.
    std::uint64_t bitsPerSecond() const;

    // Sets everything chosen on the exporter, with the movie's path.
    void applyTo(VTLMovieExporter& exporter, const std::string& path) const;

private:
    Size canvasSize_;
    int scalingPercent_ = 100;
    ExportVideoCodec videoCodec_ = ExportVideoCodec::H264;
    std::int32_t audioCodec_ = 0;
    int frameRate_ = defaultFrameRate;
    bool wantsAutomaticBitrate_ = true;
    std::uint64_t bitrateUnits_ = defaultBitrateUnits;
};

} // namespace vtl
