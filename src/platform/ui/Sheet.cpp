/*
 * Keeps the sheet mark in a dynamic property on the widget itself, set by beginSheet and cleared
 * by endSheet, so isSheet reads false for a widget never begun.
 */
#include "platform/ui/Sheet.h"

#include <QWidget>

namespace vtl {

namespace {
constexpr const char* sheetProperty = "vtlIsSheet";
}

void beginSheet(QWidget* sheet, QWidget* parent) {
    if (!sheet || !parent) return;
    QWidget* parentWindow = parent->window();
    // Reparenting hides the widget, and a modality change takes effect only at the next show, so
    // both precede show().
    sheet->setParent(parentWindow, Qt::Sheet | Qt::Dialog);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setProperty(sheetProperty, true);
    sheet->adjustSize();
    const QPoint centre = parentWindow->mapToGlobal(parentWindow->rect().center());
    sheet->move(centre - QPoint(sheet->width() / 2, sheet->height() / 2));
    sheet->show();
    sheet->raise();
}

void endSheet(QWidget* sheet) {
    if (!sheet) return;
    sheet->hide();
    sheet->setWindowModality(Qt::NonModal);
    sheet->setProperty(sheetProperty, false);
}

bool isSheet(const QWidget* window) {
    return window && window->property(sheetProperty).toBool();
}

} // namespace vtl
