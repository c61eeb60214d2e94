/*
 * Maps nib names to factories that build the content of an inspector group, and registers the
 * built-in ones. makeView() looks a name up, runs its factory and puts an empty view in place of a
 * missing or null result. Most groups here go through factoryFor(), which checks the controller's
 * type, prepares the view, lets a short function add the rows and refreshes them. The row closures
 * hold a reference to the controller, so they may run only while it lives.
 */
#include "inspector/views/InspectorContentViewRegistry.h"

#include "inspector/CanvasSizePropertiesViewController.h"
#include "inspector/CompositionBackgroundPropertiesViewController.h"
#include "inspector/CompositionMetaDataPropertiesViewController.h"
#include "inspector/DependentObjectsPropertyViewController.h"
#include "inspector/GlobalShadowPropertiesViewController.h"
#include "inspector/InspectorGroupResetPropertiesViewController.h"
#include "inspector/MaskPropertyViewController.h"
#include "inspector/ObjectFrameDrawingPropertiesViewController.h"
#include "inspector/ObjectFrameShadowPropertiesViewController.h"
#include "inspector/PolygonShapePropertiesViewController.h"
#include "inspector/ShapeLineJoinStylePropertyViewController.h"
#include "inspector/ShapePropertiesViewController.h"
#include "inspector/VisualNumbersGroupController.h"
#include "inspector/views/AudioGroupViews.h"
#include "inspector/views/EffectGroupViews.h"
#include "inspector/views/InspectorContentView.h"
#include "inspector/views/InspectorNumberField.h"
#include "inspector/views/MouseVisualizationGroupView.h"
#include "inspector/views/SpeechGroupViews.h"
#include "inspector/views/TextGroupView.h"
#include "platform/foundation/Localization.h"

#include <QListWidget>

