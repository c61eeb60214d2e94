#pragma once
#include "Levels.inl"
#include "Mixer.h"
