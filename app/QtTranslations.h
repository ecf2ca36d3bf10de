#pragma once

#include <cstdint>

namespace klt {

// Qt's own words (the buttons of message boxes, the file, print and preview dialogs, an edit
// field's context menu) in the program's language: German loads Qt's German catalogue, any
// other language leaves Qt's built-in English. Where the catalogue is not installed Qt stays
// English, which is what it was before; the program's own texts do not depend on it.
void UseQtTranslations(std::uint8_t language);

} // namespace klt
