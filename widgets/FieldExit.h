#pragma once

#include <QString>

#include <functional>

class QLineEdit;
class QWidget;

namespace klt {

// Runs handler when the user leaves the control for another control of the same window: by
// the mouse, Tab or a shortcut. Losing the focus to another window, a message box, a popup or
// the menu bar is no leaving: the user comes back to the same place.
//
// A handler may show a message and give the focus back to its control. Whatever other
// control lost the focus meanwhile was never really entered by the user, so no exit handler
// runs while another one is still running; two fields with bad text can then never bounce
// the focus and their messages between them.
void OnFieldExit(QWidget* control, std::function<void()> handler);

// Gives the focus back to a control the user just left. Leaving by a click on another tab
// hides the control's page, and the focus cannot go to a hidden control: once the tab change
// is over, the page comes back to the front and the control gets the focus there.
void ReturnFocus(QWidget* control);

// --- typed entries
//
// What the user types into a field goes out when he commits it: Enter, Tab or leaving the
// field for another control or page, a menu or a shortcut of the window, closing it. Until
// then the field holds the text marked as typed (MarkTyped), and Escape puts back what the
// program showed there, sending nothing. A machine set up by watching it wants each whole
// value at once instead: with "write while typing" on, every change goes out as it is typed.
// Text the program puts into a field (a filled page, a magnet position, a value that follows
// another) always goes out at once.

void SetWriteWhileTyping(bool on);
bool WriteWhileTyping();

// Binds field: onChange runs after every change of its text, whoever made it, and asks
// MayWrite before it sends anything; a committed text runs it once more. onExit runs when the
// user leaves the field, after the commit. typedTip gives the typed mark's tool-tip in the
// window's language of the moment.
void BindTypedEntry(QLineEdit* field, std::function<void()> onChange, std::function<void()> onExit,
                    std::function<QString()> typedTip);

// Whether the field's text may go out now: not while it is typed and not committed, nor while
// Escape puts the shown text back. A field bound otherwise always may.
bool MayWrite(const QWidget* field);

// The program shows text in field. Typing that waits there is not overwritten: text becomes
// what Escape puts back.
void ShowFieldText(QLineEdit* field, const QString& text);
// What the program last showed in field, whatever the user has typed over it since.
QString ShownText(const QLineEdit* field);

// Commits every field that holds typed text; true when there was one.
bool CommitTypedEntries();

// Commits typed text before window closes and before any of its actions' shortcuts run, and
// when a menu of it opens; afterwards waitForWrites runs, so that the command sees the
// committed values in the sensor.
void CommitTypingBeforeCommands(QWidget* window, std::function<void()> waitForWrites);

} // namespace klt
