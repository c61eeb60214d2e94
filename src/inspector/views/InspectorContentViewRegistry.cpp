#include "inspector/views/InspectorContentViewRegistry.h"

#include "inspector/DocumentGroupControllers.h"
#include "inspector/InspectorGroupResetPropertiesViewController.h"
#include "inspector/ObjectAppearanceGroupControllers.h"
#include "inspector/ObjectCornerRadiusPropertyViewController.h"
#include "inspector/ObjectFramePropertiesViewController.h"
#include "inspector/ObjectFrameRectPropertiesViewController.h"
#include "inspector/ObjectScalingPropertiesViewController.h"
#include "inspector/RelationGroupControllers.h"
#include "inspector/TranslationPropertiesViewController.h"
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

InspectorContentViewRegistry& InspectorContentViewRegistry::shared() {
    static InspectorContentViewRegistry registry;
    return registry;
}

void InspectorContentViewRegistry::registerView(const std::string& nibName, Factory factory) {
    factories_[nibName] = std::move(factory);
}

InspectorContentView* InspectorContentViewRegistry::makeView(const std::string& nibName,
                                                             InspectorGroupViewController& controller,
                                                             QWidget* parent) const {
    InspectorContentView* view = nullptr;
    if (auto it = factories_.find(nibName); it != factories_.end() && it->second)
        view = it->second(controller, parent);
    return view ? view : new InspectorContentView(parent);
}

namespace {

QString tr(const char* text) {
    return QString::fromUtf8(text);
}

template <typename Controller>
InspectorContentViewRegistry::Factory
factoryFor(std::function<void(Controller&, InspectorContentView&)> build) {
    return [build](InspectorGroupViewController& controller, QWidget* parent) -> InspectorContentView* {
        auto* typed = dynamic_cast<Controller*>(&controller);
        if (!typed) return nullptr;
        auto* view = new InspectorContentView(parent);
        view->setObjectName(QString::fromStdString(controller.spec().nibName));
        view->setGroupController(&controller);
        build(*typed, *view);
        view->refresh();
        return view;
    };
}

using Row = InspectorContentView::NumberRow;

} // namespace

