#pragma once
// Builds composition packages at the edge of what the format allows, for the tests and the
// benchmark that open them: a huge canvas, one shape with very many keyframes, one shape with a
// very long name, one text object with a very long text, keyframes that share every stored value
// but their time, and thousands of small shapes. Each is saved through the document, as the
// program would save it; what it refuses to save is written as earlier versions wrote it, and the
// shared keyframes are folded together in the archive. Header-only; the caller links the document
// library and needs a Qt GUI application for the shapes.

#include "document/CompositionDocument.h"
#include "document/DocumentPackage.h"
#include "model/CompositionBaseObject.h"
#include "model/CompositionObjectsContainer.h"
#include "model/SharedMediaManager.h"
#include "objects/CompositionRectangularObject.h"
#include "objects/CompositionShapeObject.h"
#include "objects/CompositionTextObject.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Result.h"
#include "support/TimeMoveKeyForTests.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vtl::test {

enum class HugeInput { Canvas, Keyframes, Name, Text };

struct HugeInputSize {
    Size canvas{1280, 720};
    std::int64_t keyframes = 0;
    std::size_t nameBytes = 0;
    // A text object of this many bytes in place of the shape (none when 0).
    std::size_t textBytes = 0;
    // Keyframes on a shape, which stores its fill with each, in place of a plain rectangle.
    bool shapeKeyframes = false;
};

// Words of 63 letters, as long a text as asked for: one line, which a text object also takes as
// its name.
inline std::string hugeText(std::size_t bytes) {
    std::string text(bytes, 'n');
    for (std::size_t i = 0; i < text.size(); i += 64)
        text[i] = ' ';
    if (!text.empty()) text[0] = 'T';
    return text;
}

// The archive's class records and objects: each object's class name.
inline std::string archivedClassName(const PlistArray& table, const PropertyList& object) {
    const PropertyList* classReference = object.get("$class");
    const std::optional<PlistUid> uid = classReference ? classReference->uidValue() : std::nullopt;
    if (!uid || uid->value >= table.size()) return {};
    const std::string* name = table[std::size_t(uid->value)].stringForKey("$classname");
    return name ? *name : std::string();
}

// The container's archive written straight into a package, as versions that wrote what this one
// refuses to (a canvas larger than it draws, more than it opens) wrote it.
inline Status writeArchiveUnchecked(const std::filesystem::path& package,
                                    const std::shared_ptr<CompositionObjectsContainer>& container) {
    package::registerDocumentClasses();
    ArchivedDictionary root;
    root.set("objects", ArchivedValue(container));
    root.set("mediaEntries", ArchivedValue(ArchivedArray{}));
    root.set("VistrelDocumentFormatVersion", ArchivedValue(package::currentFormatVersion));
    KeyedArchiver coder;
    coder.encodeObject(KeyedArchiver::rootKey, ArchivedValue(std::move(root)));
    Result<PlistBytes> bytes = coder.finishEncoding();
    if (!bytes) return bytes.asFailure();
    std::error_code error;
    std::filesystem::create_directories(package / package::mediaFolderName, error);
    if (error) return fail("the package " + package.string() + " cannot be made: " + error.message());
    return writeFileAtomically(package / package::compositionFileName, bytes.value());
}

// A composition of one 10 s shape on a canvas of `size.canvas`, with `size.keyframes` keyframes
// (none when 0) and a name of `size.nameBytes` bytes (its usual one when 0), or of one text object
// of `size.textBytes` bytes in its 400 × 300 frame, saved at `package`.
inline Status makeHugeComposition(const std::filesystem::path& package, const HugeInputSize& size,
                                  SharedMediaManager& media) {
    CompositionDocument document;
    document.setSharedMediaManager(&media);
    CompositionObjectsContainer& container = *document.objectsContainer();
    container.setCanvasSize(size.canvas);
    std::shared_ptr<CompositionRectangularObject> shape;
    // Rectangles' keyframes take the fewest bytes, so the most of them fit in an archive.
    if (size.textBytes > 0)
        shape = makeModelObject<CompositionTextObject>(&container);
    else if (size.keyframes > 0 && !size.shapeKeyframes)
        shape = makeModelObject<CompositionRectangularObject>(&container);
    else
        shape = makeModelObject<CompositionShapeObject>(&container, std::int32_t(ShapeKind::Rectangle));
    shape->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
    if (auto* text = dynamic_cast<CompositionTextObject*>(shape.get())) {
        // Its frame stays as set: measuring the whole text is what a user's text never asks for.
        text->setAutoResizeMode(false);
        text->setText(hugeText(size.textBytes));
        text->setRect(Rect(10, 20, 400, 300), 0);
    } else {
        shape->setRect(Rect(10, 20, 200, 120), 0);
    }
    if (size.nameBytes > 0) shape->setName(hugeText(size.nameBytes));
    container.addObject(shape);
    if (size.keyframes > 0) {
        StateList states;
        states.reserve(std::size_t(size.keyframes));
        for (std::int64_t i = 0; i < size.keyframes; ++i) {
            auto state =
                std::dynamic_pointer_cast<CompositionRectangularState>(shape->newStateOfStateClass());
            if (!state) return fail("the object's keyframes have no rectangle");
            state->setTime(10.0 * double(i) / double(size.keyframes));
            state->setRect(Rect(double(i % 500), 20, 200, 120));
            states.push_back(state);
        }
        shape->setStates(states);
        shape->setAnimationEnabled(true);
    }
    Status saved = document.writeSafelyToURL(package.string(), PackageIcon::Skip);
    // Beyond what this program saves, the archive is written as earlier versions wrote it.
    if (!saved && saved.error().rfind("The composition cannot be saved:", 0) == 0)
        saved = writeArchiveUnchecked(package, document.objectsContainer());
    document.tearDown();
    return saved;
}

