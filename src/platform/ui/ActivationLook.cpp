/*
 * Copies each active brush of a widget's palette over the inactive one, so the two groups match.
 */
#include "platform/ui/ActivationLook.h"

#include <QPalette>
#include <QWidget>

namespace vtl {

void keepLookOnActivation(QWidget& widget) {
    QPalette palette = widget.palette();
    for (int role = 0; role < int(QPalette::NColorRoles); ++role) {
        const auto colorRole = QPalette::ColorRole(role);
        // NoRole lies within the counted range but names no brush to copy.
        if (colorRole == QPalette::NoRole) continue;
        palette.setBrush(QPalette::Inactive, colorRole, palette.brush(QPalette::Active, colorRole));
    }
    widget.setPalette(palette);
}

} // namespace vtl
