#pragma once

#include "pages/ParameterPage.h"

#include <QWidget>

#include <memory>

namespace Ui {
class TMagnetPage;
}

// The factory page "Magnet detection" (tab "AdConverter"): the detection switches, the
// minimum peaks and four values the sensor measures.
class TMagnetPage : public klt::ParameterPage {
    Q_OBJECT

public:
    explicit TMagnetPage(klt::PageHost& host, QWidget* parent = nullptr);
    ~TMagnetPage() override;

    // Fills the detection settings and the measured values from the image. A setting whose
    // register is not valid is disabled and keeps what it showed; a measured value that was
    // not read shows "n.a.". The measured fields are display only and stay disabled.
    void ShowValues(const klt::ParameterImageCells& cells) override;

private:
    std::unique_ptr<Ui::TMagnetPage> ui;
};
