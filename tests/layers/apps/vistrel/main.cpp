#include "timeline/views/ClipView.h"

#include <QApplication>
