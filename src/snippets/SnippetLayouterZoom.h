#pragma once
// The layouter of the zoom snippet: zooms the recording into the rect during the first half second
// and back out in the last. Owned by the snippet's controller; main thread only.

#include "snippets/SnippetKeyedLayouter.h"

#include <memory>
#include <string>
#include <vector>

namespace vtl {

class CompositionBaseObject;

class SnippetLayouterZoom final : public SnippetKeyedLayouter {
public:
    void setTrack(const std::shared_ptr<CompositionBaseObject>& track) override;
    void relayoutSnippet() override;

    // The rect of the whole recording scaled by f so that r fills the canvas, kept on the canvas.
    static Rect zoomedRect(const Rect& trackRect, const Rect& r, Size canvas);

protected:
    std::vector<std::string> settableAttributes() const override { return {rectKey, timeKey, trackKey}; }
    std::vector<std::string> keysForWhichToDisableAnimation() const override { return {rectKey}; }
    void enableAnimations() override;
    void disableAnimations() override;
};

} // namespace vtl
