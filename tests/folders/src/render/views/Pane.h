#pragma once
#include "render/Renderer.h"
