#include "widgets/EditWidth.h"

#include <QLineEdit>

namespace klt {

void SetEditWidthInChars(QLineEdit* edit, int chars) {
    const QFontMetrics metrics = edit->fontMetrics();
    // The toolkit's own hint is seventeen 'x' wide plus frame and margins; keep the frame and
    // margins and swap the text room.
    const int chrome = edit->sizeHint().width() - 17 * metrics.horizontalAdvance(QLatin1Char('x'));
    edit->setFixedWidth(chrome + chars * metrics.horizontalAdvance(QLatin1Char('0')));
}

} // namespace klt
