#include "support/MainFormRig.h"

#include "app/Messages.h"

#include <QDialog>
#include <QListWidget>
#include <QPushButton>

namespace klt::test {

MainFormRig::MainFormRig(int language, Port port) {
    store(QStringLiteral("Language"), language);

    const QString entry =
        port == Port::Demo ? QStringLiteral("Demo") : QString::fromStdString(FakeSerial::kDevice);
    Messages::setDialogResponder([entry](QDialog& dialog) {
        if (dialog.objectName() == QLatin1String("TComPortSelectForm")) {
            auto* list = dialog.findChild<QListWidget*>(QStringLiteral("ComListe"));
            const QList<QListWidgetItem*> found = list->findItems(entry, Qt::MatchExactly);
            if (!found.isEmpty())
                list->setCurrentItem(found.first());
            dialog.findChild<QPushButton*>(QStringLiteral("Connect"))->click();
        }
        return dialog.result();
    });
    form_ = std::make_unique<TMainForm>(services());
    Messages::setDialogResponder(nullptr);
}

MainFormRig::~MainFormRig() {
    form_.reset();
    Messages::setDialogResponder(nullptr);
    Messages::setResponder(nullptr);
}

} // namespace klt::test