namespace vtl {

// Made on first use and empty at that point; registerBuiltInInspectorContentViews() has to fill it
// before names can be found.
InspectorContentViewRegistry& InspectorContentViewRegistry::shared() {
    static InspectorContentViewRegistry registry;
    return registry;
}

// Registering a name again replaces its factory, so the last registration wins.
void InspectorContentViewRegistry::registerView(const std::string& nibName, Factory factory) {
    factories_[nibName] = std::move(factory);
}

InspectorContentView* InspectorContentViewRegistry::makeView(const std::string& nibName,
                                                             InspectorGroupViewController& controller,
                                                             QWidget* parent) const {
    InspectorContentView* view = nullptr;
    // The name must match exactly, including a ".nib" ending where the registration has one. An
    // empty factory is treated like an unknown name.
    if (auto it = factories_.find(nibName); it != factories_.end() && it->second)
        view = it->second(controller, parent);
    // Callers always get a view: an unknown name or a controller of the wrong type ends as one
    // without rows. This empty view has no group controller set.
    return view ? view : new InspectorContentView(parent);
}

namespace {

QString groupLabel(const char* key) {
    return QString::fromStdString(localizedString(key));
}

template <typename Controller>
InspectorContentViewRegistry::Factory
factoryFor(std::function<void(Controller&, InspectorContentView&)> build) {
    // The builder is copied into the factory, so the factory can be called again for each new
    // view.
    return [build](InspectorGroupViewController& controller, QWidget* parent) -> InspectorContentView* {
        auto* typed = dynamic_cast<Controller*>(&controller);
        // A null here is turned into an empty view by makeView().
        if (!typed) return nullptr;
        auto* view = new InspectorContentView(parent);
        view->setObjectName(QString::fromStdString(controller.spec().nibName));
        // Set before the rows are built; a slider looks its group up through the view to open and
        // close the undo step of a drag.
        view->setGroupController(&controller);
        build(*typed, *view);
        // The rows are created without values, so this first refresh fills them and sets their
        // enabled states.
        view->refresh();
        return view;
    };
}

// A row per binding of a number group, in the table's order.
InspectorContentViewRegistry::Factory numberRowsFactory() {
    // The rows come from the controller's own table, so one factory can serve groups with
    // different numbers.
    return factoryFor<VisualNumbersGroupController>([](auto& c, InspectorContentView& v) {
        const std::span<const VisualNumberBinding> bindings = c.numberBindings();
        for (std::size_t i = 0; i < bindings.size(); ++i) {
            const VisualNumberBinding& binding = bindings[i];
            // Reading and writing both name the binding by its index, so the table must keep its
            // order while the view lives. Label, decimals and range are copied once. No enabled
            // test is given, so these rows are not disabled by a refresh.
            v.addNumber({groupLabel(binding.labelKey), [&c, i] { return c.number(i); },
                         [&c, i](double value) { return c.numberChanged(i, value); }, binding.decimals,
                         binding.hasSlider, binding.minimum, binding.maximum});
        }
    });
}

} // namespace

// Has to run on a registry before views are asked of it; until then each of these names gives an
// empty view. Running it twice just replaces the entries.
void registerBuiltInInspectorContentViews(InspectorContentViewRegistry& registry) {
    registerMouseVisualizationContentView(registry);
    registerTextGroupContentView(registry);
    registerSpeechContentViews(registry);
    registerAudioContentViews(registry);
    registerEffectAndTransitionContentViews(registry);
    // Five names with the same kind of content: what differs is the bindings of the controller
    // each one is opened with.
    for (const char* nib :
         {"TranslationPropertiesView.nib", "ObjectFramePropertiesView.nib", "ObjectFrameRectProperties.nib",
          "ObjectScaling.nib", "ObjectCornerRadiusPropertyView.nib"})
        registry.registerView(nib, numberRowsFactory());
    registry.registerView(
        "CompositionInspectorReset.nib",
        factoryFor<InspectorGroupResetPropertiesViewController>([](auto& c, InspectorContentView& v) {
            // The closure holds a QPointer because a reset may rebuild the pane and delete this
            // view before the result is looked at. The empty last argument leaves the button
            // enabled.
            v.addButton(groupLabel("Inspector_Reset"),
                        [&c, shown = QPointer(&v)] {
                            InspectorContentView::showIfRefused(shown, c.resetProperties());
                        },
                        {});
        }));
    registry.registerView(
        "ObjectFrameDrawingPropertiesView.nib",
        factoryFor<ObjectFrameDrawingPropertiesViewController>([](auto& c, InspectorContentView& v) {
            // Shared by the thickness and colour rows, so both follow one flag of the controller.
            // The check box has no such test and stays usable, since it is the way to turn the
            // frame on.
            const auto on = [&c] { return c.values().thicknessAndColorEnabled; };
            v.addCheckBox(
                groupLabel("Inspector_DrawFrame"), [&c] { return c.values().drawsFrame; },
                [&c](bool d) { return c.drawsFrameChanged(d); });
            // Thickness runs from 0 to 50 with one decimal, so a slider step is 0.05, finer than
            // the field shows.
            v.addNumber({groupLabel("Inspector_Thickness"), [&c] { return c.values().thickness; },
                         [&c](double t) { return c.frameThicknessChanged(t); }, 1, true, 0, 50, on});
            v.addColor(
                groupLabel("Inspector_Colour"), [&c] { return c.values().color; },
                [&c](const RGBAColor& col) { return c.frameColorChanged(col); }, on);
        }));
    registry.registerView(
        "ObjectFrameShadowPropertiesView.nib",
        factoryFor<ObjectFrameShadowPropertiesViewController>([](auto& c, InspectorContentView& v) {
            // Governs the colour and the four numbers below, but neither of the check boxes:
            // drawing the shadow has no test, and sharing it has a flag of its own.
            const auto own = [&c] { return c.values().ownValuesEnabled; };
            v.addCheckBox(
                groupLabel("Inspector_DrawShadow"), [&c] { return c.values().drawsShadow; },
                [&c](bool d) { return c.drawsShadowChanged(d); });
            v.addCheckBox(
                groupLabel("Inspector_UseSharedShadow"), [&c] { return c.values().usesGlobalShadow; },
                [&c](bool u) { return c.usesGlobalShadowChanged(u); },
                [&c] { return c.values().usesGlobalShadowEnabled; });
            v.addColor(
                groupLabel("Inspector_Colour"), [&c] { return c.values().color; },
                [&c](const RGBAColor& col) { return c.shadowColorChanged(col); }, own);
            v.addNumber({groupLabel("Inspector_Opacity"), [&c] { return c.values().opacity; },
                         [&c](double x) { return c.shadowOpacityChanged(x); }, 2, true, 0, 1, own});
            v.addNumber({groupLabel("Inspector_Blur"), [&c] { return c.values().radius; },
                         [&c](double x) { return c.shadowRadiusChanged(x); }, 1, true, 0, 50, own});
            v.addNumber({groupLabel("Inspector_Distance"), [&c] { return c.values().distance; },
                         [&c](double x) { return c.shadowDistanceChanged(x); }, 1, true, 0, 50, own});
            // Over 0 to 360 a slider step is 0.36 degrees while the field shows none of the
            // decimals: step 251 commits 90.36 and shows 90.
            v.addNumber({groupLabel("Inspector_Angle"), [&c] { return c.values().angle; },
                         [&c](double x) { return c.shadowAngleChanged(x); }, 0, true, 0, 360, own});
        }));
    registry.registerView("ShapePropertiesView.nib",
                          factoryFor<ShapePropertiesViewController>([](auto& c, InspectorContentView& v) {
                              v.addCheckBox(
                                  groupLabel("Inspector_Filled"), [&c] { return c.values().filled; },
                                  [&c](bool f) { return c.filledChanged(f); });
                              // The value is wrapped in an optional because addColor() takes
                              // readers that may have no colour to show; here there is always one.
                              v.addColor(
                                  groupLabel("Inspector_Colour"),
                                  [&c] { return std::optional<RGBAColor>(c.values().color); },
                                  [&c](const RGBAColor& col) { return c.fillColorChanged(col); });
                              v.addCheckBox(
                                  groupLabel("Inspector_FillAround"), [&c] { return c.values().fillsAround; },
                                  [&c](bool f) { return c.fillAroundChanged(f); });
                          }));
    registry.registerView(
        "PolygonShapePropertiesView.nib",
        factoryFor<PolygonShapePropertiesViewController>([](auto& c, InspectorContentView& v) {
            // The slider does not stop at whole corners. Step 600 shows 16 but passes 15.6 to
            // numberCornersChanged(), which therefore takes a double.
            v.addNumber({groupLabel("Inspector_Corners"),
                         [&c] { return static_cast<double>(c.values().corners); },
                         [&c](double n) { return c.numberCornersChanged(n); }, 0, true, 3, 24});
            // The position in this list is the variant's number in both directions: 0 polygon, 1
            // star, 2 bubble. The items must stay in the order of the variant's values.
            v.addChoice(
                groupLabel("Inspector_Kind"),
                {groupLabel("Inspector_Polygon"), groupLabel("Inspector_Star"),
                 groupLabel("Inspector_Bubble")},
                [&c] { return static_cast<int>(c.values().variant); },
                [&c](int i) { return c.variantChanged(i); });
            // Only this row has an enabled test; corners and kind can be changed for each variant.
            v.addNumber({groupLabel("Inspector_RayInset"), [&c] { return c.values().rayInset; },
                         [&c](double r) { return c.rayInsetChanged(r); }, 2, true, 0, 1,
                         [&c] { return c.values().rayInsetEnabled; }});
        }));
    registry.registerView(
        "ShapeLineJoinStyle.nib",
        factoryFor<ShapeLineJoinStylePropertyViewController>([](auto& c, InspectorContentView& v) {
            // The chosen index is passed on as the join style's number, so mitered, rounded and
            // bevelled must stay at 0, 1 and 2. The cast to an unsigned type holds because a
            // user's pick has no negative index.
            v.addChoice(
                groupLabel("Inspector_Corners"),
                {groupLabel("Inspector_Mitered"), groupLabel("Inspector_Rounded"),
                 groupLabel("Inspector_Bevelled")},
                [&c] { return static_cast<int>(c.values().lineJoinStyle); },
                [&c](int i) { return c.lineJoinStyleChosen(static_cast<std::uint64_t>(i)); },
                [&c] { return c.values().enabled; });
        }));
    registry.registerView(
        "MaskProperties.nib", factoryFor<MaskPropertyViewController>([](auto& c, InspectorContentView& v) {
            // The text is read again at each refresh, so a changed mask shows without rebuilding
            // the row.
            v.addText(QString(), [&c] { return QString::fromStdString(c.values().maskText); });
            v.addButton(
                groupLabel("Inspector_SetMask"), [&c] { c.setMask(); },
                [&c] { return c.values().setEnabled; });
            // Removing answers a Status, which is logged if it is a refusal. The view is held by a
            // QPointer, since the removal may take the view away first. Setting a mask, above, has
            // no result that is shown here.
            v.addButton(
                groupLabel("Inspector_RemoveMask"),
                [&c, shown = QPointer(&v)] { InspectorContentView::showIfRefused(shown, c.removeMask()); },
                [&c] { return c.values().removeEnabled; });
        }));
    registry.registerView(
        "DependentObjectPropertiesView.nib",
        factoryFor<DependentObjectsPropertyViewController>([](auto& c, InspectorContentView& v) {
            // One label holds the whole list, a line for each row, so the list can grow or shrink
            // at a refresh without adding form rows. A row named Title of kind text reads "Title
            // (text)"; no rows give an empty label.
            v.addText(QString(), [&c] {
                QStringList lines;
                for (const auto& row : c.values().rows)
                    lines << QString::fromStdString(row.name + " (" + row.kind + ")");
                return lines.join('\n');
            });
            // Adding reports nothing back to this view; the new line appears when the view is next
            // refreshed.
            v.addButton(
                groupLabel("Inspector_Add"), [&c] { c.addDependency(); },
                [&c] { return c.values().addEnabled; });
        }));
    registry.registerView(
        "CompositionBackgroundPropertiesView",
        factoryFor<CompositionBackgroundPropertiesViewController>([](auto& c, InspectorContentView& v) {
            // Both colour wells stay enabled for each kind, including none, as no enabled test is
            // passed.
            v.addColor(
                groupLabel("Inspector_Colour1"), [&c] { return std::optional<RGBAColor>(c.values().color1); },
                [&c](const RGBAColor& col) { return c.backgroundColor1Changed(col); });
            v.addColor(
                groupLabel("Inspector_Colour2"), [&c] { return std::optional<RGBAColor>(c.values().color2); },
                [&c](const RGBAColor& col) { return c.backgroundColor2Changed(col); });
            // The item's position is the kind index the controller reads and writes: 0 linear, 1
            // radial, 2 none. Moving an item would change what a pick means.
            v.addChoice(
                groupLabel("Inspector_Kind"),
                {groupLabel("Inspector_LinearGradient"), groupLabel("Inspector_RadialGradient"),
                 groupLabel("Inspector_None")},
                [&c] { return c.values().kindIndex; }, [&c](int i) { return c.backgroundKindChanged(i); });
        }));
    registry.registerView(
        "CompositionMetaDataProperties",
        factoryFor<CompositionMetaDataPropertiesViewController>([](auto& c, InspectorContentView& v) {
            // Shows the metadata for reading only. Entries whose value is not a string are left
            // out, so the list can be shorter than the metadata, and the text for no metadata also
            // appears when there are entries but none holds a string.
            v.addText(QString(), [&c] {
                QStringList lines;
                for (const auto& [key, value] : c.values())
                    if (const std::string* text = value.stringValue())
                        lines << QString::fromStdString(key + ": " + *text);
                // Said, so that the group is not an empty band.
                return lines.isEmpty() ? groupLabel("Inspector_NoMetadata") : lines.join('\n');
            });
        }));
    registry.registerView(
        "CompositionCanvasSizePropertyView",
        factoryFor<CanvasSizePropertiesViewController>([](auto& c, InspectorContentView& v) {
            // The size is shown as text and not as fields; changing it goes through the button,
            // which is enabled by asking the controller at each refresh.
            v.addText(groupLabel("Inspector_Size"), [&c] { return QString::fromStdString(c.sizeText()); });
            v.addButton(
                groupLabel("Inspector_Change"), [&c] { c.changeCanvasSize(); },
                [&c] { return c.canChangeCanvasSize(); });
        }));
    registry.registerView(
        "GlobalShadowPropertiesView",
        factoryFor<GlobalShadowPropertiesViewController>([](auto& c, InspectorContentView& v) {
            v.addColor(
                groupLabel("Inspector_Colour"), [&c] { return std::optional<RGBAColor>(c.values().color); },
                [&c](const RGBAColor& col) { return c.shadowColorChanged(col); });
            // The ranges and decimals of these four numbers are the same as in an object's own
            // shadow group above, so a value reads alike in both places; a change to one should be
            // made to the other. No enabled test is passed here.
            v.addNumber({groupLabel("Inspector_Opacity"), [&c] { return c.values().opacity; },
                         [&c](double x) { return c.shadowOpacityChanged(x); }, 2, true, 0, 1});
            v.addNumber({groupLabel("Inspector_Blur"), [&c] { return c.values().radius; },
                         [&c](double x) { return c.shadowRadiusChanged(x); }, 1, true, 0, 50});
            v.addNumber({groupLabel("Inspector_Distance"), [&c] { return c.values().distance; },
                         [&c](double x) { return c.shadowDistanceChanged(x); }, 1, true, 0, 50});
            v.addNumber({groupLabel("Inspector_Angle"), [&c] { return c.values().angle; },
                         [&c](double x) { return c.shadowAngleChanged(x); }, 0, true, 0, 360});
        }));
    // Registered directly instead of through factoryFor(), because the content does not depend on
    // the controller's type, and the controller is not used.
    registry.registerView(
        "CompositionInspectorMultipleSelection", [](InspectorGroupViewController&, QWidget* parent) {
            auto* view = new InspectorContentView(parent);
            view->setObjectName("CompositionInspectorMultipleSelection");
            // A message needs no row and no refresh. With no group set, the view's commitEditing()
            // and refresh() have nothing to do.
            view->setMessage(QString::fromStdString(localizedString("Inspector_MultipleSelection")));
            return view;
        });
}

} // namespace vtl
