#include "editing/EditTransaction.h"

// The editing core opens undo groups.
void openGroup() {
    beginUndoGrouping();
}
