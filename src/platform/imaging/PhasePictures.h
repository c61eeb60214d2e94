#pragma once
// Pictures in memory scaled or moved by part of a pixel, each resampled once into pixels that then
// land on whole pixels of the target: a draw of one, cut into bands of rows, copies its rows over
// the target instead of resampling it again in every band it crosses. A picture is made for its
// source, its scale and its sub-pixel phase, and shared by every draw that asks for the same three
// (the shadow every shape of a look casts, at one phase of the view's grid). The phase is the
// draw's own, to a hair: a picture off by a fraction of a pixel differs from the resampled one by a
// level here and there, and through a stack of translucent pictures those levels add up. A picture
// is made when a third draw asks for it (the first ones are left to the context): making one whole,
// keeping it and copying it costs about what resampling it where it lies does, and pays only when
// many draws share it. What is kept between draws stays within a byte limit, the least recently
// asked for going first.
// Owned by whoever draws many pictures into one target (RasterTargetDrawing); one thread at a time
// asks and makes, any number of threads draw the pictures made.

#include "platform/foundation/Geometry.h"
#include "platform/imaging/CIImage.h"
#include "platform/imaging/PixelSpan.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace vtl {

class PhasePictures {
public:
    static constexpr std::size_t defaultKeptBytes = std::size_t(32) << 20;
    // Draws that ask for a picture before one is made: the first ones are left to the context.
    static constexpr int asksBeforeMaking = 3;
    // Phases asked for and not made that are remembered at most.
    static constexpr std::size_t rememberedAsks = 1 << 16;

    explicit PhasePictures(std::size_t keptBytes = defaultKeptBytes);
    ~PhasePictures();
    PhasePictures(const PhasePictures&) = delete;
    PhasePictures& operator=(const PhasePictures&) = delete;

    class Picture;
    // A draw served by a picture made for its phase: the picture's pixels moved by whole pixels,
    // limited to the pixels the draw covers.
    struct Draw {
        std::shared_ptr<const Picture> picture;
        int moveX = 0, moveY = 0;
        PixelRegion covered;
    };

    // The draw of the image's part `fromRect` into `inRect` (pixels of the target `target`), as a
    // context draws it, served by a picture for its phase: found, or to be made by makePending().
    // None for the first draws that ask for a phase, and where the draw needs no resampling,
    // resamples more than pixels in memory by a scale and a move, or shows too little of a large
    // picture: the context draws it then.
    std::optional<Draw> prepare(const CIImage& image, const Rect& inRect, const Rect& fromRect,
                                const PixelRegion& target);
    // Makes the pictures asked for since the last time, side by side on `workers` threads of the
    // pool.
    void makePending(int workers);
    // The draw's pixels over the target (its whole view) within `within`, as a source-over. False
    // when its picture was not made: the context draws it then.
    static bool drawWithin(const Draw& draw, PixelSpan target, const PixelRegion& within);
    // Lets go of what is kept beyond the limits, the least recently asked for first (draws prepared
    // keep their pictures meanwhile), and of the pictures of sources gone.
    void trim();

    // Pictures made so far, and draws served by a picture made before.
    std::uint64_t madeCount() const { return made_; }
    std::uint64_t reusedCount() const { return reused_; }
    std::size_t keptBytes() const { return keptBytes_; }

private:
    struct Key {
        const void* source;
        std::int64_t scaleX, scaleY;
        std::int64_t phaseX, phaseY;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };
    struct Source;

    std::shared_ptr<Source> sourceOf(const detail::ImageNodeRef& node);
    void forget(std::list<std::shared_ptr<Picture>>::iterator kept);

    std::size_t limitBytes_;
    // The pixels of each source asked for, found while it lives.
    std::map<const void*, std::shared_ptr<Source>> sources_;
    std::unordered_map<Key, std::list<std::shared_ptr<Picture>>::iterator, KeyHash> byKey_;
    // How often each phase not made yet was asked for.
    std::unordered_map<Key, int, KeyHash> asked_;
    // Most recently asked for first.
    std::list<std::shared_ptr<Picture>> kept_;
    std::vector<std::shared_ptr<Picture>> pending_;
    std::size_t keptBytes_ = 0;
    std::uint64_t made_ = 0, reused_ = 0;
};

} // namespace vtl
