#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class TMagnetPage;
}

// The factory page "Magnet detection" (tab "AdConverter"): the detection switches, the
// minimum peaks and four values the sensor measures.
class TMagnetPage : public QWidget {
    Q_OBJECT

public:
    explicit TMagnetPage(QWidget* parent = nullptr);
    ~TMagnetPage() override;

private:
    std::unique_ptr<Ui::TMagnetPage> ui;
};
