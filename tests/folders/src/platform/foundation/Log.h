#pragma once
#include "model/Clip.h"
#include "platform/foundation/Time.h"

#include <string>
