#pragma once

#include "app/AppServices.h"
#include "app/HistoryIntent.h"
#include "connection/Connection.h"
#include "connectionthread/ConnectionThread.h"
#include "i18n/Text.h"
#include "link/AnalogCom.h"
#include "link/LinkOwner.h"

#include <QColor>
#include <QMainWindow>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Ui {
class TMainForm;
}
class QCloseEvent;
class QSessionManager;
class QTimer;
class TCalibrationPage;
class TExtendedPage;
class TFunctionPage;
class TMagnetPage;
class TOutputPage;
class TConnectionSupervisor;
class TReportForm;
class TManualForm;
class TSensorTestDlg;
namespace klt {
class ParameterPage;
class PageHost;
} // namespace klt

// The one main window: information box, the parameter pages, status group, update button
// and menu. Its construction runs the program's start-up (see Startup.h).
class TMainForm : public QMainWindow {
    Q_OBJECT

public:
    explicit TMainForm(const klt::AppServices& services, QWidget* parent = nullptr);
    ~TMainForm() override;

private:
    // The history records of the actions under way; the connection's thread opens them, so
    // this outlives it.
    klt::HistoryIntent intent_;
    // Declared first of the rest: the connection's state fields below are views onto it. It
    // runs on a thread of its own, unless the services ask for it inline (tests on a virtual
    // clock).
    klt::ConnectionThread connection_;

public:
    // State shared with the pages and the connection supervisor. The connection's part
    // belongs to the connection; these names show it as the last report left it.
    std::uint8_t LanguageIndex = 0;
    bool& SensorConnected = connection_.MutableState().SensorConnected;
    std::int32_t& LastFactoryNumber = connection_.MutableState().LastFactoryNumber;
    bool& ChangesPending = connection_.MutableState().ChangesPending;
    std::uint32_t& MissedPolls = connection_.MutableState().MissedPolls;
    bool& SecurityBitOk = connection_.MutableState().SecurityBitOk;
    // Set while the program itself writes texts and selections; every page handler returns
    // at once while it is set, so that nothing it writes is taken for a user edit.
    bool UpdatingControls = false;

    const klt::AppServices& Services() const { return services_; }
    // The link, for its port and device; nothing talks through it from this thread.
    klt::TAnalogCom* AnalogCom() const { return connection_.Link(); }
    // anotherPort: the link moves to another port while the program runs; the sensor is then
    // found afresh there (see klt::ConnectionThread::SetLink).
    void SetAnalogCom(std::unique_ptr<klt::TAnalogCom> com, bool anotherPort = false);
    // The sessions of the link; only work posted to the connection opens one (and tests
    // whose connection runs inline).
    klt::LinkOwner& Link() { return connection_.Owner(); }
    // Every exchange with the sensor is a request posted here.
    klt::ConnectionThread& ConnectionRunner() { return connection_; }
    // The image and identity as the connection last reported them.
    const klt::ParameterImageCells& Image() const { return connection_.Image(); }
    const klt::RegisterCell& Identity() const { return connection_.Identity(); }

    // Start-up ends the program this way when the user quits the port dialog: main() then
    // returns without showing the window.
    void RequestTerminate() { terminateRequested_ = true; }
    bool TerminateRequested() const { return terminateRequested_; }

    // The factory pages (Extended, Calibration, Magnet detection) are shown only when the
    // factory gate opens them at start-up.
    void SetFactoryPagesVisible(bool visible);
    bool FactoryPagesVisible() const { return factoryPagesVisible_; }

