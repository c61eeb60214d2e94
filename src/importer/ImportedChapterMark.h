#pragma once
// The reduced reader's chapter mark: only its name is decoded. Made by the unarchiver.

#include "importer/ImportedInertObject.h"

#include <string>

namespace vtl {

class ImportedChapterMark : public ImportedInertObject {
public:
    using ImportedInertObject::ImportedInertObject;
    void initWithCoder(KeyedUnarchiver& coder) override;
    std::string name;
};

} // namespace vtl
