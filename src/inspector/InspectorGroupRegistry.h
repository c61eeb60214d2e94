#pragma once
// Which controller builds the group of a nib name. Each family of groups registers its
// controllers once at start-up (the object and document groups here; text, speech, audio,
// transition, effect and platform groups where they are built). Process-wide, main thread only.

#include "inspector/InspectorGroupSpec.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace vtl {

class InspectorGroupViewController;

class InspectorGroupRegistry {
public:
    using ControllerFactory =
        std::function<std::unique_ptr<InspectorGroupViewController>(const InspectorGroupSpec&)>;

    static InspectorGroupRegistry& shared();

    // A later registration of the same nib name replaces the earlier one.
    void registerController(const std::string& nibName, ControllerFactory factory);
    bool hasController(const std::string& nibName) const;
    // Null for a nib name nobody registered.
    std::unique_ptr<InspectorGroupViewController> makeController(const InspectorGroupSpec& spec) const;

private:
    std::map<std::string, ControllerFactory> factories_;
};

// Registers the groups built in this library (object geometry and look, document groups, mask
// and dependencies). Safe to call more than once.
void registerBuiltInInspectorGroups(InspectorGroupRegistry& registry);

} // namespace vtl
