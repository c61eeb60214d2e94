#pragma once
// The group of a text object: its words, whether its frame follows them, and its look, which is
// either a shared text preset (chosen from the preset menu, whose edit item opens the preset
// editor) or the object's own settings (font, colour, alignment). Its view swaps between the two
// with an animation that changes the group's height. Every action is one undo step; the object
// follows the text as it is typed, and everything typed until the text is committed (its field
// loses the focus or the pane commits) is one undo step. The font dialog and the preset
// editor belong to the group's view, which hands closers back; the group closes them when its
// object goes or the group ends. Created by the pane through the group registry; main thread only.

#include "inspector/InspectorGroupViewController.h"
#include "inspector/VisualizationMenuModel.h"
#include "model/RGBAColor.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vtl {

class CompositionTextObject;
class TextVisualization;
class TextVisualizationController;

// The nib view's height after the swap: it grows by the height difference of the two views when
// the preset view is left, and shrinks by it when the object's own settings are left.
double textGroupHeightAfterSwap(double groupHeight, double presetViewHeight, double ownLookViewHeight,
                                bool leavingPresetView);

class TextPropertiesViewController final : public InspectorGroupViewController {
public:
    struct Values {
        bool enabled = false;
        std::string text;
        bool autoResizeMode = false;
        // False: the object has its own look (an anonymous style).
        bool usesPreset = true;
        VisualizationMenuModel presetMenu;
        std::optional<std::size_t> presetIndex;
        // The object's own look.
        std::string fontName;
        double fontSize = 0;
        RGBAColor color;
        // Stored numbers: 0 left, 1 centre, 2 right, 3 justified.
        int alignment = 1;
    };

    // The store is the shared one unless a test hands its own.
    explicit TextPropertiesViewController(InspectorGroupSpec spec,
                                          TextVisualizationController* store = nullptr);
    ~TextPropertiesViewController() override;

    const Values& values() const { return values_; }
    TextVisualizationController& store() const { return *store_; }
    std::shared_ptr<CompositionTextObject> textObject() const;

    // The text as it is typed: the object shows it at once; the typing goes on until setText.
    Status typeText(const std::string& text);
    // Commits the text and ends the typing, as one undo step (none when the text is the one the
    // object had before).
    Status setText(const std::string& text);
    Status autoResizeModeChanged(bool on);
    // A preset item applies its preset, the no-preset item gives the object its own look, the edit
    // item opens the editor.
    Status chooseMenuItem(std::size_t index);
    Status setTextVisualization(const std::shared_ptr<TextVisualization>& style);
    // Between a preset and the object's own look.
    Status usePresetToggled();
    Status setFont(const std::string& family, double pointSize);
    Status setColor(const RGBAColor& color);
    Status setAlignment(int alignment);

    // The view opens the editor and the font dialog; the closers it hands back end them.
    void setPresetEditorOpener(std::function<void()> opener) { openEditor_ = std::move(opener); }
    void setPresetEditorCloser(std::function<void()> closer) { closeEditor_ = std::move(closer); }
    void setFontPanelCloser(std::function<void()> closer) { closeFontPanel_ = std::move(closer); }
    void editPresets();
    void rebuildVisualizationsPopup();

    void tearDown() override;

protected:
    void currentObjectChanged() override;
    void takeValuesFromObjectIsPlaying(bool playing) override;
    void installObjectObservers() override;

private:
    void closePanels();
    Status editStyle(const std::string& actionName, const std::function<void(TextVisualization&)>& change);
    Status applyText(const std::string& text);

    TextVisualizationController* store_;
    Values values_;
    std::function<void()> openEditor_;
    std::function<void()> closeEditor_;
    std::function<void()> closeFontPanel_;
    ObservableObject::Token storeToken_ = 0;
    // The object's text when the typing began; none: no typing under way.
    std::optional<std::string> textBeforeTyping_;
};

} // namespace vtl