    void MarkChangesPending();
    void ClearChangesPending();
    // The history records of the actions under way (see HistoryIntent).
    klt::HistoryIntent& HistoryIntents() { return intent_; }
    // The changes made since the last store stay in the sensor's working registers unstored:
    // the record the edits opened is closed so, with this message and what the sensor holds
    // (the image, unless the sensor's registers are given). Only while the connection runs no
    // edit.
    void LeaveChangesInSensor(const QString& message, const klt::ParameterImageCells* held = nullptr);
    // The system asks the program to end (why: "SIGTERM", "SIGHUP"), as File > Quit without
    // questions. MayEndNow holds off what would come in between (polls, the sensor test) and
    // says whether nothing the user waits for is still under way, a store or a download
    // among them: those end first. EndWithoutQuestions then lets whatever was posted reach
    // the sensor, keeps pending changes in a file of the backup folder and closes their
    // record as not stored; the program may end after it.
    bool MayEndNow();
    void EndWithoutQuestions(const QString& why);
    // The question before the sensor's unstored changes are left behind (quitting, another
    // port): true when the window may go on, after storing them or without.
    bool MayLeaveChanges(const klt::i18n::Text& question, const klt::i18n::Text& storeAndGo,
                         const klt::i18n::Text& goWithoutStoring);
    enum StatusKind : int {
        StatusFound = 1,
        StatusEstablished = 2,
        StatusEepromUpdate = 3,
        StatusNotFound = 4
    };
    // kind: a StatusKind; other numbers leave the text as it is.
    void ShowStatus(int kind, const QString& port);
    void ShowHint(const QString& hint);

    // Fills every page and the information box from the parameter image.
    void ShowParameters();
    // index: the item of Hardware1 / Hardware2, -1 for none.
    void ShowOutput2Type(int index);
    void ShowOutputType(int number, int index);

    void ApplyLanguage();
    void UpdateFunctionLabels();
    void SaveLanguage();
    // Typed values go out as they are typed (on) or once committed (off, the default).
    void ShowWriteWhileTyping(bool on);
    void ResetConnection();

    // Storing in the sensor and its factory settings (SensorUpdate.cpp).
    void ReadFactorySettingsButtonClick();
    void WriteFactorySettingsClick();
    // Every control an edit handler paints goes back to its normal colour.
    void ResetEditColours();

public slots:
    void EnglishClick();
    void DeutschClick();
    void FileExit();
    void HelpAbout();
    // The manual in its own window, beside this one.
    void HelpManual();
    void IdleFunction();
    void EEPROMUpdateButtonClick();
    void RestorefactorysettingsClick();
    void TestSensorClick();
    void PrintClick();
    // The menu item: the choice takes effect at once and is kept in the settings.
    void WriteWhileTypingClick(bool on);
    void ExportPdfClick();
    void FileOpen();
    void FileSaveAs();

    // Empties the information box: the image no longer holds the sensor it described.
    void ClearInformation();
    // The update button follows the pending changes; the caption takes the short name the
    // first time and keeps it, pending or not.
    void ShowChangesPending(bool pending);
    // The connection reported a new image: the pages show it, and with nothing pending it
    // is what the sensor holds, the "before" of the next store's history record.
    void ShowReportedImage();
    // The parameter pages take input, or not while a download runs.
    void SetPagesEnabled(bool enabled);
    // The status line says for a few seconds what was just done (saved, downloaded, ...),
    // beside the port and connection status.
    void ConfirmDone(const QString& text);
    // The poll's clock; handlers that wait for the user hold it off meanwhile.
    QTimer& PollTimer() const { return *Timer1; }

