#pragma once

#include "model/RegisterMap.h"
#include "pages/ParameterPage.h"

#include <QString>
#include <QWidget>

#include <array>
#include <memory>

namespace Ui {
class TOutputPage;
}
class QLineEdit;
class TRadioGroup;

// The page of one analog output ("Output1" or "Output2"): which function drives it, and its
// values at the start point, the end point and under error.
class TOutputPage : public klt::ParameterPage {
    Q_OBJECT

public:
    // number is 1 or 2; every control is named with "Output<number>" in front.
    TOutputPage(klt::PageHost& host, int number, QWidget* parent = nullptr);
    ~TOutputPage() override;

    int Number() const { return number_; }

    TRadioGroup* Select() const;
    QLineEdit* FunctionDescription() const;
    QLineEdit* StartOut() const;
    QLineEdit* EndOut() const;
    QLineEdit* GlobErr() const;

    // Fills the function selection, the description of the selected function and the start
    // and end values from the image. A control whose cells are not valid is disabled and
    // keeps its text.
    void ShowValues(const klt::ParameterImageCells& cells) override;
    // The value under error, after both output pages have shown their ranges.
    void ShowLateValues(const klt::ParameterImageCells& cells) override;
    // What function 1 or 2 is ("<kind> <source>"), shown while it drives this output.
    void SetFunctionDescription(int number, const QString& description);
    // "µA" or "mV" beside the start, end and error fields.
    void SetUnit(const QString& unit);

    // The handlers; one class serves both outputs, so each is named once for both pages
    // (OnEditOutputStartOut is OnEditOutput1StartOut on page 1, OnEditOutput2StartOut on 2).
    //
    // The function that drives the output.
    void SelectClick(int index);
    // A committed start or end value (or every change, writing while typing) writes the
    // output's whole range (start, span, range start, range end), encoded against the DAC
    // range in the image, once both fields hold whole numbers; a field with any other text is
    // marked and writes nothing.
    void OnEditOutputStartOut();
    void OnEditOutputEndOut();
    void OnEditOutputGlobalError();
    // Leaving a field checks its text, after its typed value is committed.
    void OnChangeOutputStartOut();
    void OnChangeOutputEndOut();
    void OnChangeOutputGlobalError();
    // The three change handlers in their order, for a DAC range that changed under them.
    void RerunEdits();

private:
    klt::Channel Channel() const;
    void EditRange(QLineEdit* edited);
    QString Described(int selected) const;

    std::unique_ptr<Ui::TOutputPage> ui;
    int number_;
    QString functionDescriptions_[2];
};
