#include "inspector/views/InspectorView.h"
#include "mainwindow/views/WindowPanes.h"
#include "timeline/ClipMoves.h"

// Planted: a view makes an edit transaction.
#include "editing/EditTransaction.h"

#include <QtWidgets/QWidget>
