#include "support/MainFormRig.h"

#include "app/Messages.h"

#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>

namespace klt::test {

MainFormRig::MainFormRig(int language, Port port) : iniPath(dir.filePath(QStringLiteral("settings.ini"))) {
    store(QStringLiteral("Language"), language);

    services.clock = &clock;
    services.serialFactory = &fake;
    services.ports = &ports;
    const QString path = iniPath;
    services.openSettings = [path] { return std::make_unique<QSettings>(path, QSettings::IniFormat); };
    services.candidateDevices = [] { return QStringList{QString::fromStdString(FakeSerial::kDevice)}; };
    services.showSplash = false;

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
    form_ = std::make_unique<TMainForm>(services);
    Messages::setDialogResponder(nullptr);
}

MainFormRig::~MainFormRig() {
    form_.reset();
    Messages::setDialogResponder(nullptr);
    Messages::setResponder(nullptr);
}

QVariant MainFormRig::stored(const QString& key) const {
    QSettings settings(iniPath, QSettings::IniFormat);
    return settings.value(key);
}

void MainFormRig::store(const QString& key, const QVariant& value) {
    QSettings settings(iniPath, QSettings::IniFormat);
    settings.setValue(key, value);
}

} // namespace klt::test
