#pragma once
// The canvas size group, shown with nothing selected: the size as text, and the window's resize
// sheet behind its button. Created by the pane through the group registry; main thread only.

#include "inspector/InspectorGroupViewController.h"
#include "platform/foundation/Geometry.h"

#include <functional>
#include <string>

namespace vtl {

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

} // namespace vtl
