#pragma once
// The store of text style presets: the user's list kept as a keyed archive of an array in the
// user defaults under "textVisualizations", with the shipped presets made when that list is empty.
// One shared instance made on first use (sharedInstance), which also hands new text objects their
// first shipped preset; tests make their own over their own defaults. Main thread only; the
// store owns its presets, which text objects share. The typed accessors below stand in for the
// base's for callers that know the kind.

#include "inspector/BaseVisualizationController.h"
#include "objects/TextVisualization.h"

#include <memory>
#include <string>
#include <vector>

namespace vtl {

class UserDefaults;

class TextVisualizationController final : public BaseVisualizationController {
public:
    static constexpr const char* userDefaultsKey = "textVisualizations";
    using StyleList = std::vector<std::shared_ptr<TextVisualization>>;

    // Reads the stored presets (a damaged or empty archive gives the shipped ones).
    explicit TextVisualizationController(UserDefaults& defaults);

    static TextVisualizationController& sharedInstance();

    StyleList availableVisualizations() const {
        return typed<TextVisualization>(base().availableVisualizations());
    }
    // Entry i, or the first for an index past the end (none for an empty store).
    std::shared_ptr<TextVisualization> visualizationAtIndex(size_t index) const {
        return std::static_pointer_cast<TextVisualization>(base().visualizationAtIndex(index));
    }
    // The shipped presets, the user's own, and the document's, each sorted by name.
    StyleList visualizationsVistrelOwn() const {
        return typed<TextVisualization>(base().visualizationsVistrelOwn());
    }
    StyleList visualizationsUser() const { return typed<TextVisualization>(base().visualizationsUser()); }
    StyleList visualizationsDocumentSpecific() const {
        return typed<TextVisualization>(base().visualizationsDocumentSpecific());
    }
    // The composition's project copies of text styles.
    VisualizationList visualizationsDocument(CompositionObjectsContainer* document) const override;

    std::shared_ptr<TextVisualization> addNewVisualization() {
        return std::static_pointer_cast<TextVisualization>(
            BaseVisualizationController::addNewVisualization());
    }
    // A user preset copied from the style (new uid, neither shipped nor a project copy), added.
    std::shared_ptr<TextVisualization> copyOfVisualization(const TextVisualization& style) {
        return std::static_pointer_cast<TextVisualization>(
            BaseVisualizationController::copyOfVisualization(style));
    }
    // A document's copy of the preset (new uid, remembering the preset's), not added.
    std::shared_ptr<TextVisualization> projectCopyOfVisualization(const TextVisualization& style) const {
        return std::dynamic_pointer_cast<TextVisualization>(
            BaseVisualizationController::projectCopyOfVisualization(style));
    }

    bool acceptsVisualization(const BaseVisualization& v) const override;

    // The shipped presets "Vistrel 1" … "Vistrel 6".
    static StyleList standardVisualizations();

private:
    const BaseVisualizationController& base() const { return *this; }
    std::shared_ptr<BaseVisualization> makeVisualization() const override;
    VisualizationList makeStandardVisualizations() const override;
    bool hasSaneValues(const BaseVisualization& v) const override;
};

} // namespace vtl
