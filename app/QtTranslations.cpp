#include "app/QtTranslations.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace klt {

namespace {

constexpr std::uint8_t kGerman = 1;

// The one catalogue in use; Qt sends every window a language-change event when it comes or
// goes, and its own dialogs rewrite their texts on that event.
std::unique_ptr<QTranslator>& installed() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

void ChangeTranslator(std::uint8_t language) {
    std::unique_ptr<QTranslator>& current = installed();
    if (current) {
        QCoreApplication::removeTranslator(current.get());
        current.reset();
    }
    if (language != kGerman)
        return;
    auto german = std::make_unique<QTranslator>();
    if (!german->load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        qWarning("Qt's German texts (qtbase_de.qm) are not installed; Qt's dialogs stay English");
        return;
    }
    QCoreApplication::installTranslator(german.get());
    current = std::move(german);
}

// Qt posts the news of a changed language to the application, which posts it on to every
// window. Delivered at once, the dialogs shown next already speak the new language, even
// where no event loop runs in between (start-up, a menu handler).
void DeliverLanguageChange() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
}

} // namespace

void UseQtTranslations(std::uint8_t language) {
    ChangeTranslator(language);
    DeliverLanguageChange();
}

} // namespace klt
