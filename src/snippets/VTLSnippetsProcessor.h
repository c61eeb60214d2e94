#pragma once
// The windowless receiver of a snippet builder, for the browser's previews: puts the snippet's
// objects into the off-screen container it is given and runs the initial actions, with no
// inspectors, presets or undo; the document is never touched. One per preview build, not shared
// between threads; the caller owns the container.

#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/Geometry.h"
#include "snippets/SnippetGeneration.h"

#include <memory>

namespace vtl {

class VTLSnippetsProcessor final : public VTLSnippetGeneration {
public:
    // Must be set before the builder runs.
    void setObjectsContainer(std::shared_ptr<CompositionObjectsContainer> container) {
        container_ = std::move(container);
    }
    const std::shared_ptr<CompositionObjectsContainer>& objectsContainer() const { return container_; }

    void setDocument(CompositionDocument*) override {}
    void configureWithDictionaries(std::vector<SnippetConfiguration> configurations) override;
    bool isForPreview() const override { return true; }

    void setMaxTime(double seconds) { maxTime_ = seconds; }
    double maxTime() const { return maxTime_; }
    const std::shared_ptr<CompositionBaseObject>& temporaryObject1() const { return mainObject_; }
    Point temporaryPoint1() const { return temporaryPoint1_; }
    long temporarySnippetInt() const { return temporarySnippetInt_; }
    // The bubble trail, laid straight into the container.
    void configureBubbleAnimation();
    // How many initial actions ran (one per configuration that names one).
    int initialActionsRun() const { return initialActionsRun_; }

private:
    std::shared_ptr<CompositionObjectsContainer> container_;
    std::shared_ptr<CompositionBaseObject> mainObject_;
    double maxTime_ = 0;
    Point temporaryPoint1_;
    long temporarySnippetInt_ = 0;
    int initialActionsRun_ = 0;
};

} // namespace vtl
