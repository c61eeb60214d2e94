/*
 * Builds a strings-table key from the object's class name and returns its localized text.
 */
#include "inspector/InspectorClassLabel.h"

#include "model/CompositionBaseObject.h"
#include "platform/foundation/Localization.h"

namespace vtl {

std::string inspectorClassLabel(const CompositionBaseObject& object) {
    return localizedString("Class_" + object.className());
}

} // namespace vtl
