#pragma once
// A registry for one composition archive: the reduced reader's classes (only what the importer
// reports is decoded), and every other class the archive names mapped to the nearest reduced
// class in its stored chain (or to an inert object). Owned by the import of one file.

#include "platform/foundation/KeyedArchiveRegistry.h"

#include <string>
#include <vector>

namespace vtl {

class ImportedClassRegistry {
public:
    ImportedClassRegistry();
    // Adds a class met in an archive; `chain` is the class and its stored superclasses.
    void addArchivedClass(const std::vector<std::string>& chain);
    const ArchiveClassRegistry& registry() const { return registry_; }

private:
    ArchiveClassRegistry registry_;
};

} // namespace vtl
