#pragma once

#include "i18n/Text.h"
#include "model/ImageTypes.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <string>

class QLineEdit;
class QWidget;

// The steps every editing handler of the factory pages shares: the image it edits, the write
// of one register with its outcome, the exit check of a field, and a text put into another
// field whose own handler then does the work.
namespace klt {

class PageHost;

// The image the pages edit; null while no link is open.
ParameterImageCells* EditedImage(PageHost& host);
// The same for reading, an empty image while no link is open.
const ParameterImageCells& ImageOrBlank(PageHost& host);

// Writes `value` to `address` in a session of its own and hands the outcome to the host (all
// accepted: changes pending; refused: the communication error, and the connection dropped).
// Without a link nothing is sent and nothing is reported.
void WriteAndReport(PageHost& host, std::uint8_t address, std::int32_t& value, const char* who);
// Writes register `reg` from its image cell the same way.
void WriteCellAndReport(PageHost& host, int reg, const char* who);

// The check when the user leaves a field: only while a sensor is connected and the program is
// not filling the pages. A good text clears the count of missed polls; a bad one sets it to
// 65535 (the disconnect warning stays away until a poll succeeds again), shows `message`
// under "Bad Parameter" and gives the focus back to the field. Nothing is written.
void CheckOnExit(PageHost& host, QLineEdit* field, bool textIsValid, const i18n::Text& message);

// The text as the model's parsers take it.
std::string TextOf(const QLineEdit* field);

// Binds a field's change handler (every change of its text, also from code) and its exit
// handler (the user leaves the field).
void BindEdit(QLineEdit* field, std::function<void()> onEdit, std::function<void()> onExit);

// Puts `text` into `field`; its change handler then runs as after a keystroke. A text that is
// already there changes nothing by itself, so `process` (that same handler) runs directly:
// either way the field's processing runs exactly once.
void PutText(QLineEdit* field, const QString& text, const std::function<void()>& process);

} // namespace klt
