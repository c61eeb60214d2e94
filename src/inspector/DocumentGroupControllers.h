#pragma once
// The groups shown with nothing selected, which edit the whole composition: background, metadata,
// canvas size and global shadow. Their subject is the objects container; each action is one undo
// step. Created by the pane through the group registry; main thread only.

#include "inspector/InspectorGroupViewController.h"
#include "model/RGBAColor.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/PropertyList.h"

#include <functional>
#include <string>

namespace vtl {

class CompositionBackgroundPropertiesViewController final : public InspectorGroupViewController {
public:
    struct Values {
        RGBAColor color1;
        RGBAColor color2;
        int kindIndex = 0;
    };
    using InspectorGroupViewController::InspectorGroupViewController;
    const Values& values() const { return values_; }
    Status backgroundColor1Changed(const RGBAColor& color);
    Status backgroundColor2Changed(const RGBAColor& color);
    Status backgroundKindChanged(int index);

protected:
    // The background does not depend on time.
    void currentTimeChanged() override {}
    void takeValuesFromObjectIsPlaying(bool playing) override;

private:
    Values values_;
};

class CompositionMetaDataPropertiesViewController final : public InspectorGroupViewController {
public:
    using InspectorGroupViewController::InspectorGroupViewController;
    // Shown read-only: the model keeps no undo for metadata edits yet.
    const PlistDictionary& values() const { return values_; }

protected:
    void takeValuesFromObjectIsPlaying(bool playing) override;

private:
    PlistDictionary values_;
};

class CanvasSizePropertiesViewController final : public InspectorGroupViewController {
public:
    using InspectorGroupViewController::InspectorGroupViewController;
    // "W x H" in whole points.
    const std::string& sizeText() const { return sizeText_; }
    // The window's resize sheet opens the dialogue; without one the button stays disabled.
    void setResizeSheetOpener(std::function<void()> opener) { openResizeSheet_ = std::move(opener); }
    bool canChangeCanvasSize() const { return static_cast<bool>(openResizeSheet_); }
    void changeCanvasSize();

protected:
    void takeValuesFromObjectIsPlaying(bool playing) override;
    void installObjectObservers() override;

private:
    std::string sizeText_;
    std::function<void()> openResizeSheet_;
};

class GlobalShadowPropertiesViewController final : public InspectorGroupViewController {
public:
    struct Values {
        RGBAColor color;
        double opacity = 0;
        double radius = 0;
        double distance = 0;
        double angle = 0;
    };
    using InspectorGroupViewController::InspectorGroupViewController;
    const Values& values() const { return values_; }
    Status shadowColorChanged(const RGBAColor& color);
    Status shadowOpacityChanged(double value);
    Status shadowRadiusChanged(double value);
    Status shadowDistanceChanged(double value);
    Status shadowAngleChanged(double value);

protected:
    void takeValuesFromObjectIsPlaying(bool playing) override;

private:
    Status editShadow(double value, const std::function<void(CompositionObjectsContainer&, float)>& change);
    Values values_;
};

} // namespace vtl
