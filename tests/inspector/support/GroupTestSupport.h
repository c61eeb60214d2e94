#pragma once
// What the tests of the inspector's group families share: a document with an editing state in
// which groups are made as the pane makes them, and a pane with every built-in group for the
// changes that rebuild it (a type change, a language added or removed).

#include "editing/EditingState.h"
#include "inspector/CompositionObjectPropertiesViewController.h"
#include "inspector/InspectorGroupPlan.h"
#include "inspector/InspectorGroupRegistry.h"
#include "inspector/InspectorGroupViewController.h"
#include "model/support/ModelFixture.h"
#include "model/support/UndoRoundTrip.h"
#include "support/InspectorTestSupport.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace vtl::test {

class GroupFixture : public ModelFixture {
protected:
    // The group description the pane makes for a property name (or a plain one for the effect and
    // unit nibs).
    static InspectorGroupSpec specOf(const std::string& name) {
        if (std::optional<InspectorGroupSpec> spec = inspectorGroupSpecForPropertyName(name)) return *spec;
        InspectorGroupSpec spec;
        spec.nibName = name;
        spec.titleKey = name;
        spec.serializationKey = name;
        return spec;
    }

    // Made and set up in the pane's order.
    template <typename Controller, typename... Extra>
    std::unique_ptr<Controller> makeGroup(InspectorGroupSpec spec,
                                          const std::shared_ptr<CompositionBaseObject>& object,
                                          Extra&&... extra) {
        auto group = std::make_unique<Controller>(std::move(spec), std::forward<Extra>(extra)...);
        group->setCurrentObject(object);
        group->setCurrentTime(editing.currentTime());
        group->setCompositionDocument(container(), &editing);
        return group;
    }

    // A pane over this document with every built-in group, showing the object.
    struct Pane {
        Pane(GroupFixture& fixture) {
            registerBuiltInInspectorGroups(registry);
            pane.setHost(&host);
            pane.setDocument(fixture.document.objectsContainer(), &fixture.editing);
        }
        template <typename Controller> Controller* find() const {
            for (const auto& group : pane.groups())
                if (auto* found = dynamic_cast<Controller*>(group.controller.get())) return found;
            return nullptr;
        }
        std::vector<std::string> nibs() const {
            std::vector<std::string> names;
            for (const auto& group : pane.groups())
                names.push_back(group.controller->spec().nibName);
            return names;
        }

        InspectorGroupRegistry registry;
        ManualInspectorScheduler scheduler;
        RecordingPaneHost host;
        CompositionObjectPropertiesViewController pane{registry, scheduler};
    };

    EditingState editing;
    UndoRoundTrip roundTrip{undoManager(), document.objectsContainer()};
};

} // namespace vtl::test
