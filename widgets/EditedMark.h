#pragma once

#include <QColor>
#include <QString>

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

// A field whose text the program cannot take wears a red tint of its own ground, over the
// edited mark if it has one, and tip as its tool-tip. A tool-tip set meanwhile by others (a
// hint in another language) is kept for afterwards; clearing the mark brings back the last
// one and the colours the field would wear without it.
void MarkInvalid(QWidget* control, const QString& tip);
bool IsMarkedInvalid(const QWidget* control);
void ClearInvalid(QWidget* control);
// A field holding text the user typed but has not committed yet (Enter, Tab, leaving it): a
// pale yellow ground of its own, under the invalid mark if the text is no value, and tip as its
// tool-tip while no invalid mark speaks first. The same bookkeeping of an earlier tool-tip as
// for the invalid mark.
QColor TypedColour();
void MarkTyped(QWidget* control, const QString& tip);
bool IsMarkedTyped(const QWidget* control);
void ClearTyped(QWidget* control);

// The ground and letters of the invalid mark on a control whose own colours are ground and
// text: taken from them, so that a dark theme gets a dark red with its light letters.
QColor InvalidColour(const QColor& ground);

} // namespace klt
