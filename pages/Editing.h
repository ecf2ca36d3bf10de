#pragma once

#include "i18n/Text.h"
#include "model/EditPlan.h"
#include "model/ImageTypes.h"
#include "pages/PageHost.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

class QLineEdit;

// What every editing handler of the pages does the same way.
namespace klt {

// One edit's way to the sensor: change computes the new values from the image, the registers
// are written in the order given, stopping at the first one the sensor refuses (the rest would
// build on a value it does not hold), and the image takes each value the sensor accepted. The
// change runs where the link is, later: it captures what it needs by value. then runs on the
// window's side once the edit is over. Nothing happens without a link.
void WriteEdit(PageHost& host, std::string what, std::function<void(ParameterImageCells&)> change,
               std::initializer_list<int> registers, std::function<void()> then = {});
// The same for an edit planned in the model, which the command-line tool makes alike.
void WriteEdit(PageHost& host, EditPlan plan, std::function<void()> then = {});

// The exit check of a field, once the page has judged its text: a good text clears the count
// of missed polls; a bad one shows message (title "Bad Parameter") and gives the focus back
// to the field, which keeps its text. Does nothing while no sensor is connected or the
// program fills the controls.
void JudgeEntry(PageHost& host, QLineEdit* field, bool valid, const i18n::Text& message);

// The same judgement after every change of a field that writes while the user types, by the
// same rule as its exit check: while the text is none the field takes (half typed, empty,
// letters), the field is marked invalid with message, in the user's language, as its
// tool-tip, and the caller writes nothing, so the sensor and the image keep the last valid
// value; a valid text takes the mark away. The mark follows the text whoever put it there,
// so a text the program puts back takes it away too. Returns valid.
bool JudgeTyping(PageHost& host, QLineEdit* field, bool valid, const i18n::Text& message);

} // namespace klt
