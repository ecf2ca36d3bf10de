#pragma once

#include "app/DownloadDifferences.h"
#include "model/KeptIdentity.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

namespace Ui {
class TOpenParametersForm;
}
class QTableWidgetItem;

// Shows what a parameter file says about itself (the date and the stored text), what it would
// change in the sensor, and asks whether to download it: Yes closes with Accepted, No, Escape
// and the close box with Rejected. No is the default, so a hasty Enter changes nothing.
//
// Each value that would change has a check box, ticked at first; a cleared row keeps the
// sensor's value. The box that keeps the sensor's factory number and calibration is the same
// choice for those rows at once.
class TOpenParametersForm : public QDialog {
    Q_OBJECT

public:
    explicit TOpenParametersForm(std::uint8_t language, QWidget* parent = nullptr);
    ~TOpenParametersForm() override;

    // text: the stored text with its line breaks; date: as the file gives it, 2014-03-05.
    void ShowFile(const QString& text, const QString& date);
    // One line that warns what the file would overwrite in this sensor; empty shows none.
    void ShowOverwriteNotice(const QString& notice);
    // The table of what the download changes in the sensor. When the file would replace the
    // sensor's factory number or calibration, the box that keeps them is shown, checked.
    void ShowDifferences(const klt::RegisterValues& sensor, const klt::RegisterValues& file);
    // The user's answer: true while the box is shown and checked.
    bool KeepsIdentity() const;
    // All 42 registers as the download writes them after the user's choice.
    klt::RegisterValues RegistersToWrite() const;
    // The fields of the rows the user cleared, as the table names them.
    QStringList RowsNotWritten() const;

private:
    void KeepIdentityToggled(bool keep);
    void RowChanged(QTableWidgetItem* item);
    void FillDifferences();
    std::vector<int> KeptRegisters() const;
    bool RowChecked(int row) const;
    void FitColumns();

    std::unique_ptr<Ui::TOpenParametersForm> ui;
    std::uint8_t language_;
    klt::RegisterValues sensor_{};
    klt::RegisterValues file_{};
    std::vector<klt::ChoiceRow> rows_;
    bool filling_ = false;
};
