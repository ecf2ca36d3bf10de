#include "app/PortSwitch.h"

#include "app/ComPortSelectForm.h"
#include "app/MainForm.h"
#include "i18n/FactoryTexts.h"
#include "link/SensorContact.h"
#include "widgets/Messages.h"

#include <QAction>
#include <QMenu>

#include <memory>

namespace klt {

QAction* AddPortMenuItem(QMenu* menu, QAction* before, TMainForm& form) {
    auto* item = new QAction(QStringLiteral("&Port..."), &form);
    item->setObjectName(QStringLiteral("PortItem"));
    menu->insertAction(before, item);
    QObject::connect(item, &QAction::triggered, &form, [&form] { ChangePort(form); });
    return item;
}

bool ChangePort(TMainForm& form) {
    const AppServices& services = form.Services();
    // As the connection last told it: the link itself belongs to the connection's thread.
    const std::optional<LinkPort> current = form.ConnectionRunner().Port();

    TComPortSelectForm dialog(services, &form);
    dialog.SetTexts(form.LanguageIndex);
    // The port in use does not open a second time, so the dialog would leave it out.
    if (current)
        dialog.SetCurrentPort(current->number, current->device);
    if (Messages::exec(dialog) != QDialog::Accepted)
        return false;
    const std::uint8_t port = dialog.ChosenPort();
    if (current && current->number == port)
        return false;

    namespace texts = i18n::factory;
    if (!form.MayLeaveChanges(texts::kPortSwitchQuestion, texts::kStoreAndSwitch,
                              texts::kSwitchWithoutStoring))
        return false;

    if (current) {
        // Whatever was asked of the old box before ends there, then it hears the program
        // leave, as at the program's end. A full read of its sensor is of no use any more and
        // stops at its next register; a write always runs to its end.
        form.ConnectionRunner().CancelRead();
        form.ConnectionRunner().RunAndWait("leave", [](Connection& connection) {
            if (const auto session = connection.Link().Begin("leave"))
                TakeLeave(session.Com());
        });
    }
    form.SetAnalogCom(services.OpenLink(port), true);
    return true;
}

} // namespace klt
