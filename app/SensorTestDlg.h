#pragma once

#include "connectionthread/ConnectionThread.h"

#include <QDialog>

#include <cstdint>
#include <memory>

namespace Ui {
class TSensorTestDlg;
}
namespace klt {
class ChartAxis;
class ChartLine;
} // namespace klt

// The live sensor test: reads the position of magnet 1 as fast as the link delivers it, shows
// the last reading as a number and draws the readings as a scrolling line.
//
// The reading loop runs inside the caller and dispatches the event queue after every reading,
// which keeps this window (Quit, the chart) alive. The window is modal to the whole program
// meanwhile, so that nothing else the user could do starts an exchange of its own.
class TSensorTestDlg : public QDialog {
    Q_OBJECT

public:
    // A page of the chart spans this many readings; once the line is that long, the oldest
    // point goes for every new one, so the line scrolls.
    static constexpr int kPointsPerPage = 300;
    // The readings come in µm; the value and the axis show them in mm.
    static constexpr double kMicrometresPerMm = 1000.0;
    // The vertical axis keeps this much room (in µm) above the highest and below the lowest
    // reading since the window opened. It only ever widens.
    static constexpr std::int64_t kAxisRoom = 1000;
    // The axis until the first reading arrives, in µm.
    static constexpr double kDesignedAxisMin = 703;
    static constexpr double kDesignedAxisMax = 1108;

    // language: 0 English, 1 German; the window's texts follow it.
    explicit TSensorTestDlg(std::uint8_t language, QWidget* parent = nullptr);
    ~TSensorTestDlg() override;

    // True until the user presses Close (or closes the window, or the program asks it to stop).
    bool TestRunning = true;

    // Shows the window and reads through the connection until TestRunning drops. Without a
    // link (no port) the window shows its starting point and waits for Quit.
    void Run(klt::ConnectionThread& connection);
    // What one successful reading changes: the number, the axis, the line.
    void ShowReading(std::int32_t value);

    klt::ChartLine* Series() const { return series_; }
    klt::ChartAxis* LeftAxis() const { return axisY_; }
    klt::ChartAxis* BottomAxis() const { return axisX_; }

public slots:
    void QuitClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    // The window manager's close and the Escape key end the test like Quit; the loop's
    // owner then takes the window down.
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void BuildChart();
    void SetTexts(std::uint8_t language);

    std::unique_ptr<Ui::TSensorTestDlg> ui;
    klt::ChartLine* series_ = nullptr;
    klt::ChartAxis* axisX_ = nullptr;
    klt::ChartAxis* axisY_ = nullptr;
    // Wider than the readings, so that a reading near the ends of the 32-bit range cannot
    // push the room beyond it.
    std::int64_t lower_ = 0;
    std::int64_t upper_ = 0;
};
