#include "app/MainForm.h"

#include "app/ConnectionSupervisor.h"
#include "app/QtTranslations.h"
#include "i18n/Catalogue.h"
#include "i18n/MainWindowTexts.h"
#include "pages/FunctionPage.h"
#include "widgets/AccessKeys.h"
#include "widgets/RadioGroup.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>

namespace {

using klt::i18n::CatalogueEntry;
using klt::i18n::TextKind;

// A tab page's caption and hint belong to its tab, which the page control keeps.
QTabWidget* OwningTabs(QWidget* page) {
    QWidget* stack = page->parentWidget();
    if (!qobject_cast<QStackedWidget*>(stack))
        return nullptr;
    auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget());
    return tabs && tabs->indexOf(page) >= 0 ? tabs : nullptr;
}

bool SetCaption(QObject* target, const QString& text) {
    if (auto* action = qobject_cast<QAction*>(target)) {
        action->setText(text);
        return true;
    }
    if (auto* menu = qobject_cast<QMenu*>(target)) {
        menu->setTitle(text);
        return true;
    }
    auto* widget = qobject_cast<QWidget*>(target);
    if (!widget)
        return false;
    if (QTabWidget* tabs = OwningTabs(widget)) {
        tabs->setTabText(tabs->indexOf(widget), text);
        return true;
    }
    if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setTitle(text);
        return true;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(text);
        return true;
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(text);
        return true;
    }
    return false;
}

bool SetHint(QObject* target, const QString& text) {
    if (auto* action = qobject_cast<QAction*>(target)) {
        action->setToolTip(text);
        action->setStatusTip(text);
        return true;
    }
    auto* widget = qobject_cast<QWidget*>(target);
    if (!widget)
        return false;
    widget->setToolTip(text);
    widget->setStatusTip(text);
    if (QTabWidget* tabs = OwningTabs(widget))
        tabs->setTabToolTip(tabs->indexOf(widget), text);
    return true;
}

bool ApplyEntry(QWidget* form, const CatalogueEntry& entry, int language) {
    const QString name = QString::fromLatin1(entry.control);
    const QString text = klt::i18n::CatalogueText(entry, language);
    switch (entry.kind) {
    case TextKind::Caption:
        return SetCaption(form->findChild<QObject*>(name), text);
    case TextKind::Hint:
        return SetHint(form->findChild<QObject*>(name), text);
    case TextKind::EditLabel: {
        auto* label = form->findChild<QLabel*>(name + QLatin1String("EditLabel"));
        if (!label)
            return false;
        label->setText(text);
        return true;
    }
    case TextKind::Items: {
        auto* group = form->findChild<TRadioGroup*>(name);
        if (!group)
            return false;
        group->setItems(text.split(QLatin1Char('\n')));
        return true;
    }
    case TextKind::Width: {
        auto* widget = form->findChild<QWidget*>(name);
        if (!widget)
            return false;
        widget->setFixedWidth(text.toInt());
        return true;
    }
    }
    return false;
}

} // namespace

void TMainForm::ApplyLanguage() {
    auto* english = findChild<QAction*>(QStringLiteral("English"));
    auto* deutsch = findChild<QAction*>(QStringLiteral("Deutsch"));
    english->setChecked(false);
    deutsch->setChecked(false);
    // Any other value (only a hand-edited setting can give one) leaves the designed texts.
    if (LanguageIndex > 1) {
        klt::AssignAccessKeys(this);
        return;
    }
    (LanguageIndex == 0 ? english : deutsch)->setChecked(true);

    // The window takes the size its contents ask for, and the two languages ask for different
    // room. Laid out in the other language first and then in this one, it keeps the larger
    // of the two, so that a switch never makes it jump.
    QWidget* contents = centralWidget();
    contents->setMinimumSize(0, 0);
    QSize room;
    for (const std::uint8_t language : {static_cast<std::uint8_t>(1 - LanguageIndex), LanguageIndex}) {
        ShowTexts(language);
        room = room.expandedTo(ContentsSizeHint());
    }
    contents->setMinimumSize(room);
    if (supervisor_)
        supervisor_->ShowTexts();
    klt::AssignAccessKeys(this);
}

void TMainForm::ShowTexts(std::uint8_t language) {
    for (const CatalogueEntry& entry : klt::i18n::Catalogue())
        if (!ApplyEntry(this, entry, language))
            qWarning("ApplyLanguage: no control fits the text for %s", entry.control);
    ShowFunctionLabels(language);
}

QSize TMainForm::ContentsSizeHint() {
    // A control that is not on screen (every one before the window is first shown, the
    // pages behind other tabs) does not tell the layouts above it that its text changed.
    // Every widget and layout forgets the size it remembered, so that all of them ask afresh.
    QWidget* contents = centralWidget();
    for (QWidget* widget : contents->findChildren<QWidget*>())
        widget->updateGeometry();
    for (QLayout* layout : contents->findChildren<QLayout*>())
        layout->invalidate();
    return contents->sizeHint();
}

void TMainForm::EnglishClick() {
    SwitchLanguage(0);
}

void TMainForm::DeutschClick() {
    SwitchLanguage(1);
}

void TMainForm::SwitchLanguage(std::uint8_t language) {
    LanguageIndex = language;
    klt::UseQtTranslations(LanguageIndex);
    ApplyLanguage();
    SaveLanguage();
    // Shown again at once, so the whole window is drawn in the new language in one go.
    hide();
    show();
    ResetConnection();
}
