/*
 * Plans which movie times are pictured for the timeline, how large a thumbnail is and where each
 * one is drawn. The schedule lets one picture fill one, two or four consecutive slots, so slot i
 * stands for second i / 3 whatever the movie's length. thumbnailPlacements counts on that when it
 * turns a time into a slot through thumbnailIndexAtTime. Nothing is kept between calls, and
 * unusable input gives an empty result or slot 0.
 */
#include "tracks/MovieThumbnailLayout.h"

#include <cmath>

namespace vtl {

ThumbnailSchedule thumbnailSchedule(double durationSeconds) {
    ThumbnailSchedule schedule;
    if (!std::isfinite(durationSeconds) || durationSeconds <= 0) return schedule;
    const auto all = static_cast<std::size_t>(std::ceil(durationSeconds * thumbnailsPerSecond));
    if (durationSeconds <= 1800) {
        schedule.copiesPerImage = 1;
        schedule.total = all;
    } else if (durationSeconds <= 3600) {
        schedule.copiesPerImage = 2;
        // Rounds down, while the times below also cover a last partial group, so total can be one
        // less than times.size(). In the four-copy case 3601 s gives 10803 / 4 = 2700, but 2701
        // times.
        schedule.total = all / 2;
    } else {
        schedule.copiesPerImage = 4;
        schedule.total = all / 4;
    }
    schedule.spacingSeconds = static_cast<double>(schedule.copiesPerImage) / thumbnailsPerSecond;
    // Counted in whole thirds of a second so that no time drifts over a long movie, and rounded up:
    // a third of a second rounded down would fall into the picture before the one it names.
    for (std::size_t i = 0;; ++i) {
        const double thirds = static_cast<double>(i * schedule.copiesPerImage);
        if (thirds / thumbnailsPerSecond >= durationSeconds) break;
        // Slot 1 becomes 3334 / 10000 s, because 3333 would lie just before 1/3 s.
        schedule.times.push_back(
            MediaTime{static_cast<std::int64_t>(std::ceil(thirds * thumbnailTimeScale / thumbnailsPerSecond)),
                      thumbnailTimeScale});
    }
    return schedule;
}

ThumbnailSize thumbnailSizeForPicture(double widthPixels, double heightPixels) {
    const float width = static_cast<float>(widthPixels);
    const float height = static_cast<float>(heightPixels);
    // The negated comparisons also reject NaN, which a plain width < 1 would let through.
    if (!(width >= 1) || !(height >= 1) || !std::isfinite(width) || !std::isfinite(height)) return {};
    const float factor = height / static_cast<float>(thumbnailHeightPixels);
    // A 1920 × 1080 picture has factor 8.18 and becomes 235 × 132. One of 1 × 1000 rounds to width
    // 0 and is refused below.
    const float thumbWidth = std::round(width / factor);
    const float thumbHeight = std::round(height / factor);
    // Pictures far wider than high would give absurd strips; none is drawn then.
    if (!(thumbWidth >= 1) || thumbWidth > 16384) return {};
    return ThumbnailSize{static_cast<int>(thumbWidth), static_cast<int>(thumbHeight)};
}

std::size_t thumbnailIndexAtTime(double seconds) {
    const float index = std::floor(static_cast<float>(seconds) * static_cast<float>(thumbnailsPerSecond));
    // Catches NaN as well as negative times. The cap on the next line keeps the conversion to an
    // integer defined for huge or infinite values.
    if (!(index > 0)) return 0;
    if (index >= 1e15f) return static_cast<std::size_t>(1e15);
    return static_cast<std::size_t>(index);
}

std::vector<ThumbnailPlacement> thumbnailPlacements(Size clipSize, double fromSecond, double pixelsPerSecond,
                                                    Point origin, double scrubTime, Size thumbnailSize,
                                                    std::size_t thumbnailCount) {
    std::vector<ThumbnailPlacement> placements;
    const float thumbWidth = static_cast<float>(thumbnailSize.width);
    const float thumbHeight = static_cast<float>(thumbnailSize.height);
    if (thumbnailCount == 0 || !(thumbWidth > 0) || !(thumbHeight > 0) || !(pixelsPerSecond > 0) ||
        !std::isfinite(pixelsPerSecond))
        return placements;
    // Drawing starts at a multiple of the thumbnail width at or left of the clip: origin.x 500
    // with width 235 gives 470.
    const double startX = std::floor(origin.x / thumbWidth) * thumbWidth;
    // The picture at startX shows fromSecond, so the clip's own left edge lies a little later. The
    // scrub time moves by the same amount to meet the slot drawn under it.
    if (scrubTime > 0) scrubTime = (origin.x - startX) / pixelsPerSecond + scrubTime;
    const double scale = std::floor(clipSize.height) / thumbHeight;
    const double drawWidth = std::round(thumbWidth * scale);
    const double drawHeight = std::round(scale * thumbHeight);
    const double limit = origin.x + clipSize.width + drawWidth;
    // A clip less than one pixel high floors to scale 0 and so to width 0, which would never
    // advance the loop below.
    if (limit < 0 || !(drawWidth > 0)) return placements;
    const float secondsPerThumb = static_cast<float>(drawWidth / pixelsPerSecond);
    const float fromIndex = static_cast<float>(fromSecond) / secondsPerThumb;
    for (std::size_t k = 0;; ++k) {
        // With drawWidth 118 at 59 pixels per second a thumbnail spans 2 s, so from second 3 the
        // times are 3, 5, 7 and the slots 9, 15, 21.
        double time = (static_cast<double>(k) + fromIndex) * secondsPerThumb;
        if (scrubTime > 0 && time < scrubTime && scrubTime < time + secondsPerThumb) time = scrubTime;
        const std::size_t index = thumbnailIndexAtTime(time);
        if (index >= thumbnailCount) break;
        placements.push_back(
            {index, Rect(startX + static_cast<double>(k) * drawWidth, origin.y, drawWidth, drawHeight)});
        if (static_cast<double>(k + 1) * drawWidth > limit) break;
    }
    return placements;
}

} // namespace vtl
