#pragma once
#include "editing/Edits.h"
#include "editing/Trim.h"
