#pragma once

#include "station/Station.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QCheckBox;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace klt::history {
class RecordOpener;
}

// The production station's window: one panel per programmer box, readable from a step away,
// the batch's counters, its file and the file's SHA-256. The boxes run on threads of their
// own (station/); the window only shows what they report, so it never waits for a box.
class TStationForm : public QDialog {
    Q_OBJECT

public:
    // file: the batch's file, checked already; ports: the device paths offered at first.
    TStationForm(klt::station::BatchFile file, const QStringList& ports, std::uint8_t language,
                 QWidget* parent = nullptr);
    ~TStationForm() override;

    // Starts the boxes named in the ports field; false (with a message) when none is named.
    bool StartStation();
    bool Running() const { return station_ != nullptr; }
    klt::station::Counters Count() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Panel {
        QFrame* frame = nullptr;
        QLabel* port = nullptr;
        QLabel* state = nullptr;
        QLabel* detail = nullptr;
        QPushButton* program = nullptr;
    };

    void StationStartClick();
    void StationStopAllClick();
    void ShowStatus(const klt::station::PortStatus& status);
    void ShowCounters();
    void BuildPanels(const std::vector<std::string>& ports);
    void EndWhenStopped();

    klt::station::BatchFile file_;
    std::uint8_t language_;
    QLabel* fileLabel_ = nullptr;
    QLabel* shaLabel_ = nullptr;
    QLineEdit* ports_ = nullptr;
    QPushButton* start_ = nullptr;
    QCheckBox* confirmEach_ = nullptr;
    QPushButton* stopAll_ = nullptr;
    QLabel* counters_ = nullptr;
    QGridLayout* panelGrid_ = nullptr;
    QTimer* clock_ = nullptr;
    std::vector<Panel> panels_;
    std::vector<std::string> portNames_;
    std::vector<klt::station::Phase> phases_;
    bool closeWhenStopped_ = false;
    std::unique_ptr<klt::history::RecordOpener> opener_;
    std::unique_ptr<klt::station::Station> station_;
};

namespace klt {

// File > Production station...: asks for the batch's file and opens the station's window.
QAction* AddStationMenuItem(QMenu* menu, QAction* before, QWidget* window, const std::uint8_t& language);
// The same for a file named on the command line (klt-analog-config --station FILE).
void OpenStationWindow(QWidget* window, const QString& filePath, std::uint8_t language);

} // namespace klt
