#pragma once
#include "model/Clip.h"
