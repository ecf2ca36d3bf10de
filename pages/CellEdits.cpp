#include "pages/CellEdits.h"

#include "i18n/FactoryTexts.h"
#include "link/LinkOwner.h"
#include "pages/PageHost.h"
#include "widgets/FocusLeave.h"
#include "widgets/Messages.h"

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
    ParameterImageCells* image = EditedImage(host);
    if (!image)
        return;
    WriteAndReport(host, static_cast<std::uint8_t>(reg), (*image)[static_cast<std::size_t>(reg)].value, who);
}

void CheckOnExit(PageHost& host, QLineEdit* field, bool textIsValid, const i18n::Text& message) {
    if (!host.SensorConnected() || host.UpdatingControls())
        return;
    if (textIsValid) {
        host.SetMissedPolls(0);
        return;
    }
    host.SetMissedPolls(65535);
    Messages::ok(field, i18n::Tr(message, host.Language()),
                 i18n::Tr(i18n::factory::kBadParameterTitle, host.Language()));
    field->setFocus(Qt::OtherFocusReason);
}

std::string TextOf(const QLineEdit* field) {
    return field->text().toStdString();
}

void BindEdit(QLineEdit* field, std::function<void()> onEdit, std::function<void()> onExit) {
    QObject::connect(field, &QLineEdit::textChanged, field, [onEdit = std::move(onEdit)] { onEdit(); });
    OnFocusLeave(field, std::move(onExit));
}

void PutText(QLineEdit* field, const QString& text, const std::function<void()>& process) {
    if (field->text() == text)
        process();
    else
        field->setText(text);
}

} // namespace klt
