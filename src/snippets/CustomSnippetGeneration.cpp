/*
 * Turns a set of composition objects into a stored snippet with a name, serialized data, a preview
 * picture and copies of the media it uses, and deletes such snippets again. Generation checks the
 * name, serializes the objects, draws the preview at the middle of their common time span, and
 * plans the media copies under the new item's identifier. The copies are made beside the main
 * thread before the item enters the catalog; without media the item is added at once. A failed
 * preview is only logged, while any other failure reaches the caller's handler.
 */
#include "snippets/CustomSnippetGeneration.h"

#include "document/CompositionDocument.h"
#include "document/ObjectMediaEntries.h"
#include "model/CompositionBaseObject.h"
#include "model/CompositionMediaEntry.h"
#include "model/VisualCapability.h"
#include "objects/CompositionQuartzObject.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/Bitmap.h"
#include "platform/imaging/ColorSpace.h"
#include "render/RasterTargetDrawing.h"
#include "render/VTLObjectsContainerRenderer.h"
#include "snippets/SnippetItem.h"
#include "snippets/SnippetManager.h"
#include "tracks/CompositionVistrelTrack.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vtl {

namespace {

// Compares with the ASCII blanks alone, so the result depends on no locale, and the bytes of a
// UTF-8 character are never taken for blanks.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// For "é", stored as C3 A9, the first byte masks to C0 and is counted, the second masks to 80 and
// is not, which gives 1.
std::size_t characterCount(std::string_view text) {
    // Continuation bytes of UTF-8 do not start a character.
    return std::size_t(std::count_if(text.begin(), text.end(),
                                     [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// A rectangle without area gives way to the other one, so a union can be built up from an empty
// start. Joining (0, 0, 10, 10) with (20, 5, 10, 10) gives (0, 0, 30, 15).
Rect unionOf(const Rect& a, const Rect& b) {
    if (a.size.width <= 0 || a.size.height <= 0) return b;
    if (b.size.width <= 0 || b.size.height <= 0) return a;
    const double left = std::min(a.origin.x, b.origin.x), bottom = std::min(a.origin.y, b.origin.y);
    const double right = std::max(a.origin.x + a.size.width, b.origin.x + b.size.width);
    const double top = std::max(a.origin.y + a.size.height, b.origin.y + b.size.height);
    return Rect(left, bottom, right - left, top - bottom);
}

bool isFiniteRect(const Rect& rect) {
    return std::isfinite(rect.origin.x) && std::isfinite(rect.origin.y) && std::isfinite(rect.size.width) &&
           std::isfinite(rect.size.height);
}

} // namespace

std::string trimmedSnippetName(std::string_view name) {
    while (!name.empty() && isSpace(name.front()))
        name.remove_prefix(1);
    while (!name.empty() && isSpace(name.back()))
        name.remove_suffix(1);
    return std::string(name);
}

// The length is taken after trimming and in characters, not bytes, so padding with blanks does not
// help a short name.
bool isAcceptableSnippetName(std::string_view name) {
    return characterCount(trimmedSnippetName(name)) >= minimumSnippetNameCharacters;
}

// The middle of the whole span, not of any one object: objects at 2 to 6 and 4 to 10 give 2 + 8 *
// 0.5 = 6. Null entries are skipped, and a list with nothing else gives nullopt.
std::optional<double> customSnippetPreviewTime(const ObjectList& objects) {
    std::optional<double> start, end;
    for (const auto& object : objects) {
        if (!object) continue;
        start = std::min(start.value_or(object->snapStartTime()), object->snapStartTime());
        end = std::max(end.value_or(object->snapEndTime()), object->snapEndTime());
    }
    if (!start) return std::nullopt;
    return *start + (*end - *start) * 0.5;
}

// Collects two unions in one pass: objects that draw at the given time, and all visual ones. The
// second is the fallback when nothing draws at that moment, as when the middle falls into a gap
// between objects.
Rect customSnippetPreviewBounds(const ObjectList& objects, double time) {
    Rect drawing, all;
    for (const auto& object : objects) {
        const VisualCapability* visual = object ? object->asVisual() : nullptr;
        if (!visual) continue;
        const Rect rect = visual->rectForTime(time);
        // A single infinite or NaN value would spoil the union for all the other objects.
        if (!isFiniteRect(rect)) continue;
        all = unionOf(all, rect);
        if (visual->needsToDrawAtTime(time)) drawing = unionOf(drawing, rect);
    }
    return drawing.size.width > 0 && drawing.size.height > 0 ? drawing : all;
}

// Transitions go behind everything else, and each group keeps its own order: A, transition, B
// becomes A, B, transition. Null entries drop out here.
ObjectList customSnippetPreviewDrawingOrder(const ObjectList& objects) {
    ObjectList ordered;
    for (const auto& object : objects)
        if (object && !object->isTransition()) ordered.push_back(object);
    for (const auto& object : objects)
        if (object && object->isTransition()) ordered.push_back(object);
    return ordered;
}

Result<BitmapImage> renderCustomSnippetPreview(const ObjectList& objects) {
    const std::optional<double> time = customSnippetPreviewTime(objects);
    if (!time) return fail("There is nothing to draw.");
    const Rect bounds = customSnippetPreviewBounds(objects, *time);
    // Written as a negated test so that NaN fails as well, because every comparison with NaN is
    // false.
    if (!(bounds.size.width >= 1 && bounds.size.height >= 1)) return fail("Nothing of the snippet shows.");
    const CompositionObjectsContainer* container = nullptr;
    for (const auto& object : objects)
        if (object && object->compositionObjectsContainer())
            container = object->compositionObjectsContainer();
    if (!container) return fail("The objects belong to no composition.");
    // Only ever shrinks: bounds twice as long as the limit get 0.5, smaller ones keep 1. The sizes
    // below are rounded up, so 100.2 becomes 101 and the last partial pixel is kept.
    const double scale =
        std::min(1.0, maximumSnippetPreviewSide / std::max(bounds.size.width, bounds.size.height));
    const auto width = std::size_t(std::max(1.0, std::ceil(bounds.size.width * scale)));
    const auto height = std::size_t(std::max(1.0, std::ceil(bounds.size.height * scale)));
    BitmapImage picture(width, height);
    if (picture.isEmpty()) return fail("There is not enough memory for the preview.");
    const Size canvas = container->canvasSize();
    VTLObjectsContainerRenderer renderer(nullptr);
    renderer.setClearColor(0);
    RasterTargetDrawing drawing(RasterTarget::over(picture));
    ContainerDrawingOptions options;
    options.time = *time;
    options.colorSpace = ColorSpace::deviceRGB();
    // The canvas placed so that the bounds fill the picture.
    const Rect target(-bounds.origin.x * scale, -bounds.origin.y * scale, canvas.width * scale,
                      canvas.height * scale);
    // With a scale of 0.5 and bounds starting at (100, 50), the canvas begins at (-50, -25), which
    // brings the corner of the bounds to the picture's origin.
    renderer.drawObjects(customSnippetPreviewDrawingOrder(objects), {}, drawing, target, canvas, options,
                         IncludeBackground::No);
    return picture;
}

PlistBytes snippetPreviewPng(const BitmapImage& picture) {
    if (picture.isEmpty()) return {};
    Bitmap bitmap(int(picture.width()), int(picture.height()));
    if (!bitmap.data()) return {};
    // Copied row by row because the bitmap's rows may be longer than the four bytes per pixel that
    // are filled.
    for (std::size_t y = 0; y < picture.height(); ++y)
        std::memcpy(bitmap.data() + y * bitmap.bytesPerRow(), picture.rowAt(y), picture.width() * 4);
    return bitmap.pngData();
}

// The object's own path comes first, for recordings and Quartz objects, then the entry's data
// path, then its file system path. Without a media entry or any path there is nothing to copy, and
// the result is nullopt.
std::optional<SnippetMediaSource> snippetMediaSourceOf(const CompositionBaseObject& object) {
    const std::shared_ptr<CompositionMediaEntry> entry = mediaEntryOfObject(object);
    if (!entry) return std::nullopt;
    SnippetMediaSource source;
    if (const auto* recording = dynamic_cast<const CompositionVistrelTrack*>(&object)) {
        source.path = recording->mediaPathForSerialization();
    } else if (const auto* quartz = dynamic_cast<const CompositionQuartzObject*>(&object)) {
        source.path = quartz->mediaPathForSerialization();
        source.companions = quartz->resourceFilesToCopy();
    }
    if (source.path.empty()) source.path = entry->dataPath();
    // A missing entry still names where it was; the copy then reports it missing.
    if (source.path.empty()) source.path = entry->fileSystemPath();
    if (source.path.empty()) return std::nullopt;
    return source;
}

void generateCustomSnippet(CompositionDocument& document, const ObjectList& objects, const std::string& name,
                           SnippetManager& manager, GeneratedSnippetHandler done) {
    // Holds the handler by reference and may be used only until the handler is moved into finish
    // further down.
    auto report = [&done](Result<std::shared_ptr<SnippetItem>> outcome) {
        if (done) done(std::move(outcome));
    };
    if (!isAcceptableSnippetName(name))
        return report(fail("A snippet's name needs at least " + std::to_string(minimumSnippetNameCharacters) +
                           " characters."));
    document.countStatistic("Generate_Snippet");
    ObjectList serialized;
    std::optional<std::vector<std::uint8_t>> data =
        document.serializedTrackByTrackDataFromObjects(objects, &serialized);
    if (!data) return report(fail("There is nothing to make a snippet of."));
    std::vector<std::pair<std::string, SnippetMediaSource>> media;
    // Media is gathered from the objects that were really serialized, so no file is copied for an
    // object the data leaves out.
    for (const auto& object : serialized)
        if (auto source = snippetMediaSourceOf(*object))
            media.emplace_back(object->uniqueID(), std::move(*source));

    PlistBytes preview;
    if (Result<BitmapImage> picture = renderCustomSnippetPreview(objects); picture)
        preview = snippetPreviewPng(picture.value());
    else
        logMessage("The snippet \"" + name + "\" has no preview: " + picture.error());

    // The copies are made first, under the identifier the item is given, beside the main thread:
    // the catalog is then written once, with their mapping, and a failure of either takes the
    // copies back.
    auto item = std::make_shared<SnippetItem>(trimmedSnippetName(name), makeGloballyUniqueString(),
                                              std::move(preview));
    const std::vector<SnippetMediaCopy> plan =
        media.empty() ? std::vector<SnippetMediaCopy>()
                      : planSnippetMediaCopies(manager.snippetsMediaPath(), item->identifier(), media);
    // Owns all it needs, since it may run after this function has returned. The manager is the
    // exception: it is held by reference and must outlive the copying.
    auto finish = [item, plan, data = std::move(*data), &manager, done = std::move(done),
                   mainPath =
                       media.empty() ? std::string() : media.front().second.path.string()](Status copied) {
        if (!copied) {
            if (done) done(fail("The snippet's media could not be copied: " + copied.error()));
            return;
        }
        if (!plan.empty()) {
            item->setResourcePath(mainPath);
            auto& mapping = item->objectResourceMappingDictionary();
            // One copied file may serve several objects, so each of their identifiers is mapped to
            // the same copy.
            for (const SnippetMediaCopy& one : plan)
                for (const std::string& objectID : one.objectIDs)
                    mapping[objectID] = one.copy.string();
        }
        Result<std::shared_ptr<SnippetItem>> made = manager.addGeneratedSnippet(item, data);
        if (!made) removeSnippetMediaCopies(plan);
        if (done) done(std::move(made));
    };
    // With nothing to copy, the handler is called before this function returns; otherwise it is
    // called once the copying has ended. Callers must cope with both.
    if (plan.empty()) return finish({});
    // The folder and the plan are captured by value, so the copying work itself does not touch the
    // manager.
    document.runBesideMainThread(
        "_Snippet_CopyingMedia",
        [mediaFolder = manager.snippetsMediaPath(), plan] { return copySnippetMedia(mediaFolder, plan); },
        std::move(finish));
}

// Null and protected items are turned away before anything is removed. The media copies go before
// the catalog entry, and the returned status is that of the catalog step alone.
Status deleteCustomSnippet(SnippetManager& catalog, const std::shared_ptr<SnippetItem>& item) {
    if (!item || item->isProtected()) return fail("Only the user's own snippets can be deleted.");
    deleteSnippetMediaCopies(*item, catalog.snippetsMediaPath());
    return catalog.removeSnippet(item);
}

} // namespace vtl
