#pragma once
// The reduced reader's speech track object: only the texts of its generated speech are decoded.
// Made by the unarchiver.

#include "importer/ImportedInertObject.h"

#include <string>
#include <vector>

namespace vtl {

class ImportedSpeechObject : public ImportedInertObject {
public:
    using ImportedInertObject::ImportedInertObject;
    void initWithCoder(KeyedUnarchiver& coder) override;
    // The non-empty texts, ordered by their language key.
    std::vector<std::string> texts;
};

} // namespace vtl
