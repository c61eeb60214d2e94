#include "document/Document.h"
#include "export/Exporter.h"
