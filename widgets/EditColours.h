#pragma once

#include <QColor>

class QWidget;

// The colours that tell the user which controls hold values written to the sensor but not
// yet stored in its EEPROM. An edit handler paints its control when it writes; the sensor
// update gives every control its normal colour back.
namespace klt {

// Sky blue: red 166, green 202, blue 240.
inline const QColor kEditedColour{166, 202, 240};

void PaintEdited(QWidget* control);
// White for a text field, the button face for a choice (radio group, check box, list).
void PaintNormal(QWidget* control);
// The colour the control's background now shows.
QColor BackgroundColour(const QWidget* control);

} // namespace klt
