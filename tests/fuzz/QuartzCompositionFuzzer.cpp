// Composition files come from anywhere the user drops them: the reader must refuse what is not
// ours with a sentence, and what it accepts must render and store its values without surprises.
#include "platform/quartz/QuartzComposition.h"
#include "platform/quartz/QuartzRenderer.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vtl::quartz;
    vtl::Result<CompositionRef> loaded = Composition::loadFromBytes({data, size}, {});
    if (!loaded) {
        if (loaded.error().empty()) std::abort();
        return 0;
    }
    const Composition& composition = **loaded;
    if (composition.inputs().size() > Composition::maximumInputs) std::abort();
    for (const std::string& name : composition.resources())
        if (name.empty() || name == ".." || name.find('/') != std::string::npos) std::abort();
    for (const InputDescription& input : composition.inputs())
        if (input.type == InputType::Number && !(input.minimum <= input.maximum)) std::abort();
    // The stored form of the defaults reads back as the defaults.
    const InputValues defaults = composition.defaultValues();
    if (composition.valuesFromPropertyList(composition.propertyListFromValues(defaults), {}) != defaults)
        std::abort();
    const Renderer renderer(*loaded);
    if (!renderer.renderBitmap(1.0, defaults, vtl::Size{32, 24})) std::abort();
    return 0;
}
