#pragma once
// The store of mouse click presets: the user's list kept as a keyed archive of an array in the
// user defaults under "mouseVisualizations", with the built-ins "Vistrel 1" and "Vistrel 2" made
// when that list is empty. One shared instance made on first use (sharedInstance), which also
// hands new recordings their first preset; tests make their own over their own defaults. Main
// thread only; the store owns its presets, which recording tracks share.

#include "inspector/BaseVisualizationController.h"
#include "objects/MouseVisualization.h"

#include <memory>
#include <vector>

namespace vtl {

class MouseVisualizationController final : public BaseVisualizationController {
public:
    static constexpr const char* userDefaultsKey = "mouseVisualizations";
    using StyleList = std::vector<std::shared_ptr<MouseVisualization>>;

    explicit MouseVisualizationController(UserDefaults& defaults);

    static MouseVisualizationController& sharedInstance();

    std::shared_ptr<MouseVisualization> mouseVisualizationAtIndex(std::size_t index) const {
        return std::static_pointer_cast<MouseVisualization>(visualizationAtIndex(index));
    }
    // The composition's project copies of mouse styles.
    VisualizationList visualizationsDocument(CompositionObjectsContainer* document) const override;
    bool acceptsVisualization(const BaseVisualization& v) const override;

    static StyleList standardVisualizations();

private:
    std::shared_ptr<BaseVisualization> makeVisualization() const override;
    VisualizationList makeStandardVisualizations() const override;
    bool hasSaneValues(const BaseVisualization& v) const override;
};

} // namespace vtl
