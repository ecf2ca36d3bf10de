/*
 * Implements the common edit path and the two field judgements. WriteEdit forwards an edit to the
 * host only while an image exists. JudgeEntry runs the exit check of a field. JudgeTyping marks or
 * clears a field after each change and hands back the verdict.
 */
#include "pages/Editing.h"

#include "connection/Connection.h"
#include "i18n/EditingTexts.h"
#include "widgets/EditedMark.h"
#include "widgets/FieldExit.h"
#include "widgets/Messages.h"

#include <QLineEdit>

namespace klt {

void WriteEdit(PageHost& host, std::string what, std::function<void(ParameterImageCells&)> change,
               std::initializer_list<int> registers, std::function<void()> then) {
    if (!host.EditedImage())
        return;
    host.Edit(std::move(what), std::move(change), std::vector<int>(registers), std::move(then));
}

void WriteEdit(PageHost& host, EditPlan plan, std::function<void()> then) {
    if (!host.EditedImage())
        return;
    host.Edit(std::move(plan.what), std::move(plan.change), std::move(plan.registers), std::move(then));
}

void JudgeEntry(PageHost& host, QLineEdit* field, bool valid, const i18n::Text& message) {
    if (!host.SensorConnected() || host.UpdatingControls())
        return;
    if (valid) {
        host.SetMissedPolls(0);
        return;
    }
    // A bad entry sets the host's missed-poll count to kBadEntryMissedPolls before the message
    // opens; a good one resets it to 0.
    host.SetMissedPolls(kBadEntryMissedPolls);
    const std::uint8_t language = host.Language();
    Messages::ok(field->window(), i18n::Tr(message, language), i18n::Tr(i18n::kBadParameterTitle, language));
    // After the message, ReturnFocus puts the user back in the field, whose text is left as typed.
    ReturnFocus(field);
}

bool JudgeTyping(PageHost& host, QLineEdit* field, bool valid, const i18n::Text& message) {
    if (valid)
        ClearInvalid(field);
    else
        MarkInvalid(field, i18n::Tr(message, host.Language()));
    return valid;
}

} // namespace klt
