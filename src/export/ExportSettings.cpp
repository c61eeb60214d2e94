/*
 * Keeps the export choices within their ranges as they are set, derives the size and bit rate from
 * them, and hands the result to the exporter in `applyTo`.
 */
#include "export/ExportSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vtl {

ExportSettings::ExportSettings(Size canvasSize)
    : canvasSize_(canvasSize) {}

void ExportSettings::setScalingPercent(int percent) {
    scalingPercent_ = std::clamp(percent, minimumScalingPercent, maximumScalingPercent);
}

Size ExportSettings::exportSize() const {
    return Size{canvasSize_.width * scalingPercent_ / 100.0, canvasSize_.height * scalingPercent_ / 100.0};
}

std::string ExportSettings::resultingSizeText() const {
    const Size size = exportSize();
    char text[64];
    // Half of a 1281 x 721 canvas is 640.5 x 360.5 and reads "640 x 360".
    std::snprintf(text, sizeof text, "%d x %d", int(std::floor(size.width)), int(std::floor(size.height)));
    return text;
}

bool ExportSettings::showsSizeWarning() const {
    const Size size = exportSize();
    // Either side alone is enough: a 1920 x 1080 canvas at 200 percent just fits, at 201 percent
    // it warns.
    return videoCodec_ == ExportVideoCodec::H264 &&
           (size.width > maximumH264Width || size.height > maximumH264Height);
}

void ExportSettings::setVideoCodec(ExportVideoCodec codec) {
    videoCodec_ = codec;
    if (codec == ExportVideoCodec::H264) audioCodec_ = 0;
}

void ExportSettings::setFrameRate(int framesPerSecond) {
    // Another value, such as 29, leaves the previous rate in place.
    if (std::find(frameRates.begin(), frameRates.end(), framesPerSecond) != frameRates.end())
        frameRate_ = framesPerSecond;
}

void ExportSettings::setBitrateUnits(std::uint64_t units) {
    bitrateUnits_ = std::clamp(units, minimumBitrateUnits, maximumBitrateUnits);
}

std::uint64_t ExportSettings::bitsPerSecond() const {
    // The default 2930 units give 3,000,320 bits per second.
    return bitrateControlsEnabled() ? bitrateUnits_ * bitrateUnitBits : 0;
}

void ExportSettings::applyTo(VTLMovieExporter& exporter, const std::string& path) const {
    exporter.setExportPath(path);
    exporter.setVideoCodec(videoCodec_);
    exporter.setAudioCodec(audioCodec_);
    exporter.setBitrate(bitsPerSecond());
    // The canvas goes over unscaled; the percentage follows separately as the scaling factor.
    exporter.setExportSize(canvasSize_);
    exporter.setFrameRate(frameRate_);
    exporter.setExportScalingFactor(scalingFactor());
}

} // namespace vtl