// The inputs at the sizes users have made: a 16384 × 16384 canvas, a million keyframes, a 100 MB
// name, a 100 MB text.
inline HugeInputSize hugeInputSize(HugeInput input) {
    switch (input) {
    case HugeInput::Canvas:
        return HugeInputSize{Size{16384, 16384}, 0, 0};
    case HugeInput::Keyframes:
        return HugeInputSize{Size{1280, 720}, 1'000'000, 0};
    case HugeInput::Name:
        return HugeInputSize{Size{1280, 720}, 0, std::size_t(100) << 20};
    case HugeInput::Text:
        return HugeInputSize{Size{1280, 720}, 0, 0, std::size_t(100) << 20};
    }
    return {};
}

// A composition of one shape with `keyframes` keyframes that share every stored value but their
// time: the archive of a one-keyframe composition whose keyframe is listed again and again with
// other times, each copy referring to the first one's colours, rectangle and effects. Three stored
// values a keyframe (its record, its time and the reference to it), where a shape's keyframe as
// the program writes it takes seventeen.
inline Status makeSharedStateKeyframes(const std::filesystem::path& package, std::int64_t keyframes,
                                       SharedMediaManager& media) {
    HugeInputSize one{Size{1280, 720}, 1, 0};
    one.shapeKeyframes = true;
    if (Status made = makeHugeComposition(package, one, media); !made) return made;
    const std::filesystem::path archive = package / "composition";
    Result<PropertyList> read = PropertyList::fromFile(archive);
    if (!read) return read.asFailure();
    PropertyList root = std::move(read).value();
    PropertyList* objects = root.get("$objects");
    PlistArray* table = objects ? objects->arrayValue() : nullptr;
    if (!table) return fail("the archive has no object table");
    auto classNameOf = [&](const PropertyList& object) { return archivedClassName(*table, object); };
    auto stored = [&](const PropertyList& object, const char* key) -> PropertyList* {
        const PropertyList* reference = object.get(key);
        const std::optional<PlistUid> uid = reference ? reference->uidValue() : std::nullopt;
        return uid && uid->value < table->size() ? &(*table)[std::size_t(uid->value)] : nullptr;
    };
    PropertyList* list = nullptr;
    for (PropertyList& object : *table)
        if (classNameOf(object) == "CompositionShapeObject") list = stored(object, "states");
    PropertyList* listed = list ? list->get("NS.objects") : nullptr;
    if (!listed || listed->count() != 1) return fail("the archive's shape has no keyframe list");
    const std::optional<PlistUid> first = listed->at(0)->uidValue();
    if (!first || first->value >= table->size()) return fail("the keyframe list is damaged");
    const PropertyList keyframe = (*table)[std::size_t(first->value)];
    PlistArray references;
    references.reserve(std::size_t(keyframes));
    references.emplace_back(*first);
    table->reserve(table->size() + std::size_t(keyframes));
    for (std::int64_t i = 1; i < keyframes; ++i) {
        PropertyList copy = keyframe;
        copy.set("time", PropertyList(10.0 * double(i) / double(keyframes)));
        references.emplace_back(PlistUid{std::uint64_t(table->size())});
        table->push_back(std::move(copy));
    }
    // The list may have moved with the table.
    for (PropertyList& object : *table)
        if (classNameOf(object) == "CompositionShapeObject") list = stored(object, "states");
    list->set("NS.objects", PropertyList(std::move(references)));
    return root.writeToFile(archive, PropertyListFormat::Binary);
}

// Many small shapes, each with its own rectangle and colour, all on the first track: at the same
// time (each over the others) or one after the other. With `keyframesEach`, every shape also has
// that many keyframes that share every stored value but their time, folded in the archive as
// makeSharedStateKeyframes folds them. With `shadow`, each casts that shadow in place of a new
// shape's faint one.
enum class ObjectsLayout { Together, OneAfterAnother };

struct ShapeShadow {
    float opacity = 0.8f;
    float radius = 20;
    float distance = 8;
    float angleDegrees = 135;
};

struct ManyObjects {
    std::int32_t objects = 5000;
    ObjectsLayout layout = ObjectsLayout::Together;
    std::int64_t keyframesEach = 0;
    double secondsEach = 4;
    std::optional<ShapeShadow> shadow;
};

