#pragma once
// The reduced reader's generated speech of one language: only its text is decoded. Made by the
// unarchiver, read by ImportedSpeechObject.

#include "importer/ImportedInertObject.h"

#include <string>

namespace vtl {

class ImportedGeneratedSpeech : public ImportedInertObject {
public:
    using ImportedInertObject::ImportedInertObject;
    void initWithCoder(KeyedUnarchiver& coder) override;
    std::string text;
};

} // namespace vtl
