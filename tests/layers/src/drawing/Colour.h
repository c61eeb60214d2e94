#pragma once
#include "platform/foundation/FileHandle.h"
