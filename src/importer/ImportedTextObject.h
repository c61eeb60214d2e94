#pragma once
// The reduced reader's text object: only its text is decoded. Made by the unarchiver.

#include "importer/ImportedInertObject.h"

#include <string>

namespace vtl {

class ImportedTextObject : public ImportedInertObject {
public:
    using ImportedInertObject::ImportedInertObject;
    void initWithCoder(KeyedUnarchiver& coder) override;
    std::string text;
};

} // namespace vtl
