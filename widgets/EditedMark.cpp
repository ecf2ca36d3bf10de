#include "widgets/EditedMark.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPalette>
#include <QVariant>
#include <QWidget>

namespace klt {
namespace {

// What the control looked like before; kept on the control itself, so that nobody has to
// know which controls were marked.
constexpr const char* kPaletteBefore = "kltPaletteBeforeEdit";
constexpr const char* kAutoFillBefore = "kltAutoFillBeforeEdit";

} // namespace

QColor EditedColour() {
    return QColor(166, 202, 240);
}

QColor EditedTextColour() {
    return QColor(Qt::black);
}

void MarkEdited(QWidget* control) {
    if (!control || IsMarkedEdited(control))
        return;
    control->setProperty(kPaletteBefore, QVariant::fromValue(control->palette()));
    control->setProperty(kAutoFillBefore, control->autoFillBackground());

    QPalette palette = control->palette();
    // The sky blue is light whatever the desktop's theme; its letters must be dark with it,
    // or a dark theme's light text would stand on it unreadable.
    if (qobject_cast<QLineEdit*>(control)) {
        palette.setColor(QPalette::Base, EditedColour());
        palette.setColor(QPalette::Text, EditedTextColour());
    } else if (qobject_cast<QComboBox*>(control)) {
        palette.setColor(QPalette::Button, EditedColour());
        palette.setColor(QPalette::Base, EditedColour());
        palette.setColor(QPalette::ButtonText, EditedTextColour());
        palette.setColor(QPalette::Text, EditedTextColour());
    } else {
        // A group's buttons draw no background of their own: filling the group colours them
        // all, while their indicators keep the colour of a field (and the field's text colour
        // for the mark inside them).
        palette.setColor(QPalette::Window, EditedColour());
        palette.setColor(QPalette::WindowText, EditedTextColour());
        palette.setColor(QPalette::ButtonText, EditedTextColour());
        control->setAutoFillBackground(true);
    }
    control->setPalette(palette);
}

bool IsMarkedEdited(const QWidget* control) {
    return control && control->property(kPaletteBefore).isValid();
}

void ClearEdited(QWidget* control) {
    if (!IsMarkedEdited(control))
        return;
    control->setPalette(control->property(kPaletteBefore).value<QPalette>());
    control->setAutoFillBackground(control->property(kAutoFillBefore).toBool());
    control->setProperty(kPaletteBefore, QVariant());
    control->setProperty(kAutoFillBefore, QVariant());
}

void ClearEditedWithin(QWidget* root) {
    if (!root)
        return;
    ClearEdited(root);
    for (QWidget* child : root->findChildren<QWidget*>())
        ClearEdited(child);
}

} // namespace klt
