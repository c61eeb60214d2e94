#pragma once
// The builders of the built-in snippets, one function per family, and the registration that puts
// them into a registry under their families. Each reads only its build context, makes objects
// that belong to no container, and hands them to the controller. Main thread only.

#include "snippets/SnippetDispatch.h"

#include <optional>
#include <string>

namespace vtl {

class SnippetBuilderRegistry;

// Highlights: arrows, bubbles, the focus shapes and the two zooms.
void buildArrowSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                       VTLSnippetGeneration& controller);
void buildBubblesSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                         VTLSnippetGeneration& controller);
void buildFocusSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                       VTLSnippetGeneration& controller);
void buildRectangularFocusSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                                  VTLSnippetGeneration& controller);
void buildDashedCircleFocusSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                                   VTLSnippetGeneration& controller);
void buildZoomSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                      VTLSnippetGeneration& controller);
void buildZoomFocusSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                           VTLSnippetGeneration& controller);

// Titles: the opening, the credits roll, the ticker and the double ticker.
void buildOpeningSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                         VTLSnippetGeneration& controller);
void buildCreditsSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                         VTLSnippetGeneration& controller);
void buildTickerSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                        VTLSnippetGeneration& controller);
void buildDoubleTickerSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                              VTLSnippetGeneration& controller);

// Animated single texts.
void buildTextSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                      VTLSnippetGeneration& controller);
void buildFlyingTextSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                            VTLSnippetGeneration& controller);
void buildFancyFlyingTextSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                                 VTLSnippetGeneration& controller);
void buildFastTextSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                          VTLSnippetGeneration& controller);
void buildBlurredTextSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                             VTLSnippetGeneration& controller);
void buildBeamMeUpTextSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                              VTLSnippetGeneration& controller);
void buildPixellatedTextSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                                VTLSnippetGeneration& controller);
void buildRotatingTextSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                              VTLSnippetGeneration& controller);
void buildBouncingTextSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                              VTLSnippetGeneration& controller);

// Composite texts; the comet waits for its composition object.
void buildDoubleTextSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                            VTLSnippetGeneration& controller);
void buildTextSubtextSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                             VTLSnippetGeneration& controller);
void buildTypingCursorSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                              VTLSnippetGeneration& controller);
void buildMirroredTextSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                              VTLSnippetGeneration& controller);

// The hot key, with or without its subtext line.
void buildHotkeySnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                        VTLSnippetGeneration& controller);

// Fills the registry with every builder this program has.
void registerBuiltInSnippetBuilders(SnippetBuilderRegistry& registry);

// Why a built-in family cannot be built in this program; none when it can.
std::optional<std::string> unavailableSnippetBuilderReason(SnippetBuilder builder);

} // namespace vtl
