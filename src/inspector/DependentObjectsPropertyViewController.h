#pragma once
// The dependencies group of an object: the tracks that depend on it, one selected at a time. The
// popover that chooses a new one belongs to the window, which hands in its opener; without one the
// button that opens it stays disabled. Removing a relation is one undo step. Created by the pane
// through the group registry; main thread only.

#include "inspector/InspectorGroupViewController.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vtl {

class DependentObjectsPropertyViewController final : public InspectorGroupViewController {
public:
    struct Row {
        std::string name;
        std::string kind;
    };
    struct Values {
        std::vector<Row> rows;
        bool addEnabled = false;
        bool removeEnabled = false;
    };
    using InspectorGroupViewController::InspectorGroupViewController;
    const Values& values() const { return values_; }
    void setAddPopoverOpener(std::function<void(const std::shared_ptr<CompositionBaseObject>&)> opener) {
        openPopover_ = std::move(opener);
        takeValuesFromObject();
    }
    // The table's selection (none: nullopt).
    void selectRow(std::optional<std::size_t> row);
    void addDependency();
    // Detaches the selected dependent track as one undo step.
    Status removeDependency();

protected:
    void takeValuesFromObjectIsPlaying(bool playing) override;
    void installObjectObservers() override;

private:
    Values values_;
    std::optional<std::size_t> selectedRow_;
    std::function<void(const std::shared_ptr<CompositionBaseObject>&)> openPopover_;
};

} // namespace vtl
