#pragma once

#include "i18n/Text.h"
#include "pages/ParameterPage.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

namespace Ui {
class TExtendedPage;
}
class QLineEdit;

// The factory page "Extended" (tab "TabSheet1"): factory number, length, cycle time, charge
// pump, ultrasonic speed, offset, velocity window, MAC address and the factory-settings buttons.
// A value the field takes is written to the sensor once the user commits it (or at once,
// writing while typing); leaving a field checks its text.
class TExtendedPage : public klt::ParameterPage {
    Q_OBJECT

public:
    explicit TExtendedPage(klt::PageHost& host, QWidget* parent = nullptr);
    ~TExtendedPage() override;

    // Fills the sensor-wide settings from the image; a control whose cell is not valid is
    // disabled and keeps what it showed.
    void ShowValues(const klt::ParameterImageCells& cells) override;
    // The MAC address comes from special addresses, read after the registers.
    void ShowLateValues(const klt::ParameterImageCells& cells) override;

    // What the page of function 1 or 2 shows; a new velocity window rescales from it.
    void SetShownFunction(int number, const klt::FunctionShown& shown);

signals:
    // The factory-settings buttons.
    void ReadFactorySettingsClicked();
    void WriteFactorySettingsClicked();

private:
    // Change processing: the field's value goes into its cell and to the sensor.
    void OnEditFactoryNumber();
    // A new length resets cycle time, velocity window and charge pump to its defaults.
    void OnEditLength();
    // A new cycle time resets the velocity window.
    void OnEditCycleTime();
    void OnChangeChargepump(int index);
    void OnEditUltrasonicSpeed();
    void OnEditOffset();
    // Also rescales the points of a velocity function, in the image only.
    void OnEditVWindow();
    void OnEditMACAddressH();

    // Exit checks.
    void OnChangeFactoryNumber();
    void OnChangeLength();
    void OnChangeCycleTime();
    void OnChangeUltrasonicSpeed();
    void OnChangeOffset();
    void OnChangeVWindow();
    void OnChangeMACAddressH();

    // The value the user's text gives cell `cell` by its strict rule; nothing while the
    // program fills the page, without a link, while the text waits for the user's commit, or
    // for a text the cell does not take, which marks the field with message until its text is
    // valid again.
    std::optional<std::int32_t> TypedCell(QLineEdit* field, int cell, const klt::i18n::Text& message);
    // Stores the field's value in the register's cell, paints the field and writes it.
    void EditPlainRegister(QLineEdit* field, int reg, const klt::i18n::Text& message, const char* who);
    // The strict check of a field that edits cell `cell`.
    void CheckCellText(QLineEdit* field, int cell, const klt::i18n::Text& message);
    // Selects the charge-pump item; its processing runs once either way.
    void SelectChargePump(int index);

    std::unique_ptr<Ui::TExtendedPage> ui;
    klt::FunctionShown shownFunctions_[2];
};
