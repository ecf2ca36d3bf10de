#pragma once

#include "pages/ParameterPage.h"

#include <QString>
#include <QWidget>

#include <cstdint>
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

    // The handlers; one class serves both functions, so each is named once for both pages
    // (OnEditFunctionMin is OnEditFunction1Min on page 1 and OnEditFunction2Min on page 2).
    //
    // A committed point (Enter, Tab, leaving the field) is written, followed by the
    // function's gain; writing while typing, every change is: typing 125 writes 1 mm, 12 mm
    // and 125 mm in turn. A text that is no point ("-", "1e3", empty) writes nothing and
    // marks the field.
    void OnEditFunctionMin();
    void OnEditFunctionMax();
    // Leaving a point's field checks its text, after its typed value is committed.
    void OnChangeFunctionMin();
    void OnChangeFunctionMax();
    // "Get Magnet Pos.": the magnet's current position becomes the point.
    void GetMag1Click();
    void GetMag2Click();
    // The kind is never stored: choosing one changes nothing in the sensor.
    void FunctionClick();
    // The magnet source of function 1 goes into register 10; function 2 has no source of its
    // own in the sensor, so its choice changes nothing.
    void SourceClick();

    // Tells what the page shows now (Described and Shown), as it does after every change of
    // kind, source or point text.
    void Announce();

    // The number in a point's field, tidied as the user types: a comma becomes a point, a
    // second point is refused with a beep and the caret stays where it was. Text that is no
    // number counts as 0.
    static double ReadNumberField(QLineEdit* field);

signals:
    // The magnet source was written (or refused): every page shows the image again, since the
    // output pages describe their function by its source.
    void SourceWritten();
    // "<kind> <source>" of this function, as the output pages describe what drives them.
    void Described(int number, const QString& description);
    // The kind and the texts of the start and end fields.
    void Shown(int number, const klt::FunctionShown& shown);

private:
    void EditPoint(QLineEdit* field, bool endPoint);
    void CheckPoint(QLineEdit* field);
    void TakeMagnetPosition(QLineEdit* field);
    // Special address of the magnet the point buttons read.
    std::uint8_t MagnetAddress() const;

    std::unique_ptr<Ui::TFunctionPage> ui;
    int number_;
};
