/*
 * Declares the transition filters to the registry and turns their inputs into image nodes; the
 * pixel work is left to those nodes. A filter holds a pointer to a builder function and calls it
 * when its output is asked for. The builder fetches the two pictures, reads the time, lets settled
 * answer the cases with nothing to animate, and only then reads its other inputs and makes its
 * node. Numbers and vectors pass through checked and checkedVector on the way, so node parameters
 * stay finite. Nothing is registered until registerTransitionFilters runs.
 */
#include "platform/imaging/TransitionFilters.h"

#include "platform/foundation/Log.h"
#include "platform/imaging/FilterAttributeBuilders.h"
#include "platform/imaging/FilterRegistry.h"
#include "platform/imaging/TransitionKernels.h"

#include <cmath>
#include <optional>

namespace vtl {

using namespace detail;

namespace {

// Lengths, angles and scales beyond this reach past any picture the imaging layer draws; capping
// them keeps the geometry finite.
constexpr double largestMagnitude = 1e6;

// One class serves all the transitions: they differ only in their attributes and in the builder
// function. Output is a plain function pointer, so a builder must be a free function or a lambda
// without captures. The using declarations let those free functions read colours and images.
class TransitionFilter final : public CIFilter {
public:
    using Output = CIImage (*)(const TransitionFilter&);
    TransitionFilter(std::shared_ptr<const FilterAttributes> attributes, Output output)
        : CIFilter(std::move(attributes))
        , output_(output) {}
    // Nothing is kept between calls: the builder runs again each time, on the inputs as they are
    // then.
    CIImage outputImage() const override { return output_(*this); }

    using CIFilter::color;
    using CIFilter::image;

    // A number input: one that is not finite counts as its default, one outside its range is
    // clamped into it (each logged once).
    double checked(const std::string& key) const {
        // Null when the filter declares no input of this name; the default is then 0 and only the
        // general cap applies.
        const FilterAttribute* a = attributes().input(key);
        double value = number(key);
        if (!std::isfinite(value)) {
            logOnce(name() + " " + key + " not finite",
                    "The filter " + name() + " got " + key +
                        " that is not a finite number; it uses the default.");
            const double* fallback = a ? std::get_if<double>(&a->defaultValue) : nullptr;
            value = fallback ? *fallback : 0;
        }
        // A bound the attribute leaves out is replaced by the cap of ±1e6. A time of 1.5 becomes 1
        // by its declared maximum, while a radius of 2e6, which has no declared maximum, becomes
        // 1e6.
        return clampedInput(name(), key, value, a && a->minimum ? *a->minimum : -largestMagnitude,
                            a && a->maximum ? *a->maximum : largestMagnitude);
    }

    // A vector input with every component finite and within reach, else its default.
    CIVector checkedVector(const std::string& key) const {
        CIVector v = vector(key);
        // The comparison is negated so that NaN fails it too, along with infinities and anything
        // beyond 1e6. One bad component discards the whole vector: an extent of (0, 0, NaN, 50) on
        // the ripple becomes its default (0, 0, 300, 300). Unlike checked, a component that is too
        // large is not clamped.
        for (std::size_t i = 0; i < v.count; ++i)
            if (!(std::fabs(v.at(i)) <= largestMagnitude)) {
                logOnce(name() + " " + key + " not finite",
                        "The filter " + name() + " got " + key + " that is not finite; it uses the default.");
                const FilterAttribute* a = attributes().input(key);
                const CIVector* fallback = a ? std::get_if<CIVector>(&a->defaultValue) : nullptr;
                return fallback ? *fallback : CIVector{};
            }
        return v;
    }

    // A rectangle given as (x, y, width, height); empty when it has no area.
    Rect rect(const std::string& key) const {
        CIVector v = checkedVector(key);
        return Rect(v.x(), v.y(), v.z(), v.w()).standardized();
    }

