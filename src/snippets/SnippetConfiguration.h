#pragma once
// What a snippet builder hands the configuration sheet (or the preview processor): per snippet one
// SnippetConfiguration with its objects and the ordered list of attributes the user may adjust,
// each a SnippetAttribute naming the inspector kind and what it edits. Observation entries carry
// the builder's re-layout closures, which hold what they capture for as long as the configuration
// lives. Plain values; the controller that receives them owns them until its sheet ends.

#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/PropertyList.h"

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vtl {

class CompositionBaseObject;
class SnippetLayouter;
class ObservableObject;

// The inspector kinds; each has an inspector class whose name keys its presets.
enum class SnippetAttributeKind {
    Color,
    Font,
    BackgroundColor,
    Frame,
    Timing,
    Angle,
    Text,
    Number,
    Point,
    Hotkey,
    Track,
};

// "color", "font", … as builders name them; none for another name.
std::optional<SnippetAttributeKind> snippetAttributeKindNamed(std::string_view attributeName);
// "SnippetAttributeInspectorColor", …
std::string snippetInspectorClassName(SnippetAttributeKind kind);
inline constexpr const char* snippetTitleInspectorClassName = "SnippetAttributeInspectorTitle";

// What the sheet runs once a configuration is set up, or when an inspector confirms its value.
enum class SnippetSheetAction {
    None,
    ConfigureBubbleAnimation,
    TakeBubbleStart,
    TakeBubbleEnd,
    RedoHotkey,
};

// While the sheet is open the key path of the object is observed and the block runs after each
// change.
struct SnippetObservation {
    std::shared_ptr<ObservableObject> object;
    std::string keyPath;
    std::function<void()> block;
};

struct SnippetAttribute {
    SnippetAttributeKind kind = SnippetAttributeKind::Text;
    // The keyframe, none-animation state or text style the inspector edits (a model object).
    std::shared_ptr<ObservableObject> state;
    std::shared_ptr<ObservableObject> previousState;
    std::shared_ptr<ObservableObject> nextState;
    std::vector<std::shared_ptr<ObservableObject>> statesToSetKeyPathIn;
    std::shared_ptr<CompositionBaseObject> object;
    std::string interfaceBindingName;
    std::vector<SnippetObservation> observationInfo;
    SnippetSheetAction doneAction = SnippetSheetAction::None;
    std::shared_ptr<SnippetLayouter> snippetLayouter;
    bool computesPreviousRectFromAngle = false;
    bool setsNextStateToSameRect = false;
    bool onlyMovable = false;
    std::optional<Rect> frameValue;
    std::optional<double> numberObject;
    std::function<void(double)> numberObjectChangeBlock;
    std::optional<Point> point;
    std::string colorKeyPath;
    std::optional<double> durationSeconds;
};

struct SnippetConfiguration {
    std::string name;
    std::shared_ptr<CompositionBaseObject> object;
    // All objects when there are several; without "object" the last is the main one.
    ObjectList objects;
    // Replaces the controller's own off-screen container.
    std::shared_ptr<CompositionObjectsContainer> objectsContainer;
    bool objectsAreExclusive = false;
    std::vector<SnippetAttribute> configurableAttributes;
    bool shiftLaterObjectsWhenInserting = false;
    bool contextBOOL = false;
    SnippetSheetAction initialAction = SnippetSheetAction::None;
};

} // namespace vtl