    // Where the open, save and export dialogs start: the folder last used with any of them,
    // else the documents folder where there is one, else home.
    QString FileDialogFolder() const;
    void RememberFileFolder(const QString& file);

public:
    // The file the last download came from, with its comment and the registers it wrote;
    // the report names it while the image still holds those registers.
    struct LoadedFile {
        QString name;
        QString comment;
        std::array<std::int32_t, klt::kRegisterCount> registers{};
    };
    void RememberLoadedFile(const LoadedFile& file) { loadedFile_ = file; }
    // Another sensor answered where changes were pending: they go into a file in the backup
    // folder at once, and once that sensor's image is in, the user is told where and may
    // open it.
    struct KeptChanges {
        std::int32_t factoryNumber = 0;
        QString path;
        bool written = false;
    };
    KeptChanges KeepDroppedChanges(const klt::ParameterImageCells& pending);
    // The program ends with changes pending (why: the signal): they go into a file in the
    // backup folder.
    KeptChanges KeepUnstoredChanges(const QString& why);
    void OfferKeptChanges(const KeptChanges& kept);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void FormCreate();
    void OnShow();
    void BuildPages();
    // What one page tells another, and the page buttons that are commands of the window.
    void WirePages();
    void BuildTimerAndDialogs();
    void ConnectMenu();
    void SwitchLanguage(std::uint8_t language);
    // Every catalogue text and the function labels in language 0 or 1.
    void ShowTexts(std::uint8_t language);
    void ShowFunctionLabels(std::uint8_t language);
    QSize ContentsSizeHint();
    // The pages' tabs side by side where the screen has room for them all, scrolling where not.
    void FitPagesToScreen();
    TFunctionPage* FunctionPage(int number) const {
        return number == 1 ? function1Page_ : number == 2 ? function2Page_ : nullptr;
    }
    TOutputPage* OutputPage(int number) const {
        return number == 1 ? output1Page_ : number == 2 ? output2Page_ : nullptr;
    }
    void ShowInformation(const klt::ParameterImageCells& cells, const klt::RegisterCell& identity);

    // --- sensor update and factory settings
    // Stores the working registers in the EEPROM and refreshes the pages; true when the
    // sensor took the command. A refusal is reported to the user.
    bool StoreInEeprom();
    // One command to the sensor in a session of its own, under the hourglass.
    bool SendCommand(const char* who, std::uint8_t address, std::int32_t value);
    // The question before the window closes with changes pending; true when it may close.
    bool MayQuit();
    // The desktop session ends: the same question, where the session manager allows it.
    void CommitData(QSessionManager& manager);
    // Fills the report from the controls; false when an output field held no whole number,
    // which the user has then been told.
    bool FillReport();

    std::unique_ptr<Ui::TMainForm> ui;
    klt::AppServices services_;
    std::unique_ptr<klt::PageHost> pageHost_;
    std::unique_ptr<TConnectionSupervisor> supervisor_;
    // In the order ShowParameters fills them.
    std::vector<klt::ParameterPage*> pages_;
    bool terminateRequested_ = false;
    bool factoryPagesVisible_ = false;
    bool hintsRouted_ = false;
    // A store runs, with the sensor read back after it: the update button stays pressed.
    bool storing_ = false;
    bool centred_ = false;
    // The user has answered the question about unstored changes and the window may go.
    bool quitConfirmed_ = false;
    // What the sensor held when last read with nothing pending: the "before" of the next
    // store's history record. A restore records itself instead of its store.
    klt::ParameterImageCells historyBefore_{};
    void SetHistoryBefore(const klt::ParameterImageCells& image);
    bool historyRestoring_ = false;
    QString fileFolder_;
    std::optional<LoadedFile> loadedFile_;
    QTimer* Timer1 = nullptr;
    TFunctionPage* function1Page_ = nullptr;
    TFunctionPage* function2Page_ = nullptr;
    TOutputPage* output1Page_ = nullptr;
    TOutputPage* output2Page_ = nullptr;
    TExtendedPage* extendedPage_ = nullptr;
    TCalibrationPage* calibrationPage_ = nullptr;
    TMagnetPage* magnetPage_ = nullptr;
    std::unique_ptr<TReportForm> reportForm_;
    // The sensor test while its loop runs; a close of this window waits for the loop to end.
    TSensorTestDlg* sensorTest_ = nullptr;
    TManualForm* manual_ = nullptr;
    bool closeAfterTest_ = false;
    // The window was asked to close while it waited for the connection.
    bool closeAfterWait_ = false;
};
