#pragma once
// The layouter of the zoom focus: the chosen part of the recording flies out to fill the middle of
// the canvas, over a half-transparent darkening, while the recording behind it is blurred. It lays
// out in its own off-screen container on the detached copy and three objects it makes once (the
// darkening, the zoomed picture and the mask that cuts the chosen part out of it); OK puts copies
// of the three into the document and blurs the document's track. Owned by the configuration that names
// it; main thread only.

#include "snippets/SnippetKeyedLayouter.h"

#include <array>

namespace vtl {

class CompositionRectangularObject;
class CompositionShapeObject;

class SnippetLayouterFocusZoom final : public SnippetKeyedLayouter {
public:
    static constexpr double defaultSpaceToUse = 0.8;

    void setTrack(const std::shared_ptr<CompositionBaseObject>& track) override;
    void relayoutSnippet() override;
    // Cancel: the zoomed picture is no longer masked.
    void cleanUp() override;
    // While the rect is chosen the recording shows unblurred and without the zoom.
    void willStartConfigurationForKey(const std::string& key) override;
    ObjectList objectsNotToDrawWhileConfiguringKey(const std::string& key) const override;

    // The copy, the darkening, the zoomed picture and the mask; the last three once laid out.
    ObjectList objects() const;
    const std::shared_ptr<CompositionShapeObject>& darkenShape() const { return darken_; }
    const std::shared_ptr<CompositionShapeObject>& maskShape() const { return mask_; }
    const std::shared_ptr<CompositionRectangularObject>& zoomObject() const { return zoom_; }
    // What OK put into the document: the darkening, the mask and the zoomed picture.
    const ObjectList& addedObjects() const { return added_; }

    // Where the chosen rect lands: scaled, proportions kept, to fit the middle share of the canvas.
    static Rect zoomedRect(const Rect& chosen, Size canvas, double spaceToUse);

protected:
    void revertToOriginal() override;
    Status applyStatesToObjectAndFinalize(CompositionBaseObject& object) override;

private:
    void makeObjects(double startSeconds);
    // The darkening, the mask and the zoomed picture, in the order they are added.
    std::array<std::shared_ptr<CompositionRectangularObject>, 3> madeObjects() const;
    void dropObjects();
    // Takes the layout's blur off the copy.
    void removeBlur();

    std::shared_ptr<CompositionShapeObject> darken_;
    std::shared_ptr<CompositionShapeObject> mask_;
    std::shared_ptr<CompositionRectangularObject> zoom_;
    ObjectList added_;
};

} // namespace vtl
