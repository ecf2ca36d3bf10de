#pragma once

#include "pages/ParameterPage.h"

#include <QString>
#include <QWidget>

#include <memory>

namespace Ui {
class TFunctionPage;
}
class QLabel;
class QLineEdit;
class QPushButton;
class TRadioGroup;

// The page of one measuring function ("Function1" or "Function2"): the start and end point
// of its range with their units and magnet buttons, and the hidden groups that hold the
// function's kind and magnet source.
class TFunctionPage : public klt::ParameterPage {
    Q_OBJECT

public:
    // number is 1 or 2; every control is named with "Function<number>" in front.
    TFunctionPage(klt::PageHost& host, int number, QWidget* parent = nullptr);
    ~TFunctionPage() override;

    int Number() const { return number_; }

    TRadioGroup* FunctionKind() const;
    TRadioGroup* Source() const;
    QLineEdit* MinPosition() const;
    QLineEdit* MaxPosition() const;
    QLabel* MinPositionLabel() const;
    QLabel* MaxPositionLabel() const;
    QLabel* Unit1() const;
    QLabel* Unit2() const;
    QPushButton* GetMag1() const;
    QPushButton* GetMag2() const;

    // Fills the start and end point from the image in the unit of the selected kind. A field
    // whose register is not valid is disabled and keeps the text it had.
    void ShowValues(const klt::ParameterImageCells& cells) override;
    // "<kind> <source>" as the output pages show it ("Position Magnet 1"); a group with no
    // selection contributes an empty text.
    QString Description() const;

private:
    std::unique_ptr<Ui::TFunctionPage> ui;
    int number_;
};
