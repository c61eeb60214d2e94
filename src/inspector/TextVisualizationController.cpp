/*
 * Turns a table of six text styles into style objects and supplies the kind-specific answers the
 * base store needs. Construction registers the classes and then loads the list, and the shared
 * instance also becomes the source of the default style for text objects. acceptsVisualization
 * tests the type, while hasSaneValues casts without a test, so it must only be given styles of
 * this kind.
 */
#include "inspector/TextVisualizationController.h"

#include "inspector/VisualizationValueChecks.h"
#include "model/CompositionObjectsContainer.h"
#include "model/CompositionRectangularState.h"
#include "objects/CompositionTextObject.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/foundation/UserDefaults.h"

namespace vtl {

namespace {

using StyleList = TextVisualizationController::StyleList;

ArchivedColor deviceColor(double r, double g, double b, double a = 1.0) {
    return ArchivedColor{r, g, b, a, ArchivedColor::deviceRgb};
}

RGBAColor grey(double level, double alpha = 1.0) {
    return RGBAColor::device(level, level, level, alpha);
}

// One row of the preset table. backgroundColor is read only when background is true, while
// shadowDistance is stored whether or not the shadow is drawn.
struct Preset {
    const char* name;
    const char* font;
    double size;
    ArchivedColor textColor;
    bool background;
    RGBAColor backgroundColor;
    bool frame;
    bool shadow;
    float shadowDistance;
};

// The first preset keeps the model's own padding and corner radius; the others get 10 vertical, 20
// horizontal and a radius of 10. A style without a state is still returned, with its text
// attributes alone.
std::shared_ptr<TextVisualization> makePreset(const Preset& p, bool first) {
    auto style = makeModelObject<TextVisualization>();
    // Undo is off while the setters run, so building a preset is not recorded as edits, and it
    // comes back on before the style is handed out.
    style->setUndoDisabled(true);
    style->setName(p.name);
    style->vistrelOwn = true;
    // The name stays portable; drawing resolves it to an installed face.
    style->setFont(ArchivedFont{p.font, p.size});
    style->setColor(p.textColor);
    style->setAlignment(1);
    style->setVerticalAlignment(1);
    if (!first) {
        style->setVerticalPadding(10);
        style->setHorizontalPadding(20);
    }
    const std::shared_ptr<CompositionRectangularState>& state = style->state();
    if (state) {
        state->setDrawsBackground(p.background);
        if (p.background) state->setBackgroundColor(p.backgroundColor);
        if (!first) state->setCornerRadius(10);
        state->setDrawsFrame(p.frame);
        state->setFrameThickness(5);
        // Thickness and colour are filled in even for a hidden frame: white when it is drawn,
        // otherwise a grey of about 0.33.
        state->setFrameColor(p.frame ? RGBAColor::device(1, 1, 1) : grey(1.0 / 3.0));
        state->setDrawsShadow(p.shadow);
        state->setShadowAngle(180);
        state->setShadowColor(RGBAColor::device(0, 0, 0, 0.3));
        state->setShadowDistance(p.shadowDistance);
        state->setShadowRadius(3);
        state->setShadowOpacity(0.5f);
    }
    style->setUndoDisabled(false);
    return style;
}

} // namespace

StyleList TextVisualizationController::standardVisualizations() {
    const RGBAColor clear = grey(0, 0);
    const Preset presets[] = {
        {"Vistrel 1", "Helvetica", 48, deviceColor(1, 1, 1), false, clear, false, true, 5},
        {"Vistrel 2", "Helvetica", 48, deviceColor(1, 1, 1), true, grey(0.3, 0.5), true, true, 3},
        {"Vistrel 3", "Courier", 48, deviceColor(1, 1, 1), true, grey(0.3), false, false, 3},
        {"Vistrel 4", "Courier", 24, deviceColor(1, 1, 1), true, grey(0.3), false, false, 3},
        {"Vistrel 5", "Courier", 48, deviceColor(0.3, 0.3, 0.3), true, grey(1), false, false, 3},
        {"Vistrel 6", "Courier", 24, deviceColor(0.1, 0.1, 0.1), true, grey(1), false, false, 3},
    };
    StyleList list;
    // The loop variable must stay a reference: the first preset is recognised by its address in
    // the array, and a copy would never match it.
    for (const Preset& preset : presets)
        list.push_back(makePreset(preset, &preset == &presets[0]));
    return list;
}

TextVisualizationController::TextVisualizationController(UserDefaults& defaults)
    : BaseVisualizationController(defaults, userDefaultsKey) {
    // The classes are registered before the stored archive is read. Loading starts here because
    // virtual calls made in the base constructor would not yet reach this class's overrides.
    registerVisualObjectClasses();
    loadStoredVisualizations();
}

TextVisualizationController& TextVisualizationController::sharedInstance() {
    // The instance is never deleted, so the pointer held by the provider stays valid. The provider
    // uses made because calling sharedInstance() during this initialisation would re-enter it.
    static TextVisualizationController* const instance = [] {
        auto* made = new TextVisualizationController(UserDefaults::standard());
        CompositionTextObject::setDefaultStyleProvider([made] {
            StyleList shipped = made->visualizationsVistrelOwn();
            return shipped.empty() ? nullptr : shipped.front();
        });
        return made;
    }();
    return *instance;
}

VisualizationList
TextVisualizationController::visualizationsDocument(CompositionObjectsContainer* document) const {
    if (!document) return {};
    // The document's cache is rebuilt before its list is read, so the result does not come from an
    // older cache.
    document->recacheVisualizations();
    return document->projectTextVisualizations();
}

bool TextVisualizationController::acceptsVisualization(const BaseVisualization& v) const {
    return dynamic_cast<const TextVisualization*>(&v) != nullptr;
}

std::shared_ptr<BaseVisualization> TextVisualizationController::makeVisualization() const {
    return makeModelObject<TextVisualization>();
}

VisualizationList TextVisualizationController::makeStandardVisualizations() const {
    StyleList shipped = standardVisualizations();
    return VisualizationList(shipped.begin(), shipped.end());
}

bool TextVisualizationController::hasSaneValues(const BaseVisualization& v) const {
    const auto& style = static_cast<const TextVisualization&>(v);
    return sanePointSize(style.font().pointSize) && saneColor(style.color()) &&
           saneLength(style.horizontalPadding()) && saneLength(style.verticalPadding());
}

} // namespace vtl
