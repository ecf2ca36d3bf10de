#include "pages/CellEdits.h"

#include "link/LinkOwner.h"
#include "pages/Editing.h"
#include "pages/PageHost.h"
#include "widgets/FieldExit.h"

#include <QLineEdit>

namespace klt {

ParameterImageCells* EditedImage(PageHost& host) {
    TAnalogCom* com = host.Link().Link();
    return com ? &com->ParameterImage : nullptr;
}

const ParameterImageCells& ImageOrBlank(PageHost& host) {
    static const ParameterImageCells blank{};
    const ParameterImageCells* image = EditedImage(host);
    return image ? *image : blank;
}

void WriteAndReport(PageHost& host, std::uint8_t address, std::int32_t& value, const char* who) {
    bool accepted = false;
    {
        const auto session = host.Link().Begin(who);
        if (!session)
            return;
        accepted = session->WriteRegister(address, value);
    }
    // Outside the session: a refusal shows a message box, whose event loop must find the
    // link free.
    host.WriteOutcome(accepted);
}

void WriteCellAndReport(PageHost& host, int reg, const char* who) {
    WriteEdit(host, who, [](ParameterImageCells&) {}, {reg});
}

std::string TextOf(const QLineEdit* field) {
    return field->text().toStdString();
}

void BindEdit(QLineEdit* field, std::function<void()> onEdit, std::function<void()> onExit) {
    QObject::connect(field, &QLineEdit::textChanged, field, [onEdit = std::move(onEdit)] { onEdit(); });
    OnFieldExit(field, std::move(onExit));
}

void PutText(QLineEdit* field, const QString& text, const std::function<void()>& process) {
    if (field->text() == text)
        process();
    else
        field->setText(text);
}

} // namespace klt