void registerBuiltInInspectorContentViews(InspectorContentViewRegistry& registry) {
    registerMouseVisualizationContentView(registry);
    registerTextGroupContentView(registry);
    registerSpeechContentViews(registry);
    registerAudioContentViews(registry);
    registerEffectAndTransitionContentViews(registry);
    registry.registerView(
        "TranslationPropertiesView.nib",
        factoryFor<TranslationPropertiesViewController>([](auto& c, InspectorContentView& v) {
            v.addNumber(
                {tr("X"), [&c] { return c.values().x; }, [&c](double x) { return c.xChanged(x); }, 1});
            v.addNumber(
                {tr("Y"), [&c] { return c.values().y; }, [&c](double y) { return c.yChanged(y); }, 1});
        }));
    registry.registerView(
        "ObjectFramePropertiesView.nib",
        factoryFor<ObjectFramePropertiesViewController>([](auto& c, InspectorContentView& v) {
            v.addNumber({tr("Rotation"), [&c] { return c.values().rotationDegrees; },
                         [&c](double d) { return c.rotationChanged(d); }, 1, true, -180, 180});
            v.addNumber({tr("Opacity"), [&c] { return c.values().opacity; },
                         [&c](double o) { return c.opacityChanged(o); }, 2, true, 0, 1});
        }));
    registry.registerView(
        "ObjectFrameRectProperties.nib",
        factoryFor<ObjectFrameRectPropertiesViewController>([](auto& c, InspectorContentView& v) {
            v.addNumber({tr("Width"), [&c] { return c.values().width; },
                         [&c](double w) { return c.widthChanged(w); }, 1});
            v.addNumber({tr("Height"), [&c] { return c.values().height; },
                         [&c](double h) { return c.heightChanged(h); }, 1});
        }));
    registry.registerView(
        "ObjectScaling.nib",
        factoryFor<ObjectScalingPropertiesViewController>([](auto& c, InspectorContentView& v) {
            v.addNumber({tr("Scaling"), [&c] { return c.values().scaling; },
                         [&c](double s) { return c.scalingChanged(s); }, 2, true, 0.05, 4});
            v.addNumber({tr("Ratio"), [&c] { return c.values().ratio; },
                         [&c](double r) { return c.ratioChanged(r); }, 2, true, 0.1, 4});
        }));
    registry.registerView(
        "ObjectCornerRadiusPropertyView.nib",
        factoryFor<ObjectCornerRadiusPropertyViewController>([](auto& c, InspectorContentView& v) {
            v.addNumber({tr("Radius"), [&c] { return c.values().radius; },
                         [&c](double r) { return c.radiusChanged(r); }, 1, true, 0, 200});
        }));
    registry.registerView(
        "CompositionInspectorReset.nib",
        factoryFor<InspectorGroupResetPropertiesViewController>([](auto& c, InspectorContentView& v) {
            v.addButton(tr("Reset"), [&c] { (void)c.resetProperties(); }, {});
        }));
    registry.registerView(
        "ObjectFrameDrawingPropertiesView.nib",
        factoryFor<ObjectFrameDrawingPropertiesViewController>([](auto& c, InspectorContentView& v) {
            const auto on = [&c] { return c.values().thicknessAndColorEnabled; };
            v.addCheckBox(
                tr("Draw frame"), [&c] { return c.values().drawsFrame; },
                [&c](bool d) { return c.drawsFrameChanged(d); });
            v.addNumber({tr("Thickness"), [&c] { return c.values().thickness; },
                         [&c](double t) { return c.frameThicknessChanged(t); }, 1, true, 0, 50, on});
            v.addColor(
                tr("Colour"), [&c] { return c.values().color; },
                [&c](const RGBAColor& col) { return c.frameColorChanged(col); }, on);
        }));
    registry.registerView(
        "ObjectFrameShadowPropertiesView.nib",
        factoryFor<ObjectFrameShadowPropertiesViewController>([](auto& c, InspectorContentView& v) {
            const auto own = [&c] { return c.values().ownValuesEnabled; };
            v.addCheckBox(
                tr("Draw shadow"), [&c] { return c.values().drawsShadow; },
                [&c](bool d) { return c.drawsShadowChanged(d); });
            v.addCheckBox(
                tr("Use shared shadow"), [&c] { return c.values().usesGlobalShadow; },
                [&c](bool u) { return c.usesGlobalShadowChanged(u); },
                [&c] { return c.values().usesGlobalShadowEnabled; });
            v.addColor(
                tr("Colour"), [&c] { return c.values().color; },
                [&c](const RGBAColor& col) { return c.shadowColorChanged(col); }, own);
            v.addNumber({tr("Opacity"), [&c] { return c.values().opacity; },
                         [&c](double x) { return c.shadowOpacityChanged(x); }, 2, true, 0, 1, own});
            v.addNumber({tr("Blur"), [&c] { return c.values().radius; },
                         [&c](double x) { return c.shadowRadiusChanged(x); }, 1, true, 0, 50, own});
            v.addNumber({tr("Distance"), [&c] { return c.values().distance; },
                         [&c](double x) { return c.shadowDistanceChanged(x); }, 1, true, 0, 50, own});
            v.addNumber({tr("Angle"), [&c] { return c.values().angle; },
                         [&c](double x) { return c.shadowAngleChanged(x); }, 0, true, 0, 360, own});
        }));
    registry.registerView("ShapePropertiesView.nib",
                          factoryFor<ShapePropertiesViewController>([](auto& c, InspectorContentView& v) {
                              v.addCheckBox(
                                  tr("Filled"), [&c] { return c.values().filled; },
                                  [&c](bool f) { return c.filledChanged(f); });
                              v.addColor(
                                  tr("Colour"), [&c] { return std::optional<RGBAColor>(c.values().color); },
                                  [&c](const RGBAColor& col) { return c.fillColorChanged(col); });
                              v.addCheckBox(
                                  tr("Fill around"), [&c] { return c.values().fillsAround; },
                                  [&c](bool f) { return c.fillAroundChanged(f); });
                          }));
    registry.registerView(
        "PolygonShapePropertiesView.nib",
        factoryFor<PolygonShapePropertiesViewController>([](auto& c, InspectorContentView& v) {
            v.addNumber({tr("Corners"), [&c] { return static_cast<double>(c.values().corners); },
                         [&c](double n) { return c.numberCornersChanged(n); }, 0, true, 3, 24});
            v.addChoice(
                tr("Kind"), {tr("Polygon"), tr("Star"), tr("Bubble")},
                [&c] { return static_cast<int>(c.values().variant); },
                [&c](int i) { return c.variantChanged(i); });
            v.addNumber({tr("Ray inset"), [&c] { return c.values().rayInset; },
                         [&c](double r) { return c.rayInsetChanged(r); }, 2, true, 0, 1,
                         [&c] { return c.values().rayInsetEnabled; }});
        }));
    registry.registerView(
        "ShapeLineJoinStyle.nib",
        factoryFor<ShapeLineJoinStylePropertyViewController>([](auto& c, InspectorContentView& v) {
            v.addChoice(
                tr("Corners"), {tr("Mitered"), tr("Rounded"), tr("Bevelled")},
                [&c] { return static_cast<int>(c.values().lineJoinStyle); },
                [&c](int i) { return c.lineJoinStyleChosen(static_cast<std::uint64_t>(i)); },
                [&c] { return c.values().enabled; });
        }));
    registry.registerView(
        "MaskProperties.nib", factoryFor<MaskPropertyViewController>([](auto& c, InspectorContentView& v) {
            v.addText(QString(), [&c] { return QString::fromStdString(c.values().maskText); });
            v.addButton(
                tr("Set Mask…"), [&c] { c.setMask(); }, [&c] { return c.values().setEnabled; });
            v.addButton(
                tr("Remove Mask"), [&c] { (void)c.removeMask(); }, [&c] { return c.values().removeEnabled; });
        }));
    registry.registerView(
        "DependentObjectPropertiesView.nib",
        factoryFor<DependentObjectsPropertyViewController>([](auto& c, InspectorContentView& v) {
            v.addText(QString(), [&c] {
                QStringList lines;
                for (const auto& row : c.values().rows)
                    lines << QString::fromStdString(row.name + " (" + row.kind + ")");
                return lines.join('\n');
            });
            v.addButton(
                tr("Add…"), [&c] { c.addDependency(); }, [&c] { return c.values().addEnabled; });
        }));
    registry.registerView(
        "CompositionBackgroundPropertiesView",
        factoryFor<CompositionBackgroundPropertiesViewController>([](auto& c, InspectorContentView& v) {
            v.addColor(
                tr("Colour 1"), [&c] { return std::optional<RGBAColor>(c.values().color1); },
                [&c](const RGBAColor& col) { return c.backgroundColor1Changed(col); });
            v.addColor(
                tr("Colour 2"), [&c] { return std::optional<RGBAColor>(c.values().color2); },
                [&c](const RGBAColor& col) { return c.backgroundColor2Changed(col); });
            v.addChoice(
                tr("Kind"), {tr("Linear gradient"), tr("Radial gradient"), tr("None")},
                [&c] { return c.values().kindIndex; }, [&c](int i) { return c.backgroundKindChanged(i); });
        }));
    registry.registerView(
        "CompositionMetaDataProperties",
        factoryFor<CompositionMetaDataPropertiesViewController>([](auto& c, InspectorContentView& v) {
            v.addText(QString(), [&c] {
                QStringList lines;
                for (const auto& [key, value] : c.values())
                    if (const std::string* text = value.stringValue())
                        lines << QString::fromStdString(key + ": " + *text);
                // Said, so that the group is not an empty band.
                return lines.isEmpty() ? tr("No metadata") : lines.join('\n');
            });
        }));
    registry.registerView(
        "CompositionCanvasSizePropertyView",
        factoryFor<CanvasSizePropertiesViewController>([](auto& c, InspectorContentView& v) {
            v.addText(tr("Size"), [&c] { return QString::fromStdString(c.sizeText()); });
            v.addButton(
                tr("Change…"), [&c] { c.changeCanvasSize(); }, [&c] { return c.canChangeCanvasSize(); });
        }));
    registry.registerView(
        "GlobalShadowPropertiesView",
        factoryFor<GlobalShadowPropertiesViewController>([](auto& c, InspectorContentView& v) {
            v.addColor(
                tr("Colour"), [&c] { return std::optional<RGBAColor>(c.values().color); },
                [&c](const RGBAColor& col) { return c.shadowColorChanged(col); });
            v.addNumber({tr("Opacity"), [&c] { return c.values().opacity; },
                         [&c](double x) { return c.shadowOpacityChanged(x); }, 2, true, 0, 1});
            v.addNumber({tr("Blur"), [&c] { return c.values().radius; },
                         [&c](double x) { return c.shadowRadiusChanged(x); }, 1, true, 0, 50});
            v.addNumber({tr("Distance"), [&c] { return c.values().distance; },
                         [&c](double x) { return c.shadowDistanceChanged(x); }, 1, true, 0, 50});
            v.addNumber({tr("Angle"), [&c] { return c.values().angle; },
                         [&c](double x) { return c.shadowAngleChanged(x); }, 0, true, 0, 360});
        }));
    registry.registerView(
        "CompositionInspectorMultipleSelection", [](InspectorGroupViewController&, QWidget* parent) {
            auto* view = new InspectorContentView(parent);
            view->setObjectName("CompositionInspectorMultipleSelection");
            view->setMessage(QString::fromStdString(localizedString("Inspector_MultipleSelection")));
            return view;
        });
}

} // namespace vtl
