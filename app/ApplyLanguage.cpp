#include "app/MainForm.h"

#include "i18n/Catalogue.h"
#include "pages/FunctionPage.h"
#include "widgets/RadioGroup.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>

#include <array>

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

struct FunctionLabels {
    const char* minCaption;
    const char* minHint;
    const char* maxCaption;
    const char* maxHint;
    const char* unit;
    bool magnetButtons;
};

// Rows: position, velocity (both kinds), temperature; columns: English, German.
constexpr std::array<std::array<FunctionLabels, 2>, 3> kFunctionLabels{{
    {{{"Startpoint", "Startpoint", "Endpoint", "Endpoint", "mm", true},
      {"Startpunkt", "Startpunkt", "Endpunkt", "Endpunkt", "mm", true}}},
    {{{"min. Velocity", "min. Velocity", "max. Velocity", "max. Velocity", "m/s", false},
      {"min. Geschw.", "min. Geschwindigkeit", "max. Geschw.", "max. Geschwindigkeit", "m/s", false}}},
    {{{"min. Temperature", "min. Temperature", "max. Temperature", "max. Temperature", "°C", false},
      {"min. Temperatur", "min. Temperatur", "max. Temperatur", "max. Temperatur", "°C", false}}},
}};

int FunctionLabelRow(int kind) {
    switch (kind) {
    case 0:
        return 0;
    case 1:
    case 2:
        return 1;
    case 3:
        return 2;
    default:
        return -1;
    }
}

void SetFieldHint(QWidget* field, const QString& hint) {
    field->setToolTip(hint);
    field->setStatusTip(hint);
}

} // namespace

void TMainForm::ApplyLanguage() {
    auto* english = findChild<QAction*>(QStringLiteral("English"));
    auto* deutsch = findChild<QAction*>(QStringLiteral("Deutsch"));
    english->setChecked(false);
    deutsch->setChecked(false);
    // Any other value (only a hand-edited setting can give one) leaves the designed texts.
    if (LanguageIndex > 1)
        return;
    (LanguageIndex == 0 ? english : deutsch)->setChecked(true);

    for (const CatalogueEntry& entry : klt::i18n::Catalogue())
        if (!ApplyEntry(this, entry, LanguageIndex))
            qWarning("ApplyLanguage: no control fits the text for %s", entry.control);

    UpdateFunctionLabels();
}

void TMainForm::UpdateFunctionLabels() {
    if (LanguageIndex > 1)
        return;
    for (int number = 1; number <= 2; ++number) {
        const TFunctionPage* page = FunctionPage(number);
        const int row = FunctionLabelRow(page->FunctionKind()->itemIndex());
        if (row < 0)
            continue;
        const FunctionLabels& labels = kFunctionLabels[static_cast<std::size_t>(row)][LanguageIndex];
        page->MinPositionLabel()->setText(QString::fromUtf8(labels.minCaption));
        SetFieldHint(page->MinPosition(), QString::fromUtf8(labels.minHint));
        page->MaxPositionLabel()->setText(QString::fromUtf8(labels.maxCaption));
        SetFieldHint(page->MaxPosition(), QString::fromUtf8(labels.maxHint));
        page->Unit1()->setText(QString::fromUtf8(labels.unit));
        page->Unit2()->setText(QString::fromUtf8(labels.unit));
        page->GetMag1()->setEnabled(labels.magnetButtons);
        page->GetMag2()->setEnabled(labels.magnetButtons);
    }
}

void TMainForm::EnglishClick() {
    SwitchLanguage(0);
}

void TMainForm::DeutschClick() {
    SwitchLanguage(1);
}

void TMainForm::SwitchLanguage(std::uint8_t language) {
    LanguageIndex = language;
    ApplyLanguage();
    SaveLanguage();
    // Shown again at once, so the whole window is drawn in the new language in one go.
    hide();
    show();
    ResetConnection();
}
