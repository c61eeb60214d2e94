#pragma once
// The kinds of snippet attribute inspector, one per attribute the builders name. Each keeps its
// kind's rules (the states that follow the edited one, the angle maths, timing to end time and
// loop end, the number observer, the frame's none-state mode) and its preset value, in the
// plist form that presets keep once shipped: colour {"red", "green", "blue", "alpha"} (device
// RGB), font {"name", "size"}, angle, timing and number as numbers, frame "{{x, y}, {w, h}}" and
// point "{x, y}". Made by makeSnippetAttributeInspector; owned by the sheet's controller.

#include "model/RGBAColor.h"
#include "platform/foundation/KeyedArchiveValue.h"
#include "snippets/SnippetAttributeInspector.h"
#include "snippets/SnippetKeyPathObservation.h"

#include <functional>
#include <optional>

namespace vtl {

class CompositionRectangularState;
class CompositionTextObject;

// The preset forms, also read by the tools.
PropertyList snippetColorPresetValue(const RGBAColor& color);
Result<RGBAColor> snippetColorFromPresetValue(const PropertyList& value);
PropertyList snippetFontPresetValue(const ArchivedFont& font);
Result<ArchivedFont> snippetFontFromPresetValue(const PropertyList& value);

// Inspectors the sheet's widgets redraw from: the callback runs after the shown value changed.
class SnippetShownValueInspector : public SnippetAttributeInspector {
public:
    using SnippetAttributeInspector::SnippetAttributeInspector;
    void setShownValueChanged(std::function<void()> changed) { shownValueChanged_ = std::move(changed); }
    void tearDown() override;

protected:
    void shownValueChanged() {
        if (shownValueChanged_) shownValueChanged_();
    }

private:
    std::function<void()> shownValueChanged_;
};

class SnippetAttributeInspectorTitle final : public SnippetShownValueInspector {
public:
    explicit SnippetAttributeInspectorTitle(SnippetInspectorHost* host);
    void setTitle(std::string title) { title_ = std::move(title), shownValueChanged(); }
    const std::string& title() const { return title_; }

private:
    std::string title_;
};

// The text of the represented text object.
class SnippetAttributeInspectorText final : public SnippetShownValueInspector {
public:
    SnippetAttributeInspectorText(std::shared_ptr<ObservableObject> state, SnippetInspectorHost* host);
    void start();
    std::string text() const;
    void setText(const std::string& text);

private:
    CompositionTextObject* textObject() const;
};

// The state's background colour; none draws no background.
class SnippetAttributeInspectorBackgroundColor final : public SnippetShownValueInspector {
public:
    SnippetAttributeInspectorBackgroundColor(std::shared_ptr<ObservableObject> state,
                                             SnippetInspectorHost* host);
    std::optional<RGBAColor> backgroundColor() const;
    void setBackgroundColor(const RGBAColor& color);
};

// A colour of the state at a key path ("color" unless told); each change is copied to the previous
// state and the states to set the key path in.
class SnippetAttributeInspectorColor final : public SnippetShownValueInspector {
public:
    SnippetAttributeInspectorColor(std::shared_ptr<ObservableObject> state, SnippetInspectorHost* host);
    void setObserveKeyPath(const std::string& keyPath);
    const std::string& observeKeyPath() const { return keyPath_; }
    std::optional<RGBAColor> color() const;
    void setColor(const RGBAColor& color);

    bool hasConfiguredDataToStore() const override { return true; }
    PropertyList configuredData() const override;
    Status configureWithData(const PropertyList& data) override;

private:
    void colorChanged();

    std::string keyPath_ = "color";
    std::unique_ptr<SnippetKeyPathObservation> observation_;
};

// The font of the text style: the state itself when it is a style, else its object's.
class SnippetAttributeInspectorFont final : public SnippetShownValueInspector {
public:
    SnippetAttributeInspectorFont(std::shared_ptr<ObservableObject> state, SnippetInspectorHost* host);
    void start();
    std::optional<ArchivedFont> font() const;
    void setFont(const ArchivedFont& font);

    bool hasConfiguredDataToStore() const override { return true; }
    PropertyList configuredData() const override;
    Status configureWithData(const PropertyList& data) override;

private:
    std::shared_ptr<ObservableObject> style() const;
};

// The state's rotation in degrees; the previous state keeps the smaller canvas side away along it.
class SnippetAttributeInspectorAngle final : public SnippetShownValueInspector {
public:
    SnippetAttributeInspectorAngle(std::shared_ptr<ObservableObject> state, SnippetInspectorHost* host);
    float rotation() const;
    void setRotation(float degrees);

    bool hasConfiguredDataToStore() const override { return true; }
    PropertyList configuredData() const override;
    Status configureWithData(const PropertyList& data) override;

private:
    void rotationChanged();
};

// Where a state at the rotation puts its predecessor: d away to the left at 0°, above at 90°.
Point snippetPreviousOriginForRotation(Point origin, float rotationDegrees, Size canvasSize);

// The snippet's duration: the object's end time and the preview loop's end follow it.
class SnippetAttributeInspectorTiming final : public SnippetShownValueInspector {
public:
    static constexpr double minimumDurationSeconds = 0.25;
    SnippetAttributeInspectorTiming(std::shared_ptr<ObservableObject> state, SnippetInspectorHost* host);
    double duration() const { return duration_; }
    // Refuses durations that are not finite or shorter than the minimum.
    Status setDuration(double seconds);

