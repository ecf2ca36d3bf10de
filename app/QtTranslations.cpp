#include "app/QtTranslations.h"

#include <QCoreApplication>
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

} // namespace

void UseQtTranslations(std::uint8_t language) {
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

} // namespace klt