// The object at a 40 × 24 rectangle of its own on a 1280 × 720 canvas, in a colour of its own.
inline std::shared_ptr<CompositionShapeObject> manyObjectsShape(CompositionObjectsContainer& container,
                                                                std::int32_t index, const ManyObjects& many) {
    auto shape = makeModelObject<CompositionShapeObject>(&container, std::int32_t(ShapeKind::Rectangle));
    const double start = many.layout == ObjectsLayout::Together ? 0 : index * many.secondsEach;
    shape->setStartTimeEndTime(vtl::test::timeMoveKey(), start, start + many.secondsEach);
    shape->setRect(Rect(double(index * 37 % 1200), double(index * 23 % 680), 40, 24), 0);
    shape->setColor(
        RGBAColor::device(double(index % 7) / 6, double(index % 11) / 10, double(index % 5) / 4, 1), 0);
    shape->setFilled(true, 0);
    if (many.shadow) {
        shape->setDrawsShadow(true, 0);
        shape->setShadowColor(RGBAColor::device(0, 0, 0, 1), 0);
        shape->setShadowOpacity(many.shadow->opacity, 0);
        shape->setShadowRadius(many.shadow->radius, 0);
        shape->setShadowDistance(many.shadow->distance, 0);
        shape->setShadowAngle(many.shadow->angleDegrees, 0);
    }
    shape->setName("Shape " + std::to_string(index + 1));
    return shape;
}

// Every shape's one keyframe listed again `keyframes` − 1 times with other times, each copy
// referring to the first one's values.
inline Status foldSharedKeyframes(const std::filesystem::path& archive, std::int64_t keyframes,
                                  double secondsEach) {
    Result<PropertyList> read = PropertyList::fromFile(archive);
    if (!read) return read.asFailure();
    PropertyList root = std::move(read).value();
    PropertyList* objects = root.get("$objects");
    PlistArray* table = objects ? objects->arrayValue() : nullptr;
    if (!table) return fail("the archive has no object table");
    // The keyframe lists by their index in the table: the table grows (and moves) below.
    std::vector<std::size_t> lists;
    for (const PropertyList& object : *table) {
        if (archivedClassName(*table, object) != "CompositionShapeObject") continue;
        const PropertyList* reference = object.get("states");
        const std::optional<PlistUid> uid = reference ? reference->uidValue() : std::nullopt;
        if (uid && uid->value < table->size()) lists.push_back(std::size_t(uid->value));
    }
    if (lists.empty()) return fail("the archive's shapes have no keyframe lists");
    table->reserve(table->size() + lists.size() * std::size_t(keyframes));
    for (const std::size_t at : lists) {
        const PropertyList* listed = (*table)[at].get("NS.objects");
        const std::optional<PlistUid> first =
            listed && listed->count() == 1 ? listed->at(0)->uidValue() : std::nullopt;
        if (!first || first->value >= table->size()) return fail("a keyframe list is damaged");
        const PropertyList keyframe = (*table)[std::size_t(first->value)];
        PlistArray references;
        references.reserve(std::size_t(keyframes));
        references.emplace_back(*first);
        for (std::int64_t i = 1; i < keyframes; ++i) {
            PropertyList copy = keyframe;
            copy.set("time", PropertyList(secondsEach * double(i) / double(keyframes)));
            references.emplace_back(PlistUid{std::uint64_t(table->size())});
            table->push_back(std::move(copy));
        }
        (*table)[at].set("NS.objects", PropertyList(std::move(references)));
    }
    return root.writeToFile(archive, PropertyListFormat::Binary);
}

// The shapes `many` describes, saved at `package` through the document.
inline Status makeManyObjects(const std::filesystem::path& package, const ManyObjects& many,
                              SharedMediaManager& media) {
    CompositionDocument document;
    document.setSharedMediaManager(&media);
    CompositionObjectsContainer& container = *document.objectsContainer();
    container.setCanvasSize(Size{1280, 720});
    ObjectList shapes;
    shapes.reserve(std::size_t(std::max(0, many.objects)));
    for (std::int32_t i = 0; i < many.objects; ++i) {
        auto shape = manyObjectsShape(container, i, many);
        if (many.keyframesEach > 0) {
            auto state =
                std::dynamic_pointer_cast<CompositionRectangularState>(shape->newStateOfStateClass());
            if (!state) return fail("the shape's keyframes have no rectangle");
            state->setTime(0);
            state->setRect(shape->rectForTime(0));
            shape->setStates({state});
            shape->setAnimationEnabled(true);
        }
        shapes.push_back(std::move(shape));
    }
    // One insertion: all on the first track, over each other where they share their time.
    container.addObjectsOnNextFreeTrack(shapes);
    Status saved = document.writeSafelyToURL(package.string(), PackageIcon::Skip);
    document.tearDown();
    if (!saved || many.keyframesEach <= 1) return saved;
    return foldSharedKeyframes(package / package::compositionFileName, many.keyframesEach, many.secondsEach);
}

} // namespace vtl::test
