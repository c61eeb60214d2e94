#include "inspector/Hook.h"
#include "timeline/Relations.h"
