/*
 * Puts register cells into line edits, disabling a field whose cell was not read and leaving its
 * text as it was.
 */
#include "pages/PageCells.h"

#include "model/NumberFormat.h"
#include "widgets/FieldExit.h"

#include <QLineEdit>

namespace klt {

QString DecimalText(std::int64_t value) {
    return QString::fromStdString(FormatDecimal(value));
}

void ShowCell(QLineEdit* field, const RegisterCell& cell, const QString& text) {
    field->setEnabled(cell.valid);
    if (cell.valid)
        ShowFieldText(field, text);
}

} // namespace klt
