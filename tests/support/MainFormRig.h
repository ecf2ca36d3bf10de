#pragma once

#include "app/MainForm.h"
#include "support/LostAnswers.h"
#include "support/Sandbox.h"

#include <QString>

#include <functional>
#include <memory>

class QTimer;

namespace klt::test {

// The real main window in a sandbox: settings in a temporary ini file that already holds
// "Language" (so no first-run question), no splash, and the port dialog answered with "Demo",
// the fake device, or a real serial device. Demo and the fake device run on the virtual
// clock; a real device (the sensor emulator's) runs on the real clock and the real serial
// code. Message boxes and dialogs that the test does not answer itself are answered with
// their default result.
class MainFormRig : public Sandbox {
public:
    enum class Port { Demo, Fake };

    // factoryMode stores the factory access code, which opens the factory pages.
    explicit MainFormRig(int language = 0, Port port = Port::Demo, bool factoryMode = false);
    // The real clock and serial code; the port list offers only devicePath, which is chosen.
    // factoryMode stores the factory access code, which opens the factory pages.
    MainFormRig(int language, const QString& devicePath, bool factoryMode = false);
    ~MainFormRig();
    MainFormRig(const MainFormRig&) = delete;
    MainFormRig& operator=(const MainFormRig&) = delete;

    TMainForm& form() { return *form_; }
    QTimer& timer1();
    // Destroys the window (the program's exit), leaving the port and clock for inspection.
    void closeForm() { form_.reset(); }
    // The program's next run on this station: the window made afresh from the same settings
    // file, port and clock, its port dialog answered as before.
    void restart();

    // One poll of the connection supervisor, run at once as a tick of the running timer
    // would run it, with the timer stopped again afterwards so that no tick of its own comes
    // between two polls. Returns whether the poll left the timer enabled, as it must.
    bool poll();
    // The first poll wakes the box, unless it found the sensor already; the second reads the
    // sensor (connectingPoll). True when the window is connected afterwards.
    bool connect();
    // The poll that should read the sensor: onePoll (by default poll()) once, and once more for
    // each time an answer was lost twice in a row in it, within the allowance of lostAnswers.
    // Such a loss ends the read red, and the window's timer would try again a second later; any
    // other reason not to connect is the test's to judge. False only when a poll failed.
    bool connectingPoll(const std::function<bool()>& onePoll = {});
    // A poll that should hear every answer it asks for, whether it connects or not (a sensor of
    // another family): once more for each time an answer was lost twice in it, within the same
    // allowance.
    bool pollHearingAll(const std::function<bool()>& onePoll = {});
    // Answers the link asked for twice and still did not get, since the window was made: a
    // sleeping box's silence, or on a busy machine a pause that swallowed both. Counted on a
    // real device only.
    int answersLostTwice() const { return lostTwice_.count(); }

    // Waits until the connection has run everything posted to it (at most timeoutMs); the
    // window's events go on meanwhile. True when it is idle.
    bool settle(int timeoutMs = 30000);
    // Runs work on the window's link where the connection runs it, in a session of its own
    // after everything posted before, and returns once it is over. False without a link.
    bool onLink(const std::function<bool(TAnalogCom&)>& work);

private:
    bool pollAllowingLoss(const std::function<bool()>& onePoll, bool connecting);
    void create(const QString& entry, const AppServices& services);

    std::unique_ptr<TMainForm> form_;
    LostTwiceCounter lostTwice_;
    QString entry_;
    AppServices services_;
};

} // namespace klt::test
