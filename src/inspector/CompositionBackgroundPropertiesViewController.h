#pragma once
// The background group, shown with nothing selected: two colours and the kind of gradient. Its
// subject is the objects container; each action is one undo step. Created by the pane through the
// group registry; main thread only.

#include "inspector/InspectorGroupViewController.h"
#include "model/RGBAColor.h"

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

} // namespace vtl
