#include "export/Exporter.h"

#include "document/Document.h"
#include "render/Renderer.h"
