/*
 * Implements the steps the page handlers share, each a thin forward to the PageHost. It hands out
 * the edited image, or a static empty one for reading. It writes registers through WriteEdit and
 * special addresses through the host's special write. It binds a field's two handlers with the
 * typed-entry tip, and puts text into a field so that the field's own processing runs.
 */
#include "pages/CellEdits.h"

#include "i18n/EditingTexts.h"
#include "pages/Editing.h"
#include "pages/PageHost.h"
#include "widgets/FieldExit.h"

#include <QLineEdit>

namespace klt {

ParameterImageCells* EditedImage(PageHost& host) {
    return host.EditedImage();
}

const ParameterImageCells& ImageOrBlank(PageHost& host) {
    // The blank image is a function-local static, so the reference returned for it stays valid
    // after the call.
    static const ParameterImageCells blank{};
    const ParameterImageCells* image = EditedImage(host);
    return image ? *image : blank;
}

// The link check comes first, so without an image no special write is sent, as WriteEdit does for
// registers.
void WriteAndReport(PageHost& host, std::uint8_t address, std::int32_t value, const char* who) {
    if (!host.EditedImage())
        return;
    host.WriteSpecial(who, address, value);
}

void WriteCellAndReport(PageHost& host, int reg, const char* who) {
    // The page has put the value into the image already; the host carries the image's
    // changes along with the edit.
    WriteEdit(host, who, [](ParameterImageCells&) {}, {reg});
}

std::string TextOf(const QLineEdit* field) {
    return field->text().toStdString();
}

void BindEdit(PageHost& host, QLineEdit* field, std::function<void()> onEdit, std::function<void()> onExit) {
    BindTypedEntry(field, std::move(onEdit), std::move(onExit),
                   [&host] { return i18n::Tr(i18n::kTypedNotSent, host.Language()); });
}

void PutText(QLineEdit* field, const QString& text, const std::function<void()>& process) {
    if (field->text() == text)
        process();
    else
        field->setText(text);
}

} // namespace klt
