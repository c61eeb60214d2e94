#pragma once
#include "document/Document.h"
