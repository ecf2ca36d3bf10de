#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class TOutputPage;
}
class QLabel;
class QLineEdit;
class QGroupBox;
class TRadioGroup;

// The page of one analog output ("Output1" or "Output2"): which function drives it, and its
// values at the start point, the end point and under error.
class TOutputPage : public QWidget {
    Q_OBJECT

public:
    // number is 1 or 2; every control is named with "Output<number>" in front.
    explicit TOutputPage(int number, QWidget* parent = nullptr);
    ~TOutputPage() override;

    int Number() const { return number_; }

    TRadioGroup* Select() const;
    QLabel* SelLabel() const;
    QLineEdit* FunctionDescription() const;
    QGroupBox* OutputGroup() const;
    QLineEdit* StartOut() const;
    QLineEdit* EndOut() const;
    QLineEdit* GlobErr() const;
    QLabel* UnitLabel(int index) const; // 1 start, 2 end, 3 error

private:
    std::unique_ptr<Ui::TOutputPage> ui;
    int number_;
};
