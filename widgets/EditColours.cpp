#include "widgets/EditColours.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPalette>
#include <QWidget>

namespace klt {

namespace {

// A text field shows its value on the base colour; a choice control on the window colour,
// and a drop-down list draws its face with the button colour as well.
QPalette::ColorRole RoleOf(const QWidget* control) {
    return qobject_cast<const QLineEdit*>(control) ? QPalette::Base : QPalette::Window;
}

void Paint(QWidget* control, const QColor& colour) {
    QPalette palette = control->palette();
    const QPalette::ColorRole role = RoleOf(control);
    palette.setColor(role, colour);
    if (qobject_cast<QComboBox*>(control))
        palette.setColor(QPalette::Button, colour);
    control->setPalette(palette);
    if (role == QPalette::Window)
        control->setAutoFillBackground(true);
}

} // namespace

void PaintEdited(QWidget* control) {
    if (control)
        Paint(control, kEditedColour);
}

void PaintNormal(QWidget* control) {
    if (!control)
        return;
    if (RoleOf(control) == QPalette::Base)
        Paint(control, Qt::white);
    else
        Paint(control, QApplication::palette(control).color(QPalette::Button));
}

QColor BackgroundColour(const QWidget* control) {
    return control->palette().color(RoleOf(control));
}

} // namespace klt