    Point point(const std::string& key) const {
        CIVector v = checkedVector(key);
        return {v.x(), v.y()};
    }

private:
    Output output_;
};

// The two pictures of a transition: none without a source, an empty target when there is none.
struct Ends {
    // Once endsOf has returned them, the source is not null and a missing target has been replaced
    // by an empty image.
    CIImage source, target;
};

// Without a source there is no value, and each builder then returns a default-made CIImage. A
// missing target is no such failure: the transition runs towards an empty image.
std::optional<Ends> endsOf(const TransitionFilter& f) {
    Ends ends{f.image("inputImage"), f.image("inputTargetImage")};
    if (ends.source.isNull()) return std::nullopt;
    if (ends.target.isNull()) ends.target = CIImage::emptyImage();
    return ends;
}

// The result takes the source's colour space throughout, even at time 1, so it does not change
// during the transition.
CIImage imageOf(const Ends& ends, ImageNodeRef node) {
    return CIImage::withNode(std::move(node), ends.source.colorSpace());
}

// What a sweep crosses: the given rectangle and both pictures (their finite extents), so the
// source is whole at time 0 and the target whole at time 1 however the rectangle was set.
Rect sweepArea(const Ends& ends, const Rect& given) {
    // With (0, 0, 300, 300) given and a bounded picture of 400 × 200 at the origin, the area is
    // 400 × 300. A picture without bounds is passed over, since including it would leave no finite
    // distance to sweep. The result can still have no area, which settled handles.
    Rect area = given;
    for (const CIImage* image : {&ends.source, &ends.target})
        if (!image->isEmpty() && !image->isInfinite()) area = area.unionWith(image->extent());
    return area;
}

// The result when there is nothing to animate: either end exactly, or, with no area to sweep
// across (pictures without bounds and no extent given), a cut halfway.
std::optional<CIImage> settled(const Ends& ends, double time, const Rect& area) {
    // Tested before the time, so two empty pictures give an empty image at any time.
    if (ends.source.isEmpty() && ends.target.isEmpty()) return CIImage::emptyImage();
    // No value tells the caller to go on and build its own node.
    if (time > 0 && time < 1 && !area.isEmpty()) return std::nullopt;
    // The last choice is reached only without an area: a time of 0.49 still shows the source, and
    // 0.5 already the target.
    double end = time <= 0 ? 0 : time >= 1 ? 1 : (time < 0.5 ? 0 : 1);
    // Every transition ends through the same dissolve node, at exactly 0 or 1, so the ends do not
    // depend on a sweep's geometry or rounding.
    return imageOf(ends, makeDissolveNode(ends.source.node(), ends.target.node(), end));
}

CIImage dissolve(const TransitionFilter& f) {
    auto ends = endsOf(f);
    if (!ends) return {};
    double time = f.checked("inputTime");
    // A dissolve has no sweep, so a unit rectangle stands for the area. An empty one would make
    // settled cut halfway instead of blending.
    if (auto done = settled(*ends, time, Rect(0, 0, 1, 1))) return *done;
    return imageOf(*ends, makeDissolveNode(ends->source.node(), ends->target.node(), time));
}

CIImage copyMachine(const TransitionFilter& f) {
    auto ends = endsOf(f);
    if (!ends) return {};
    CopyMachineParameters p;
    p.time = f.checked("inputTime");
    p.area = sweepArea(*ends, f.rect("inputExtent"));
    // Comes before the remaining inputs are read, so at either end a bad angle or width is neither
    // looked at nor logged.
    if (auto done = settled(*ends, p.time, p.area)) return *done;
    p.angleRadians = f.checked("inputAngle");
    p.widthPixels = f.checked("inputWidth");
    p.opacity = f.checked("inputOpacity");
    p.color = f.color("inputColor");
    return imageOf(*ends, makeCopyMachineNode(ends->source.node(), ends->target.node(), p));
}

// Shared by both page curl filters. withShadow must match the filter that calls it, because it
// selects which inputs are read, and each filter declares only its own set: shadow size, amount
// and extent, or a shading image.
CIImage pageCurl(const TransitionFilter& f, bool withShadow) {
    auto ends = endsOf(f);
    if (!ends) return {};
    PageCurlParameters p;
    p.time = f.checked("inputTime");
    p.area = sweepArea(*ends, f.rect("inputExtent"));
    if (auto done = settled(*ends, p.time, p.area)) return *done;
    p.angleRadians = f.checked("inputAngle");
    p.radiusPixels = f.checked("inputRadius");
    CIImage backside = f.image("inputBacksideImage");
    CIImage shading;
    if (withShadow) {
        p.shadow = true;
        p.shadowSize = f.checked("inputShadowSize");
        p.shadowAmount = f.checked("inputShadowAmount");
        p.shadowArea = f.rect("inputShadowExtent");
    } else {
        shading = f.image("inputShadingImage");
        // An image that covers nothing is replaced by a null one, so the node maker gets the same
        // value for an empty shading image as for none. The extent must be read after this, to
        // belong to the image that is passed on.
        if (shading.isEmpty()) shading = CIImage();
        p.shadingExtent = shading.extent();
    }
    return imageOf(*ends, makePageCurlNode(ends->source.node(), ends->target.node(), backside.node(),
                                           shading.node(), p));
}

CIImage ripple(const TransitionFilter& f) {
    auto ends = endsOf(f);
    if (!ends) return {};
    RippleParameters p;
    p.time = f.checked("inputTime");
    p.area = sweepArea(*ends, f.rect("inputExtent"));
    if (auto done = settled(*ends, p.time, p.area)) return *done;
    // The centre is passed on as given, in image space; it is not held inside the swept area.
    p.center = f.point("inputCenter");
    p.widthPixels = f.checked("inputWidth");
    // The scale has no declared bounds, so negative values pass through and only the ±1e6 cap
    // limits it.
    p.scale = f.checked("inputScale");
    CIImage shading = f.image("inputShadingImage");
    if (shading.isEmpty()) shading = CIImage();
    p.shadingExtent = shading.extent();
    return imageOf(*ends, makeRippleNode(ends->source.node(), ends->target.node(), shading.node(), p));
}

CIImage barsSwipe(const TransitionFilter& f) {
    auto ends = endsOf(f);
    if (!ends) return {};
    BarsSwipeParameters p;
    p.time = f.checked("inputTime");
    // This filter declares no extent input, so the area comes from the pictures alone. If neither
    // has bounds it stays empty and settled cuts halfway.
    p.area = sweepArea(*ends, Rect());
    if (auto done = settled(*ends, p.time, p.area)) return *done;
    p.angleRadians = f.checked("inputAngle");
    p.barWidthPixels = f.checked("inputWidth");
    p.barOffsetPixels = f.checked("inputBarOffset");
    return imageOf(*ends, makeBarsSwipeNode(ends->source.node(), ends->target.node(), p));
}

// A number input with its slider range; `minimum` and `maximum` bound what the filter accepts
// (none: any finite value).
FilterAttribute numberWithRange(const std::string& name, const std::string& displayName, double value,
                                double sliderMinimum, double sliderMaximum, std::optional<double> minimum,
                                std::optional<double> maximum, FilterAttributeType type) {
    // The bounds are set afterwards because they may be absent, which plain numbers cannot
    // express. The slider range does not limit the value: the opacity slider stops at 3, but with
    // a minimum of 0 and no maximum an opacity of 5 is accepted.
    FilterAttribute a = numberInput(name, displayName, value, 0, 0, sliderMinimum, sliderMaximum, type);
    a.minimum = minimum;
    a.maximum = maximum;
    return a;
}

// The declared bounds are what keep every checked time within 0…1, the range the builders hand to
// settled and the nodes.
FilterAttribute transitionTimeInput() {
    return numberWithRange("inputTime", "Time", 0, 0, 1, 0.0, 1.0, FilterAttributeType::Time);
}

// In radians and without bounds: an angle beyond the slider, such as 7, is kept and not wrapped.
FilterAttribute transitionAngleInput(double value, double sliderMinimum, double sliderMaximum) {
    return numberWithRange("inputAngle", "Angle", value, sliderMinimum, sliderMaximum, std::nullopt,
                           std::nullopt, FilterAttributeType::Angle);
}

FilterAttribute extentInput(CIVector value) {
    return vectorInput("inputExtent", "Extent", value);
}

// The minimum of 0.01 keeps a checked radius above zero.
FilterAttribute radiusInput() {
    return numberWithRange("inputRadius", "Radius", 100, 0.01, 400, 0.01, std::nullopt,
                           FilterAttributeType::Distance);
}

// Puts the two picture inputs that endsOf reads in front of the filter's own, so callers list only
// the latter. The attributes become constant and shared here, and the factory gives each new
// filter the set it is called with.
void addTransition(const std::string& name, const std::string& displayName,
                   std::vector<FilterAttribute> inputs, TransitionFilter::Output output) {
    FilterAttributes a;
    a.name = name;
    a.displayName = displayName;
    a.categories = {"CICategoryTransition", filterCategoryVideo, filterCategoryStillImage,
                    filterCategoryBuiltIn};
    a.inputs = {imageInput("inputImage", "Image"), imageInput("inputTargetImage", "Target Image")};
    a.inputs.insert(a.inputs.end(), inputs.begin(), inputs.end());
    // The lambda outlives this call, so it holds the builder pointer by value.
    FilterRegistry::shared().registerFilter(std::make_shared<const FilterAttributes>(std::move(a)),
                                            [output](std::shared_ptr<const FilterAttributes> attributes) {
                                                return std::unique_ptr<CIFilter>(
                                                    new TransitionFilter(std::move(attributes), output));
                                            });
}

} // namespace

// The input names declared here must match the keys the builders read. With a name that differs,
// checked finds no attribute and loses the declared default and bounds.
void registerTransitionFilters() {
    using Type = FilterAttributeType;
    addTransition("CIDissolveTransition", "Dissolve", {transitionTimeInput()}, dissolve);
    addTransition("CICopyMachineTransition", "Copy Machine",
                  {extentInput({0, 0, 300, 300}), colorInput("inputColor", "Color", CIColor(0.6, 1, 1, 1)),
                   transitionTimeInput(), transitionAngleInput(0, -M_PI, M_PI),
                   numberWithRange("inputWidth", "Width", 200, 0.1, 500, 0.1, std::nullopt, Type::Distance),
                   numberWithRange("inputOpacity", "Opacity", 1.3, 0, 3, 0.0, std::nullopt, Type::Scalar)},
                  copyMachine);
    addTransition("CIPageCurlTransition", "Page Curl",
                  {imageInput("inputBacksideImage", "Backside Image"),
                   imageInput("inputShadingImage", "Shading Image"), extentInput({0, 0, 300, 300}),
                   transitionTimeInput(), transitionAngleInput(0, -M_PI, M_PI), radiusInput()},
                  [](const TransitionFilter& f) { return pageCurl(f, false); });
    // Both extents default to zero size, unlike the plain curl's 300 × 300.
    addTransition("CIPageCurlWithShadowTransition", "Page Curl With Shadow",
                  {imageInput("inputBacksideImage", "Backside Image"), extentInput({0, 0, 0, 0}),
                   transitionTimeInput(), transitionAngleInput(0, -M_PI, M_PI), radiusInput(),
                   numberWithRange("inputShadowSize", "Shadow Size", 0.5, 0, 1, 0.0, 1.0, Type::Distance),
                   numberWithRange("inputShadowAmount", "Shadow Amount", 0.7, 0, 1, 0.0, 1.0, Type::Scalar),
                   vectorInput("inputShadowExtent", "Shadow Extent", {0, 0, 0, 0})},
                  [](const TransitionFilter& f) { return pageCurl(f, true); });
    // Made apart from the list because the type is changed to a position after vectorInput has
    // built it.
    FilterAttribute center = vectorInput("inputCenter", "Center", {150, 150});
    center.type = Type::Position;
    addTransition(
        "CIRippleTransition", "Ripple",
        {imageInput("inputShadingImage", "Shading Image"), center, extentInput({0, 0, 300, 300}),
         transitionTimeInput(),
         numberWithRange("inputWidth", "Width", 100, 1, 1000, 1.0, std::nullopt, Type::Distance),
         numberWithRange("inputScale", "Scale", 50, -50, 50, std::nullopt, std::nullopt, Type::Scalar)},
        ripple);
    // The angle starts at π on a slider from 0 to 2π, where the other transitions start at 0
    // between −π and π. The bar offset accepts 0 although its slider begins at 1.
    addTransition(
        "CIBarsSwipeTransition", "Bars Swipe",
        {transitionAngleInput(M_PI, 0, 2 * M_PI),
         numberWithRange("inputWidth", "Width", 30, 2, 300, 2.0, std::nullopt, Type::Distance),
         numberWithRange("inputBarOffset", "Bar Offset", 10, 1, 100, 0.0, std::nullopt, Type::Scalar),
         transitionTimeInput()},
        barsSwipe);
}

} // namespace vtl
