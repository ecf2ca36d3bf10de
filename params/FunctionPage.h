#pragma once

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
class TFunctionPage : public QWidget {
    Q_OBJECT

public:
    // number is 1 or 2; every control is named with "Function<number>" in front.
    explicit TFunctionPage(int number, QWidget* parent = nullptr);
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

private:
    std::unique_ptr<Ui::TFunctionPage> ui;
    int number_;
};
