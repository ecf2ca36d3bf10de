#include "app/Startup.h"

#include "app/AboutForm.h"
#include "app/ComPortSelectForm.h"
#include "app/FactoryGate.h"
#include "app/LanguageSelect.h"
#include "app/MainForm.h"
#include "app/QtTranslations.h"
#include "app/SettingsFile.h"
#include "i18n/DialogTexts.h"
#include "widgets/Messages.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>

#include <cstdint>
#include <memory>

namespace klt {

namespace {

// The fade runs 1, 5, 9, ... 253: 64 steps, the last one just short of opaque.
constexpr int kSplashFirstAlpha = 1;
constexpr int kSplashAlphaStep = 4;

std::unique_ptr<TAboutForm> ShowSplash() {
    auto splash = std::make_unique<TAboutForm>();
    splash->MakeSplash();
    splash->SetAlpha(0);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = splash->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        splash->move(frame.topLeft());
    }
    splash->show();
    for (int alpha = kSplashFirstAlpha; alpha < 255; alpha += kSplashAlphaStep)
        splash->SetAlpha(alpha);
    // The port probing that follows keeps the event loop away; let the window system map and
    // draw the splash now so that the user sees something while it runs.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return splash;
}

// Stands for a stored number that does not fit the language byte.
constexpr std::uint8_t kNoLanguage = 255;

// "Language" holds whatever number was stored; the program only ever writes 0 or 1, and any
// other number keeps the texts the windows were designed with. A number beyond the byte must
// not wrap around into a language (257 would become 1, German), so it counts as none. A
// value that is no number at all counts as missing, so the user is asked again and the value
// is repaired.
std::uint8_t ReadOrAskLanguage(QSettings& settings, QWidget* dialogParent) {
    const QString key = QStringLiteral("Language");
    const QVariant stored = settings.value(key);
    bool isNumber = false;
    const qlonglong language = stored.toLongLong(&isNumber);
    if (stored.isValid() && isNumber)
        return language >= 0 && language <= 255 ? static_cast<std::uint8_t>(language) : kNoLanguage;

    TLanguageSelect dialog(dialogParent);
    Messages::exec(dialog);
    const std::uint8_t choice = dialog.Choice();
    settings.setValue(key, static_cast<int>(choice));
    return choice;
}

} // namespace

void RunStartup(TMainForm& form) {
    // The window has already set the application-wide hint time and the "." decimal
    // separator before handing over to this.
    const AppServices& services = form.Services();

    // Stays on screen, nearly opaque, until the port is chosen; the dialogs are its children
    // so that they stand above it and centred on it.
    std::unique_ptr<TAboutForm> splash;
    if (services.showSplash)
        splash = ShowSplash();

    {
        // A settings file that is no file would hang the first read: say so, and go on with
        // the defaults. The language is not known yet, so the message is in English.
        if (const QString refused = RefusedSettingsFile(services); !refused.isEmpty())
            Messages::ok(splash.get(), QString::fromUtf8(i18n::kSettingsNotAFile).arg(refused),
                         QString::fromUtf8(i18n::kSettingsNotAFileTitle), QMessageBox::Warning);
        // The settings key is open only while it is read here.
        const std::unique_ptr<QSettings> settings = OpenSettings(services);
        form.LanguageIndex = ReadOrAskLanguage(*settings, splash.get());
        UseQtTranslations(form.LanguageIndex);
        ApplyFactoryGate(form, *settings);
        form.ShowWriteWhileTyping(settings::WriteWhileTyping(*settings));
    }

    {
        TComPortSelectForm portDialog(services, splash.get());
        portDialog.SetTexts(form.LanguageIndex);
        if (Messages::exec(portDialog) == QDialog::Accepted) {
            form.SetAnalogCom(services.OpenLink(portDialog.ChosenPort()));
            form.ApplyLanguage();
        } else {
            form.RequestTerminate();
        }
    }

    splash.reset();
}

} // namespace klt
