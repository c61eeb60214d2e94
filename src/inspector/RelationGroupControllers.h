#pragma once
// The groups that relate an object to others: its mask, and the tracks that depend on it. The
// popovers that choose a new mask or dependent belong to the window, which hands in their openers;
// without one the buttons that open them stay disabled. Removing a relation is one undo step. Created by the
// pane through the group registry; main thread only.

#include "inspector/InspectorGroupViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vtl {

// The main table's label of an object's kind ("Class_" + its class name).
std::string inspectorClassLabel(const CompositionBaseObject& object);

class MaskPropertyViewController final : public InspectorGroupViewController {
public:
    struct Values {
        // "name (kind)" of the mask, or the "no mask" text.
        std::string maskText;
        bool hasMask = false;
        bool setEnabled = false;
        bool removeEnabled = false;
    };
    using InspectorGroupViewController::InspectorGroupViewController;
    const Values& values() const { return values_; }
    // Opens the window's mask popover for the object.
    void setMaskPopoverOpener(std::function<void(const std::shared_ptr<CompositionBaseObject>&)> opener) {
        openPopover_ = std::move(opener);
        takeValuesFromObject();
    }
    void setMask();
    Status removeMask();

protected:
    void takeValuesFromObjectIsPlaying(bool playing) override;

private:
    Values values_;
    std::function<void(const std::shared_ptr<CompositionBaseObject>&)> openPopover_;
};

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
