// Input values stored in documents and pasted objects, and the resource names a document copies
// when saving: every value read back is of its input's type, finite and in range, and only plain
// names pass.
#include "objects/CompositionQuartzObject.h"
#include "platform/foundation/PropertyList.h"
#include "platform/quartz/QuartzComposition.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// Fuzzer bytes are parsed as a property list and read twice: as stored values for the inputs of
// this fixed composition, then, if the list is an array, as resource names. The composition
// declares one input each of colour, number and boolean type, so each kind of value gets
// converted. The checks below rely on its keys and on the 0 to 1000 range of Particles, so change
// them together.
constexpr std::string_view fuzzedComet = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>VistrelComposition</key><integer>1</integer>
<key>generator</key><string>comet</string><key>inputs</key><array>
<dict><key>key</key><string>Color</string><key>type</key><string>color</string>
<key>default</key><array><real>1</real><real>0.93</real><real>0.8</real><real>1</real></array></dict>
<dict><key>key</key><string>Particles</string><key>type</key><string>number</string>
<key>default</key><real>300</real><key>min</key><real>0</real><key>max</key><real>1000</real></dict>
<dict><key>key</key><string>Trail</string><key>type</key><string>boolean</string><key>default</key><true/></dict>
</array></dict></plist>
)";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vtl::quartz;
    // Parsed on the first run only and shared by later ones.
    static const CompositionRef comet =
        Composition::loadFromBytes(
            {reinterpret_cast<const std::uint8_t*>(fuzzedComet.data()), fuzzedComet.size()}, {})
            .value();
    vtl::Result<vtl::PropertyList> stored =
        vtl::PropertyList::fromBytes(std::span<const std::uint8_t>(data, size));
    if (!stored) return 0;
    const InputValues values = comet->valuesFromPropertyList(*stored, comet->defaultValues());
    // One value for each declared input, even when the stored list leaves some out.
    if (values.size() != 3) std::abort();
    // std::get throws if the value has another type, and nothing here catches it, so a wrong type
    // also ends the run.
    const double particles = std::get<double>(values.at("Particles"));
    // The negated form catches NaN too: both comparisons are false for it, whereas "particles < 0
    // || particles > 1000" would let it through.
    if (!(particles >= 0 && particles <= 1000)) std::abort();
    const InputColor color = std::get<InputColor>(values.at("Color"));
    for (double component : {color.red, color.green, color.blue, color.alpha})
        if (!(component >= 0 && component <= 1)) std::abort();
    (void)std::get<bool>(values.at("Trail"));
    if (const vtl::PlistArray* names = stored->arrayValue()) {
        for (const vtl::PropertyList& item : *names) {
            const std::string* name = item.stringValue();
            // Only an accepted name is checked; a refused one may hold anything.
            if (name && vtl::CompositionQuartzObject::isPlainResourceName(*name) &&
                (name->find('/') != std::string::npos || *name == ".."))
                std::abort();
        }
    }
    return 0;
}
