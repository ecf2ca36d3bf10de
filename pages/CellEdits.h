#pragma once

#include "model/ImageTypes.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <string>

class QLineEdit;
class QWidget;

// The steps the editing handlers of the pages share: the image they edit, the write
// of one register with its outcome, the binding of a field's two handlers, and a text put
// into another field whose own handler then does the work.
namespace klt {

class PageHost;

// The image the pages edit; null while no link is open.
ParameterImageCells* EditedImage(PageHost& host);
// The same for reading, an empty image while no link is open.
const ParameterImageCells& ImageOrBlank(PageHost& host);

// Writes register `reg` from the value the page put into its image cell, as an edit of its own
// (accepted: changes pending; refused: the communication error, and the connection dropped).
// Without a link nothing is sent and nothing is reported.
void WriteCellAndReport(PageHost& host, int reg, const char* who);
// The same for a value that goes to a special address.
void WriteAndReport(PageHost& host, std::uint8_t address, std::int32_t value, const char* who);

// The text as the model's parsers take it.
std::string TextOf(const QLineEdit* field);

// Binds a field's change handler (every change of its text, also from code; it asks MayWrite
// before it sends) and its exit handler (the user leaves the field). Typed text waits for the
// user's commit (see BindTypedEntry), marked with a tip in the window's language.
void BindEdit(PageHost& host, QLineEdit* field, std::function<void()> onEdit, std::function<void()> onExit);

// Puts `text` into `field`; its change handler then runs as after a keystroke. A text that is
// already there changes nothing by itself, so `process` (that same handler) runs directly:
// either way the field's processing runs exactly once.
void PutText(QLineEdit* field, const QString& text, const std::function<void()>& process);

} // namespace klt
