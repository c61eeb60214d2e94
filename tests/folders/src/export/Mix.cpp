#include "document/Document.h"
