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
#include <optional>
#include <string>
#include <type_traits>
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

    // The link itself: whether there is one, and for tests on a virtual clock. Nothing on the
    // window's thread may read or talk through it while the connection runs on its own.
    TAnalogCom* Link() const { return com_.get(); }
    // The port the link talks through, as the last report (or the hand-over) gave it; none
    // without a link.
    std::optional<LinkPort> Port() const;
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
    // signal) and Escape, which both stop the waiting (see SetInputGate). True when the work
    // ran to its end and the user did not give up.
    //
    // The work runs on another thread and may outlive the waiting (the user gave up, the
    // program's loop was told to end): it must own what it touches, never refer to the
    // caller's stack. What it finds out comes back as its value, from the overload below.
    bool RunAndWait(std::string name, Work work, QObject* cancelButton = nullptr);
    // The same for work that returns a value: the value once the work ran to its end and
    // the user did not give up, nothing otherwise.
    template <class Function, class Result = std::invoke_result_t<Function&, Connection&>>
    requires(!std::is_void_v<Result>) std::optional<Result> RunAndWait(std::string name, Function work,
                                                                       QObject* cancelButton = nullptr) {
        // Shared with the work, so that a work that ends after the waiting gave up still writes
        // into something that lives.
        auto result = std::make_shared<std::optional<Result>>();
        const bool completed = RunAndWait(
            std::move(name), Work([result, work = std::move(work)](Connection& connection) mutable {
                *result = work(connection);
            }),
            cancelButton);
        if (!completed)
            return std::nullopt;
        return std::move(*result);
    }

    // While the window waits in RunAndWait, this keeps the user's input away from everything
    // but the Cancel button and calls back for Escape: a policy of the window's, made for
    // each wait. Without one input goes on as usual.
    // held is told of each key press or click kept away (see InputHeld).
    using InputGate = std::function<std::unique_ptr<QObject>(QObject* allowed, std::function<void()> cancel,
                                                             std::function<void()> held)>;
    void SetInputGate(InputGate gate) { inputGate_ = std::move(gate); }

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

protected:
    // The calls the connection's thread hands back.
    void customEvent(QEvent* event) override;

private slots:
    // The user gave up waiting (the Cancel button, Escape).
    void CancelWait();

signals:
    // kind 'R' for a full read, 'W' for a full write; done of total registers.
    void Progress(char kind, int done, int total);
    void RequestFinished();
    // RunAndWait kept a key press or a click away from the window.
    void InputHeld();
    // The outermost RunAndWait returned: the window may do what it put off meanwhile (a close).
    void WaitEnded();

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
        std::optional<LinkPort> port;
        // Which hand-over of the link the view belongs to: a request that ended before the
        // link changed hands reports the old one.
        std::uint64_t linkGeneration = 0;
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
    // The view as it stands on the connection's side (inline: the caller's).
    View CurrentView() const;
    // Hands the link over where it is used: the connection's side.
    void HandOver(std::unique_ptr<TAnalogCom> com, bool anotherPort);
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
    // Counted on the window's thread at each hand-over; the connection's side reads its
    // copy, which the hand-over sets there.
    std::uint64_t linkGeneration_ = 0;
    std::uint64_t workerGeneration_ = 0;
    QEventLoop* wait_ = nullptr;
    bool waitCancelled_ = false;
    InputGate inputGate_;
};

} // namespace klt
