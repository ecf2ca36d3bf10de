#pragma once

#include <QColor>

class QWidget;

namespace klt {

// A control the user changed wears sky blue until the sensor has stored the change, so that
// the user sees at a glance what is not yet safe in the EEPROM.
QColor EditedColour();
// The letters on it: dark, in light and dark themes alike.
QColor EditedTextColour();

// Paints the control sky blue: the field of an edit, the face of a drop-down list, the whole
// area of a group or check box. Marking twice changes nothing.
void MarkEdited(QWidget* control);
bool IsMarkedEdited(const QWidget* control);
// The control gets back the colours it had before it was marked.
void ClearEdited(QWidget* control);
// Every marked control inside root (root included), as storing in the sensor needs it.
void ClearEditedWithin(QWidget* root);

} // namespace klt
