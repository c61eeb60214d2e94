#pragma once
// The label of an object's kind that the inspector's relation groups show beside its name.

#include <string>

namespace vtl {

class CompositionBaseObject;

// The main table's label of an object's kind ("Class_" + its class name).
std::string inspectorClassLabel(const CompositionBaseObject& object);

} // namespace vtl
