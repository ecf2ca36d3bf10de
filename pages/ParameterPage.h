#pragma once

#include "model/ImageTypes.h"
#include "pages/PageHost.h"

#include <QString>
#include <QWidget>

namespace klt {

// What the page of a function shows: the kind selected in its hidden group (-1 for none) and
// the texts of its start and end fields. A new velocity window rescales the points of a
// velocity function from these.
struct FunctionShown {
    int kind = -1;
    QString start;
    QString end;
};

// One page of the main window's tabs. The window keeps its pages in one ordered list and
// fills them through these two calls, so adding a page touches only that list.
//
// What one page tells another travels by Qt signals, which the main window wires in one
// place; a page knows no other page.
class ParameterPage : public QWidget {
public:
    explicit ParameterPage(PageHost& host, QWidget* parent = nullptr) : QWidget(parent), host_(host) {}

    // Fills the page's controls from the image. A control whose cells are not valid is
    // disabled and keeps what it showed.
    virtual void ShowValues(const ParameterImageCells& cells) = 0;
    // Values that depend on what other pages showed in the first round (an output's error
    // value after both ranges, the MAC address after the measured values).
    virtual void ShowLateValues(const ParameterImageCells&) {}

protected:
    PageHost& host_;
};

} // namespace klt
