#pragma once
#include "platform/foundation/FileHandle.h"

#include <QtWidgets/QWidget>
