#pragma once

class QLineEdit;

namespace klt {

// Gives a number field room for `chars` digits in its own font, so that the pages keep their
// proportions with larger fonts and on high-density screens instead of growing every field
// to the toolkit's default of seventeen characters.
void SetEditWidthInChars(QLineEdit* edit, int chars);

} // namespace klt
