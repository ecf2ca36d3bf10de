#include "pages/Editing.h"

#include "connection/Connection.h"
#include "i18n/EditingTexts.h"
#include "link/LinkOwner.h"
#include "widgets/FieldExit.h"
#include "widgets/Messages.h"

#include <QLineEdit>

namespace klt {

void WriteEdit(PageHost& host, std::string what, const std::function<void(ParameterImageCells&)>& change,
               std::initializer_list<int> registers) {
    bool accepted = true;
    bool anyAccepted = false;
    {
        const auto session = host.Link().Begin(std::move(what));
        if (!session)
            return;
        ParameterImageCells& cells = session->ParameterImage;
        change(cells);
        for (int reg : registers) {
            accepted = session->WriteRegister(static_cast<std::uint8_t>(reg),
                                              cells[static_cast<std::size_t>(reg)].value);
            if (!accepted)
                break;
            anyAccepted = true;
        }
    }
    // The outcome may show a message box; the link is free again by then.
    host.EditOutcome(accepted, anyAccepted);
}

void JudgeEntry(PageHost& host, QLineEdit* field, bool valid, const i18n::Text& message) {
    if (!host.SensorConnected() || host.UpdatingControls())
        return;
    if (valid) {
        host.SetMissedPolls(0);
        return;
    }
    host.SetMissedPolls(kBadEntryMissedPolls);
    const std::uint8_t language = host.Language();
    Messages::ok(field->window(), i18n::Tr(message, language), i18n::Tr(i18n::kBadParameterTitle, language));
    ReturnFocus(field);
}

} // namespace klt
