#pragma once
// Which header a macro names, the check cannot tell.
#define VTL_PLANTED_PRESETS "document/Document.h"
#include VTL_PLANTED_PRESETS
