#pragma once

#include "history/Record.h"
#include "history/Recorder.h"
#include "history/Store.h"

#include <QDialog>

#include <cstdint>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QTableWidget;

// The History window: the records newest first, filtered by factory number and time, the
// changed registers of the chosen record, its export and its states as parameter files.
class THistoryForm : public QDialog {
    Q_OBJECT

public:
    // The window reads where the recorder writes, or the station's own file without one.
    THistoryForm(const klt::history::Location& location, std::uint8_t language, QWidget* parent = nullptr);
    ~THistoryForm() override;

    // Reads the filter fields and shows the records they select; false when a field holds
    // no valid value (the note says which).
    bool ApplyFilter();
    const std::vector<klt::history::Record>& Shown() const { return shown_; }
    void SelectRecord(int row);
    // The shown records as CSV; false when the file could not be written.
    bool ExportCsvTo(const QString& path);
    // The chosen record's registers before (or after) as a parameter file.
    bool SaveStateTo(const QString& path, bool after);

    // At most this many records are shown at once: the newest.
    static constexpr int kMostShown = 2000;

private:
    void ShowChanges();
    void ExportCsv();
    void SaveState(bool after);

    std::uint8_t language_;
    std::unique_ptr<klt::history::Store> store_;
    std::vector<klt::history::Record> shown_;
    QLineEdit* factoryNumber_;
    QLineEdit* since_;
    QLineEdit* until_;
    QTableWidget* records_;
    QTableWidget* changes_;
    QLabel* note_;
};

namespace klt {

class TAnalogCom;

// The port and identity of the sensor behind the link, for a history record.
history::SensorSeen SeenSensor(const TAnalogCom* com, const RegisterCell& identity);

// The menu item "History…" before the given action, in the language the window has when the
// menu opens.
QAction* AddHistoryMenuItem(QMenu* menu, QAction* before, QWidget* window, const std::uint8_t& language);
// The one-time message that history is not being kept (or waits for its server).
void WatchHistoryTrouble(QWidget* window, const std::uint8_t& language);

} // namespace klt
