#pragma once
#include "platform/foundation/FileHandle.h"

// Planted: the model is kept free of Qt.
#include <QString>
