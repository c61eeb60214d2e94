#pragma once
#include "Mixer.h"
