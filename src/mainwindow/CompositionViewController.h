#pragma once
// The base of every content controller that the composition window shows in a popover (libraries,
// effects, animations, snippets, the overviews, the timeline's pickers). The popover manager makes
// it by its class name, hands it the document and the info, and calls freeResources exactly once
// when the popover closes. Owned by the popover manager; the document is not owned.

#include <any>
#include <map>
#include <string>

namespace vtl {

class CompositionDocument;

// Parameters of one opening ("clips", "object", …), read by the content controller.
using PopoverInfo = std::map<std::string, std::any>;

class CompositionViewController {
public:
    virtual ~CompositionViewController();

    virtual void setDocument(CompositionDocument* document) { document_ = document; }
    CompositionDocument* document() const { return document_; }
    // Reads the opening's parameters; the base reads none.
    virtual void setupWithInfo(const PopoverInfo& /*info*/) {}
    // Stops observing and timers, lets go of what it holds: the popover is closing.
    virtual void freeResources() {}
    // The snippets popover's vertical scroll position, kept across openings.
    virtual void restoreScrollPosition(double /*position*/) {}
    virtual double scrollPositionToRemember() const { return 0; }

private:
    CompositionDocument* document_ = nullptr;
};

} // namespace vtl
