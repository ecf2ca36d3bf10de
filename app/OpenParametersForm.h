#pragma once

#include "model/KeptIdentity.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <memory>

namespace Ui {
class TOpenParametersForm;
}

// Shows what a parameter file says about itself (the date and the stored text) and asks
// whether to download it: Yes closes with Accepted, No, Escape and the close box with
// Rejected. No is the default, so a hasty Enter changes nothing.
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
    // sensor's factory number or calibration, the box that keeps them is shown, checked; the
    // table follows it.
    void ShowDifferences(const klt::RegisterValues& sensor, const klt::RegisterValues& file);
    // The user's answer: true while the box is shown and checked.
    bool KeepsIdentity() const;

private:
    void FillDifferences();

    std::unique_ptr<Ui::TOpenParametersForm> ui;
    std::uint8_t language_;
    klt::RegisterValues sensor_{};
    klt::RegisterValues file_{};
};
