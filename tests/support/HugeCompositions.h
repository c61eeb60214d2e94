#pragma once
// Builds composition packages at the edge of what the format allows, for the tests and the
// benchmark that open them: a huge canvas, one shape with very many keyframes, one shape with a
// very long name. Each is saved through the document, as the program would save it. Header-only;
// the caller links the document library and needs a Qt GUI application for the shapes.

#include "document/CompositionDocument.h"
#include "model/CompositionBaseObject.h"
#include "model/CompositionObjectsContainer.h"
#include "model/SharedMediaManager.h"
#include "objects/CompositionRectangularObject.h"
#include "objects/CompositionShapeObject.h"
#include "platform/foundation/Result.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace vtl::test {

enum class HugeInput { Canvas, Keyframes, Name };

struct HugeInputSize {
    Size canvas{1280, 720};
    std::int64_t keyframes = 0;
    std::size_t nameBytes = 0;
};

// A composition of one 10 s shape on a canvas of `size.canvas`, with `size.keyframes` keyframes
// (none when 0) and a name of `size.nameBytes` bytes (its usual one when 0), saved at `package`.
inline Status makeHugeComposition(const std::filesystem::path& package, const HugeInputSize& size,
                                  SharedMediaManager& media) {
    CompositionDocument document;
    document.setSharedMediaManager(&media);
    CompositionObjectsContainer& container = *document.objectsContainer();
    container.setCanvasSize(size.canvas);
    std::shared_ptr<CompositionRectangularObject> shape;
    // Rectangles' keyframes take the fewest bytes, so the most of them fit in an archive.
    if (size.keyframes > 0)
        shape = makeModelObject<CompositionRectangularObject>(&container);
    else
        shape = makeModelObject<CompositionShapeObject>(&container, std::int32_t(ShapeKind::Rectangle));
    shape->setStartTimeEndTime(0, 10);
    shape->setRect(Rect(10, 20, 200, 120), 0);
    if (size.nameBytes > 0) {
        std::string name(size.nameBytes, 'n');
        for (std::size_t i = 0; i < name.size(); i += 64)
            name[i] = ' ';
        shape->setName(name);
    }
    container.addObject(shape);
    if (size.keyframes > 0) {
        StateList states;
        states.reserve(std::size_t(size.keyframes));
        for (std::int64_t i = 0; i < size.keyframes; ++i) {
            auto state =
                std::dynamic_pointer_cast<CompositionRectangularState>(shape->newStateOfStateClass());
            state->setTime(10.0 * double(i) / double(size.keyframes));
            state->setRect(Rect(double(i % 500), 20, 200, 120));
            states.push_back(state);
        }
        shape->setStates(states);
        shape->setAnimationEnabled(true);
    }
    Status saved = document.writeSafelyToURL(package.string(), PackageIcon::Skip);
    document.tearDown();
    return saved;
}

// The three inputs at the sizes users have made: a 16384 × 16384 canvas, a million keyframes, a
// 100 MB name.
inline HugeInputSize hugeInputSize(HugeInput input) {
    switch (input) {
    case HugeInput::Canvas:
        return HugeInputSize{Size{16384, 16384}, 0, 0};
    case HugeInput::Keyframes:
        return HugeInputSize{Size{1280, 720}, 1'000'000, 0};
    case HugeInput::Name:
        return HugeInputSize{Size{1280, 720}, 0, std::size_t(100) << 20};
    }
    return {};
}

} // namespace vtl::test
