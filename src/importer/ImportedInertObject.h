#pragma once
// Any class of the composition archive the importer does not read: decodes nothing, and is the
// base of the reduced classes that read something. The reduced objects keep plain values, never
// references to other objects, so a hostile archive's cycles cannot keep anything alive. Made by
// the unarchiver through ImportedClassRegistry.

#include "platform/foundation/KeyedArchivable.h"

#include <string>
#include <utility>

namespace vtl {

class ImportedInertObject : public Archivable {
public:
    explicit ImportedInertObject(std::string className = "NSObject")
        : className_(std::move(className)) {}
    std::string archivedClassName() const override { return className_; }
    void encodeWithCoder(KeyedArchiver&) const override {}
    void initWithCoder(KeyedUnarchiver&) override {}

private:
    std::string className_;
};

} // namespace vtl
