#include "timeline/ClipMoves.h"

// Planted: a header of a library that timeline does not link.
#include "document/Document.h"

// Planted: a system header above the platform.
#include <unistd.h>

// Planted: an undo group opened outside the editing core.
void moveClips() {
    beginUndoGrouping();
}
