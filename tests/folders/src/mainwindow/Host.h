#pragma once
#include "document/Document.h"
#include "render/Renderer.h"
