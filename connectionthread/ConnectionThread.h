#pragma once

#include "connection/Connection.h"
#include "link/AnalogCom.h"
#include "link/LinkOwner.h"

#include <QEventLoop>
#include <QObject>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QThread;

// The connection to the sensor, run beside the window: the link, the connection's state and
// every exchange live on a thread of their own, so that the window keeps drawing and
// answering while the sensor is busy or silent. The window posts requests; they run strictly
// one after the other, and what they did comes back as the connection's reports, each with
// the state and image as they stood at that moment, in the order they were made.
//
// Tests on a virtual clock run the same requests at once on the caller's thread (Inline):
// everything but the thread is the same.
namespace klt {

class ConnectionWorker;

class ConnectionThread : public QObject {
    Q_OBJECT

public:
    // Runs where the link is; the connection's link owner gives the sessions.
    using Work = std::function<void(Connection&)>;
    // Runs on the window's thread once the work is over and its reports are delivered.
    using Done = std::function<void()>;

    enum class Mode { OwnThread, Inline };

    explicit ConnectionThread(Mode mode, QObject* parent = nullptr);
    ~ConnectionThread() override;
    ConnectionThread(const ConnectionThread&) = delete;
    ConnectionThread& operator=(const ConnectionThread&) = delete;

    Mode RunMode() const { return mode_; }
    // Hears the reports on the window's thread.
    void SetListener(ConnectionListener* listener) { listener_ = listener; }

    // Hands the link over (null closes it); waits for the running request to end first (a full
    // read is given up). A link to another port (anotherPort) also makes the connection forget
    // the sensor it knew, before any request runs there: whatever answers on the new port is
    // found and read as at start-up.
    void SetLink(std::unique_ptr<TAnalogCom> com, bool anotherPort = false);
    // What the window keeps of the changes requests make to the sensor. beforeChange is told
    // right before each frame that changes the sensor leaves (TAnalogCom::ChangesSensor), with
    // the link's session that sends it; changesOver once a request that sent such frames is
    // over. Both run on the connection's thread (inline: the caller's), between the frames, so
    // that whatever they keep is kept before the frame is on the wire. Set before the first link.
    struct ChangeWatch {
        std::function<void(const TAnalogCom& com, const std::string& session)> beforeChange;
        std::function<void(const TAnalogCom& com)> changesOver;
    };
    void SetChangeWatch(ChangeWatch watch) { changeWatch_ = std::move(watch); }

    // The link itself: for reading its port and device, and for tests on a virtual clock.
    // Nothing may talk through it from the window's thread.
    TAnalogCom* Link() const { return com_.get(); }
    // The link's sessions: only for work running on the connection's side, or inline.
    LinkOwner& Owner() { return link_; }

    // The state and image as the last report left them. Inline these are the connection's own.
    const ConnectionState& State() const;
    // The window's copy, which tests and the window may set before a request; a request the
    // window posts carries the changes it holds (see Post).
    ConnectionState& MutableState();
    // The image takes a value only once the sensor accepted it.
    const ParameterImageCells& Image() const;
    // Where the pages work out an edit before they post it: the image as last reported plus
    // what they changed since the last request (see Post). Inline it is the connection's own.
    ParameterImageCells& Draft();
    const RegisterCell& Identity() const;
    std::int32_t FormerFactoryNumber() const;
    bool WarningShown() const;

    // Queues work behind everything posted before. A request with a replaceKey takes the
    // place of a queued one with the same key that has not started: the later edit of a
    // field makes the earlier one pointless. An edit of that key that is running is asked to
    // stop at its next register (Connection::SetEditSuperseded).
    //
    // The factory pages put a value into the draft before they write it; each request carries
    // the changes made to the draft since the request before, and the connection's image
    // takes them before the work runs. A replaced request hands its changes on.
    void Post(std::string name, Work work, Done done = {}, std::string replaceKey = {});

    // Runs work and returns once it is over; the window's events go on meanwhile. Input
    // events stay away except from the widget named (a Cancel button with a clicked()
    // signal) and Escape, which both stop the waiting. True when the work ran to its end
    // and the user did not give up.
    bool RunAndWait(std::string name, Work work, QObject* cancelButton = nullptr);

    // The window waits in RunAndWait.
    bool Waiting() const { return wait_ != nullptr; }
    // Nothing runs and nothing waits.
    bool Idle() const { return !running_ && queue_.empty(); }
    // The name of the running request, empty when none runs.
    const std::string& Running() const { return runningName_; }
    // Asks a full read that runs to stop at its next register.
    void CancelRead();
    // Handles the events given by flags, asleep while none come, until a request ends or maxMs
    // have passed (a processEvents with a time limit returns at once when nothing is queued).
    void AwaitRequestEnd(int maxMs, QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);

private slots:
    // The user gave up waiting (the Cancel button, Escape).
    void CancelWait();

signals:
    // kind 'R' for a full read, 'W' for a full write; done of total registers.
    void Progress(char kind, int done, int total);
    void RequestFinished();
    // RunAndWait kept a key press or a click away from the window.
    void InputHeld();

private:
    friend class ConnectionWorker;
    struct CellChange {
        std::size_t cell;
        std::int32_t value;
    };
    struct Request {
        std::uint64_t id = 0;
        std::string name;
        Work work;
        Done done;
        std::string replaceKey;
        std::vector<CellChange> windowChanges;
    };
    struct View {
        ConnectionState state;
        ParameterImageCells image{};
        RegisterCell identity{};
        std::int32_t former = kNoSensorKnown;
    };
    enum class Report {
        Leaving,
        Searching,
        Connecting,
        ConnectFailed,
        Established,
        ImageChanged,
        PendingOn,
        PendingOff,
        Warn,
        Refused,
        ReasonUnknown,
        ReasonBoxSilent,
        ReasonNoSensor
    };

    void Pump();
    void Deliver(Report report, const View& view);
    void Finish(std::uint64_t id, const View& view);
    void TakeView(const View& view);
    // Runs a request's work where the link is, with the change watch around it.
    void RunWork(const Work& work);

    Mode mode_;
    ConnectionListener* listener_ = nullptr;
    LinkOwner link_;
    Connection connection_{link_};
    std::unique_ptr<TAnalogCom> com_;
    QThread* thread_ = nullptr;
    ConnectionWorker* worker_ = nullptr;
    std::unique_ptr<ConnectionListener> forwarder_;

    std::deque<Request> queue_;
    bool running_ = false;
    std::string runningName_;
    std::string runningKey_;
    std::atomic<bool> supersedeRunning_{false};
    Done runningDone_;
    std::uint64_t nextId_ = 1;
    // What the window knows (own thread); reported_ is the last report as it came.
    View view_;
    View reported_;
    // The draft as the requests posted so far carry it, and the draft itself.
    ParameterImageCells posted_{};
    ParameterImageCells draft_{};
    std::atomic<bool> cancelRead_{false};
    ChangeWatch changeWatch_;
    // The running request sent a frame that changes the sensor; the connection's side only.
    bool requestChanged_ = false;
    QEventLoop* wait_ = nullptr;
    bool waitCancelled_ = false;
};

} // namespace klt
