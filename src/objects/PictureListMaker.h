#pragma once
// An object's picture list at one time (what createScaledImagesForTime gives with its shadow and
// frame) planned on the model's thread and made later by the thread that draws: the values the
// pictures show are read when it is planned, and making it reads nothing else, whatever becomes of
// the object meanwhile. What the making keeps for the frames after (each image under its cache
// path and stamp, with the stamp objects that make it alike share it under) comes with the list,
// for the renderer to keep on the model's thread. Made by the kinds that can
// (CompositionRectangularObject::planPicturesAt); made once, on any thread.

#include "platform/foundation/Geometry.h"
#include "platform/imaging/CIImage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vtl {

class SharedPictureShelf;

struct KeptPicture {
    std::string cachePath;
    std::uint64_t stamp = 0;
    // Where objects whose images are alike share it.
    std::optional<std::uint64_t> shared;
    // None removes the entry.
    CIImage image;
};

class PictureListMaker {
public:
    virtual ~PictureListMaker() = default;

    struct Made {
        std::vector<CIImage> list;
        std::vector<KeptPicture> kept;
    };
    // The object's rectangle at the time, by which the planning places the pictures.
    virtual Rect rect() const = 0;
    // A stamp of the list the values make, taken from the values alone: equal stamps, equal lists.
    // None where only making it tells (a rebuild asked for).
    virtual std::optional<std::uint64_t> stamp() const = 0;
    // Images made alike by other objects are taken from the shelf, and those made here put there.
    virtual Made make(SharedPictureShelf& shelf) const = 0;
};

} // namespace vtl
