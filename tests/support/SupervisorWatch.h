#pragma once

#include "support/MainFormRig.h"
#include "widgets/Messages.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QDialog;
class QLabel;
class QPushButton;
class QTabWidget;
class TConnectionAnimation;
class TShapeLed;

namespace klt::test {

// The main window's connection display under watch: what a poll leaves on screen, and what
// it showed on the way there, which a blocking poll never lets a test see otherwise: every
// colour of the lamp (with the status text and cursor of that moment), every message box,
// every disconnect warning. Answers message boxes with OK and warnings through onWarning.
struct SupervisorWatch {
    static const QColor kYellow;
    static const QColor kGreen;
    static const QColor kRed;

    struct LedStep {
        QString color; // "yellow", "green", "red", or the colour's name
        QString statusText;
        bool hourglass;
    };

    explicit SupervisorWatch(MainFormRig& rig);
    ~SupervisorWatch();
    SupervisorWatch(const SupervisorWatch&) = delete;
    SupervisorWatch& operator=(const SupervisorWatch&) = delete;

    MainFormRig& rig;
    TMainForm& form;
    TShapeLed* led;
    QLabel* statusText;
    TConnectionAnimation* animation;
    QTabWidget* pages;
    QPushButton* updateButton;

    QList<LedStep> ledSteps; // of the last poll
    QList<Messages::Request> boxes;
    bool hourglassAtBox = false;
    int warnings = 0;
    // What the test does with a warning; by default it presses Abort.
    std::function<int(QDialog&)> onWarning;

    QStringList colors() const;
    // Pages and the three file items go together: all on when connected, all off otherwise.
    bool connectedItemsAre(bool enabled) const;
    // One poll; false (with a warning saying why) when it left the timer off or the
    // hourglass on.
    bool poll();
    // Two polls: the first sends the security bit, the second connects (connectingPoll).
    bool connect();
    // The poll that should read the sensor, as MainFormRig::connectingPoll, each poll watched.
    // beforeEach runs before every one of them, so that a test can look at the last one alone.
    bool connectingPoll(const std::function<void()>& beforeEach = {});
    // As MainFormRig::pollHearingAll, each poll watched.
    bool pollHearingAll(const std::function<void()>& beforeEach = {});
    int answersLostTwice() const { return rig.answersLostTwice(); }

    static bool hourglassShown();
    static int press(QDialog& dialog, const char* button);

private:
    QMetaObject::Connection ledHook_;
};

} // namespace klt::test
