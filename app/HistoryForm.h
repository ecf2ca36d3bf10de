#pragma once

#include "history/Record.h"
#include "history/Recorder.h"
#include "history/Store.h"
#include "link/SerialCom.h"

#include <QDialog>
#include <QMutex>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;
class QThread;

namespace klt {
class HistoryReader;
}

// The History window: the records newest first, filtered by factory number and time, the
// changed registers of the chosen record in the words and units of the pages, its export and
// its states as parameter files.
class THistoryForm : public QDialog {
    Q_OBJECT

public:
    // The window reads where the recorder writes, or the station's own file without one. It
    // starts reading all records at once; RecordsShown() tells when they are shown.
    THistoryForm(const klt::history::Location& location, std::uint8_t language, QWidget* parent = nullptr);
    // Never waits for a read under way: its thread ends on its own after the read's time-out.
    ~THistoryForm() override;

    // Reads the filter fields and starts reading the records they select, in place of any
    // read not yet shown; false when a field holds no valid value (the note says which).
    bool ApplyFilter();
    // A read has started and its records are not shown yet.
    bool Reading() const { return reading_; }
    // Turns the event loop until the records of the last filter are shown; false when that
    // took longer than timeoutMs.
    bool WaitForRecords(int timeoutMs);
    const std::vector<klt::history::Record>& Shown() const { return shown_; }
    void SelectRecord(int row);
    // The shown records as CSV; false when the file could not be written.
    bool ExportCsvTo(const QString& path);
    // The chosen record's registers before (or after) as a parameter file.
    bool SaveStateTo(const QString& path, bool after);
    // The line above the records that says what checking the stations' chains found; hidden
    // while empty, in red when alarm is set.
    void SetChainNote(const QString& text, bool alarm = false);
    // The chains are checked once when the window opens (again with the next filter if the
    // check could not be made): true until that check has ended.
    bool Checking() const { return checking_; }
    // Turns the event loop until the check has ended; false when that took longer than
    // timeoutMs.
    bool WaitForCheck(int timeoutMs);

    // At most this many records are shown at once: the newest.
    static constexpr int kMostShown = 2000;

signals:
    // The records of the last filter are shown, or the note says why there are none.
    void RecordsShown();
    // The chain note says what the check found, or why it could not be made.
    void ChainsChecked();

private:
    void ShowRead();
    void ShowCheck();
    void ShowRecords();
    // Each shown record that a finding names: red, the finding as its tool tip.
    void MarkFindings();
    void AskCheck();
    void SetReading(bool reading);
    void ShowChanges();
    void ExportCsv();
    void SaveState(bool after);

    std::uint8_t language_;
    QThread* thread_;
    klt::HistoryReader* reader_; // lives on thread_
    quint64 generation_ = 0;     // of the last filter applied; reads of earlier ones are ignored
    bool reading_ = false;
    bool checking_ = false;
    bool checkFailed_ = false; // the last check could not be made: the next filter tries again
    std::vector<klt::history::Record> shown_;
    // What the check found, by the record concerned: the sentence the note gives for it.
    std::vector<std::pair<std::string, QString>> findings_;
    QLineEdit* factoryNumber_;
    QLineEdit* since_;
    QLineEdit* until_;
    QLabel* chainNote_;
    QTableWidget* records_;
    QTableWidget* changes_;
    QLabel* note_;
    std::vector<QPushButton*> recordButtons_; // act on the shown records
};

namespace klt {

class TAnalogCom;

// The port and identity of the sensor behind the link, for a history record.
history::SensorSeen SeenSensor(const TAnalogCom* com, const RegisterCell& identity);
// The same from the port the window was last told of.
history::SensorSeen SeenSensor(const std::optional<LinkPort>& port, const RegisterCell& identity);

// The menu item "History…" before the given action, in the language the window has when the
// menu opens.
QAction* AddHistoryMenuItem(QMenu* menu, QAction* before, QWidget* window, const std::uint8_t& language);
// The one-time message that history is not being kept (or waits for its server).
void WatchHistoryTrouble(QWidget* window, const std::uint8_t& language);

} // namespace klt
