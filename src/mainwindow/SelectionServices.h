#pragma once
// What the composition window's popovers may ask about the selection: can an effect be added to
// it, add it, its size and a picture of it. With nothing selected the whole composition stands
// in. Qt-free; main thread only.

#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Result.h"
#include "platform/imaging/pixels/BitmapImage.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vtl {

class CompositionMainWindowController;
class VTLObjectsContainerRenderer;

bool selectedObjectsCanAddEffectNamed(const CompositionMainWindowController& window,
                                      const std::string& effectName);
// Adds the effect, as one undo step, to each of them that takes it now; answers how many did.
Result<std::size_t> selectedObjectsAddEffect(CompositionMainWindowController& window,
                                             const std::string& effectName);
// The same with the effect's whole description ("name", and what else the effect keeps).
Result<std::size_t> selectedObjectsAddEffect(CompositionMainWindowController& window,
                                             const PlistDictionary& effect);
Size sizeOfSelectionRightNow(const CompositionMainWindowController& window);

// Where the picture of a selection comes from: the objects that draw in the preview, each at its
// own time, rendered over the whole canvas and cut to their union.
struct SelectionPictureLayout {
    ObjectList objects;
    std::vector<double> times;
    // The canvas scaled, rounded up.
    int pictureWidth = 0, pictureHeight = 0;
    // In the picture's pixels, top row first; always inside the picture (empty when the union
    // lies wholly off it).
    int cropX = 0, cropY = 0, cropWidth = 0, cropHeight = 0;
};

// selection: the selected objects; empty stands for the whole composition. time: the window's
// current time.
SelectionPictureLayout selectionPictureLayout(const CompositionObjectsContainer& container,
                                              const ObjectList& selection, double time, float scale);
// The picture (opaque BGRA); an empty picture when the crop is empty.
Result<BitmapImage> imageOfSelectedObjectsRightNow(CompositionMainWindowController& window,
                                                   float scale = 1.0f);
// Draws the layout's objects through the renderer, whose container gives the background.
Result<BitmapImage> renderSelectionPicture(VTLObjectsContainerRenderer& renderer,
                                           const CompositionObjectsContainer& container,
                                           const SelectionPictureLayout& layout, double time);

} // namespace vtl
