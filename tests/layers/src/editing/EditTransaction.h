/*
 * Gives includers, directly or through document/Document.h, the call that opens undo groups.
 */
#pragma once
#include "model/Clip.h"

void beginUndoGrouping();