    bool hasConfiguredDataToStore() const override { return true; }
    PropertyList configuredData() const override { return PropertyList(duration_); }
    Status configureWithData(const PropertyList& data) override;

private:
    CompositionBaseObject* timedObject() const;
    double duration_ = 0;
};

// An integer the routines read (the bubble count); the sheet hears of each change first, then
// the block runs.
class SnippetAttributeInspectorNumber final : public SnippetShownValueInspector {
public:
    SnippetAttributeInspectorNumber(std::shared_ptr<ObservableObject> state, SnippetInspectorHost* host);
    // A number is required.
    void setNumber(std::optional<double> number);
    void setChangeBlock(std::function<void(double)> block) { changeBlock_ = std::move(block); }
    void setReportsToSheet(bool reports) { reportsToSheet_ = reports; }
    double number() const { return number_; }
    long currentNumber() const { return static_cast<long>(number_); }
    void tearDown() override;

    bool hasConfiguredDataToStore() const override { return true; }
    PropertyList configuredData() const override { return PropertyList(number_); }
    Status configureWithData(const PropertyList& data) override;

private:
    double number_ = 0;
    std::function<void(double)> changeBlock_;
    bool reportsToSheet_ = false;
};

// The state's rect, chosen on the rect overlay; in none-state mode a rect of its own that a
// layouter reads.
class SnippetAttributeInspectorFrame final : public SnippetShownValueInspector {
public:
    SnippetAttributeInspectorFrame(std::shared_ptr<ObservableObject> state, SnippetInspectorHost* host);
    void setOnlyMovable(bool only) { onlyMovable_ = only; }
    bool onlyMovable() const { return onlyMovable_; }
    void setComputesPreviousRectFromAngle(bool computes) { computesPreviousRectFromAngle_ = computes; }
    void setSetsNextStateToSameRect(bool sets) { setsNextStateToSameRect_ = sets; }
    void setNoneStateRepresentingMode(bool on) override;
    void setFrame(const Rect& rect);
    Rect rect() const;
    // Begins the on-canvas choice; false when the sheet refuses (another choice runs).
    bool showFrameChooser();
    void doneSelectingFrame();
    void performOKAction() override;

    bool hasConfiguredDataToStore() const override { return true; }
    PropertyList configuredData() const override;
    Status configureWithData(const PropertyList& data) override;

private:
    CompositionRectangularState* rectState() const;
    void rectChanged();
    void updateNeighbours();

    bool onlyMovable_ = false;
    bool computesPreviousRectFromAngle_ = false;
    bool setsNextStateToSameRect_ = false;
    Rect ownRect_;
};

// A point on the canvas, chosen on the point drag view.
class SnippetAttributeInspectorPoint final : public SnippetShownValueInspector {
public:
    SnippetAttributeInspectorPoint(std::shared_ptr<ObservableObject> state, SnippetInspectorHost* host);
    void setPoint(Point point) { point_ = point, shownValueChanged(); }
    Point point() const { return point_; }
    bool showPointChooser();
    // The overlay's point, in canvas units.
    void doneSelectingPoint(Point canvasPoint);

    bool hasConfiguredDataToStore() const override { return true; }
    PropertyList configuredData() const override;
    Status configureWithData(const PropertyList& data) override;

private:
    Point point_;
};

// A key combination typed into the key setter; each change runs the done action.
class SnippetAttributeInspectorHotkey final : public SnippetShownValueInspector {
public:
    SnippetAttributeInspectorHotkey(std::shared_ptr<ObservableObject> state, SnippetInspectorHost* host);
    void setDisplayedKeyCodeString(std::string keys) { keys_ = std::move(keys), shownValueChanged(); }
    void keyCodeStringChanged(std::string keys);
    const std::string& hotkeyString() const { return keys_; }

private:
    std::string keys_;
};

// One of the objects shown at a time, audio left out.
class SnippetAttributeInspectorTrack final : public SnippetShownValueInspector {
public:
    SnippetAttributeInspectorTrack(std::shared_ptr<ObservableObject> state, SnippetInspectorHost* host);
    // What the popup lists: the document's objects shown at the time.
    ObjectList trackChoices(double timeSeconds) const;
    void setTrack(std::shared_ptr<CompositionBaseObject> track) {
        track_ = std::move(track), shownValueChanged();
    }
    const std::shared_ptr<CompositionBaseObject>& track() const { return track_; }
    // The user picked an object in the popup.
    void trackChosen(std::shared_ptr<CompositionBaseObject> track);
    void tearDown() override;

private:
    std::shared_ptr<CompositionBaseObject> track_;
};

} // namespace vtl
