#pragma once
// The snippet's duration, its preset value a number: the object's end time and the preview loop's
// end follow it. Made by makeSnippetAttributeInspector; owned by the sheet's controller.
// Made by makeSnippetAttributeInspector; owned by the sheet's controller.

#include "snippets/SnippetShownValueInspector.h"

#include <memory>

namespace vtl {

class CompositionBaseObject;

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

} // namespace vtl
