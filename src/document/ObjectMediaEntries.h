#pragma once
// The media entry of a composition object, as pasting and snippet insertion swap it for the
// receiving document's own. Free functions; main thread only.

#include <memory>

namespace vtl {

class CompositionBaseObject;
class CompositionMediaEntry;

// The entry a visual object shows; null for objects without media.
std::shared_ptr<CompositionMediaEntry> mediaEntryOfObject(const CompositionBaseObject& object);
// Sets the entry keeping the object's times (a track takes its length from new media otherwise).
void replaceMediaEntryKeepingTimes(CompositionBaseObject& object,
                                   const std::shared_ptr<CompositionMediaEntry>& entry);

} // namespace vtl
