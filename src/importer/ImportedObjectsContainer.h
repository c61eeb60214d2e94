#pragma once
// The reduced reader's objects container: what the importer reports of a composition (texts,
// speech texts, chapter names, metadata), gathered from its reduced objects as it is decoded.
// Made by the unarchiver.

#include "importer/ImportedInertObject.h"

#include <map>
#include <string>
#include <vector>

namespace vtl {

class ImportedObjectsContainer : public ImportedInertObject {
public:
    using ImportedInertObject::ImportedInertObject;
    void initWithCoder(KeyedUnarchiver& coder) override;
    std::vector<std::string> texts;
    std::vector<std::string> speechTexts;
    std::vector<std::string> chapterNames;
    std::map<std::string, std::string> metaData; // string values only
};

} // namespace vtl
