#include "Pane.h"

#include "document/Document.h"
#include "mainwindow/Host.h"
