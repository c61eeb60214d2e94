#pragma once
// What a snippet builder talks to: the configuration sheet when the user inserts a snippet, the
// preview processor when the browser draws one. A builder calls setDocument first, then
// setInsertTime and showSheet only where the receiver takes them (the preview opens no sheet).
// Not owned by the builder.

#include "snippets/SnippetConfiguration.h"

#include <vector>

namespace vtl {

class CompositionDocument;

class VTLSnippetGeneration {
public:
    virtual ~VTLSnippetGeneration() = default;
    virtual void setDocument(CompositionDocument* document) = 0;
    virtual bool takesInsertTime() const { return false; }
    virtual void setInsertTime(double /*seconds*/) {}
    virtual void configureWithDictionaries(std::vector<SnippetConfiguration> configurations) = 0;
    virtual bool isForPreview() const = 0;
    virtual bool takesShowSheet() const { return false; }
    virtual void showSheet() {}
};

} // namespace vtl
