#pragma once
// What the text, title and hot-key snippet builders share: the standard text style, text objects
// set up to belong to no container until the sheet adds them, keyframes at times relative to an
// object's start, canvas-relative geometry, and the attribute and configuration values they hand
// the sheet. Free functions; the caller owns what they make.

#include "model/RGBAColor.h"
#include "model/TimingCurves.h"
#include "platform/foundation/Geometry.h"
#include "snippets/SnippetBuildContext.h"
#include "snippets/SnippetConfiguration.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vtl {

class CompositionRectangularObject;
class CompositionRectangularState;
class CompositionTextObject;
class TextVisualization;

// The soft shadow under most texts, or a glow in the contrast colour.
enum class SnippetShadow { Soft, Glow };

struct SnippetTextStyleOptions {
    // Font size as a fraction of the canvas height.
    double fontFractionOfHeight = 0.1;
    bool bold = false;
    // A band behind the text in this colour; none draws no background.
    std::optional<RGBAColor> backgroundColor;
    std::optional<RGBAColor> textColor;
    SnippetShadow shadow = SnippetShadow::Soft;
    // The glow's colour (the contrast colour).
    std::optional<RGBAColor> glowColor;
    // 0 left, 1 centred, 2 right, 3 justified; vertical 1 is the middle.
    std::int32_t alignment = 1;
    std::int32_t verticalAlignment = 1;
};

// A fresh anonymous style: Helvetica (or the system font) at the fraction of the canvas height, no
// padding, no frame, the chosen shadow, centred in the middle unless told otherwise.
std::shared_ptr<TextVisualization> makeStandardTextStyle(Size canvasSize,
                                                         const SnippetTextStyleOptions& options);

// A text object of no container from start to end with the style: its rect is the builder's (not
// the text's), the keyframes of its second half follow a changed end, and it animates.
std::shared_ptr<CompositionTextObject> makeSnippetTextObject(double startSeconds, double endSeconds,
                                                             const std::shared_ptr<TextVisualization>& style);

// A keyframe at a time relative to the object's start, filled with the values shown there, then
// given the rect and opacity where set, and added to the object.
std::shared_ptr<CompositionRectangularState>
addSnippetKeyframe(CompositionRectangularObject& object, double objectTimeSeconds, std::optional<Rect> rect,
                   std::optional<float> opacity, AnimationTimingKind timing = AnimationTimingKind::Linear);

// Whether a centred position is rounded to whole points.
enum class SnippetRounding { None, WholePoints };
// The origin that centres a size on the canvas, computed in single precision.
Point centredOrigin(Size canvasSize, Size size, SnippetRounding rounding = SnippetRounding::None);

// The attribute values the builders use most.
SnippetAttribute snippetTextAttribute(const std::shared_ptr<CompositionBaseObject>& object);
SnippetAttribute snippetStateAttribute(SnippetAttributeKind kind,
                                       const std::shared_ptr<ObservableObject>& state,
                                       std::vector<std::shared_ptr<ObservableObject>> twins = {});
// Runs the block after each change of the key path while the sheet is open.
SnippetObservation snippetObservation(const std::shared_ptr<ObservableObject>& object, std::string keyPath,
                                      std::function<void()> block);

// One snippet's configuration: the display name from the context, the main object (none: the
// last of objects), the objects when there are several, and the attributes in order.
SnippetConfiguration makeSnippetConfiguration(const SnippetBuildContext& context,
                                              const std::shared_ptr<CompositionBaseObject>& mainObject,
                                              ObjectList objects, std::vector<SnippetAttribute> attributes);

} // namespace vtl
