#pragma once
// Making a custom snippet of objects the user chose: the name rule of the naming sheet, the
// preview picture (the objects at the middle of their span, cropped to what draws there,
// transitions over everything else), and the generation itself: the objects serialized track by
// track, the preview, the catalog entry and copies of every media file the objects show, made
// under the window's copy sheet beside the main thread. A generation that fails at any step leaves
// neither a catalog entry nor copies behind. Free functions; main thread only, but for the copy.

#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Result.h"
#include "platform/imaging/pixels/BitmapImage.h"
#include "snippets/SnippetMediaCopies.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vtl {

class CompositionBaseObject;
class CompositionDocument;
class SnippetItem;
class SnippetManager;

// The naming sheet's default name, a key of the main strings table.
inline constexpr const char* newSnippetNameKey = "_New_Snippet";
// OK takes a name of at least this many characters once spaces at its ends are left out.
inline constexpr std::size_t minimumSnippetNameCharacters = 3;

bool isAcceptableSnippetName(std::string_view name);
// The name without white space at its ends.
std::string trimmedSnippetName(std::string_view name);

// The middle of the objects' span; none for no objects.
std::optional<double> customSnippetPreviewTime(const ObjectList& objects);
// What the preview shows: the union of the rects of the objects that draw at the time, or of all
// of them when none does.
Rect customSnippetPreviewBounds(const ObjectList& objects, double time);
// The objects in the order they are drawn: every other object in list order, transitions last.
ObjectList customSnippetPreviewDrawingOrder(const ObjectList& objects);
// Previews are at most this many pixels on their longer side (the catalog archive holds them all).
inline constexpr double maximumSnippetPreviewSide = 1024;
// The preview picture, transparent where nothing draws; fails for no objects or an empty bounds.
Result<BitmapImage> renderCustomSnippetPreview(const ObjectList& objects);
// The picture as PNG; empty when it cannot be encoded.
PlistBytes snippetPreviewPng(const BitmapImage& picture);

// The media file an object shows and what must lie beside it; none for objects without media.
std::optional<SnippetMediaSource> snippetMediaSourceOf(const CompositionBaseObject& object);

// Makes the snippet and hands `done` its catalog entry: at once without a window, else once the
// media copies, made beside the main thread (CompositionDocument::runBesideMainThread), are there.
// Fails, with nothing stored, for a name the sheet would not take, objects of which nothing can be
// serialized, a failed write or a failed copy. The catalog must outlive the generation.
using GeneratedSnippetHandler = std::function<void(Result<std::shared_ptr<SnippetItem>> made)>;
void generateCustomSnippet(CompositionDocument& document, const ObjectList& objects, const std::string& name,
                           SnippetManager& manager, GeneratedSnippetHandler done);

// Deletes a custom snippet as the browser does: its own media copies, then its catalog entry and
// data file. Built-in snippets cannot be deleted.
Status deleteCustomSnippet(SnippetManager& catalog, const std::shared_ptr<SnippetItem>& item);

} // namespace vtl
