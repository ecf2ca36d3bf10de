#include "connectionthread/ConnectionThread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <mutex>

// Qt hands a queued call from one thread to the other through its own locks, which a
// ThreadSanitizer build does not see in an uninstrumented Qt. Each hand-over below is marked
// for it: released once the call is complete, acquired before anything of it is read.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KLT_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define KLT_THREAD_SANITIZER 1
#endif
#ifdef KLT_THREAD_SANITIZER
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#define KLT_HANDED_OVER(address) __tsan_release(address)
#define KLT_TAKEN_OVER(address) __tsan_acquire(address)
#else
#define KLT_HANDED_OVER(address) static_cast<void>(address)
#define KLT_TAKEN_OVER(address) static_cast<void>(address)
#endif

namespace klt {

namespace {

// A call handed to the other thread: an event of our own, complete before it is posted, so
// that the hand-over can be marked after its last write.
const QEvent::Type kCallEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class CallEvent final : public QEvent {
public:
    explicit CallEvent(std::function<void()> call) : QEvent(kCallEvent), call_(std::move(call)) {}
    void Run() { call_(); }

private:
    std::function<void()> call_;
};

void PostCall(QObject* target, std::function<void()> call) {
    auto* event = new CallEvent(std::move(call));
    KLT_HANDED_OVER(event);
    QCoreApplication::postEvent(target, event);
}

// Runs a call handed over by PostCall; false for any other event.
bool RunCall(QEvent* event) {
    KLT_TAKEN_OVER(event);
    if (event->type() != kCallEvent)
        return false;
    static_cast<CallEvent*>(event)->Run();
    return true;
}

} // namespace

// Lives on the connection's thread and runs the requests there.
class ConnectionWorker : public QObject {
public:
    using QObject::QObject;

protected:
    void customEvent(QEvent* event) override { RunCall(event); }
};

namespace {

// Hears the connection's reports where they are made and hands each to the window's side,
// with the state and image of that moment.
class Forwarder final : public ConnectionListener {
public:
    using Send = std::function<void(int report)>;
    using SendDropped = std::function<void(const ParameterImageCells& pending)>;
    Forwarder(Send send, SendDropped dropped) : send_(std::move(send)), dropped_(std::move(dropped)) {}

    void SensorLeaving() override { send_(0); }
    void Searching() override { send_(1); }
    void Connecting() override { send_(2); }
    void ConnectFailed() override { send_(3); }
    void Established() override { send_(4); }
    void ImageChanged() override { send_(5); }
    void PendingChanged(bool pending) override { send_(pending ? 6 : 7); }
    void WarnOfDisconnect() override { send_(8); }
    void WriteRefused() override { send_(9); }
    void PendingDropped(const ParameterImageCells& pending) override { dropped_(pending); }
    void NoSensorBecause(NoSensorReason reason) override {
        send_(reason == NoSensorReason::BoxSilent          ? 11
              : reason == NoSensorReason::BoxWithoutSensor ? 12
                                                           : 10);
    }

private:
    Send send_;
    SendDropped dropped_;
};

} // namespace

ConnectionThread::ConnectionThread(Mode mode, QObject* parent) : QObject(parent), mode_(mode) {
    if (mode_ == Mode::Inline) {
        forwarder_ =
            std::make_unique<Forwarder>([this](int report) { Deliver(static_cast<Report>(report), {}); },
                                        [this](const ParameterImageCells& pending) {
                                            if (listener_)
                                                listener_->PendingDropped(pending);
                                        });
    } else {
        thread_ = new QThread(this);
        thread_->setObjectName(QStringLiteral("connection"));
        worker_ = new ConnectionWorker;
        worker_->moveToThread(thread_);
        connect(thread_, &QThread::finished, worker_, &QObject::deleteLater);
        forwarder_ = std::make_unique<Forwarder>(
            [this](int report) {
                PostCall(this, [this, report, view = CurrentView()] {
                    Deliver(static_cast<Report>(report), view);
                });
            },
            [this](const ParameterImageCells& pending) {
                PostCall(this, [this, pending] {
                    if (listener_)
                        listener_->PendingDropped(pending);
                });
            });
        thread_->start();
    }
    connection_.SetListener(forwarder_.get());
    connection_.SetEditSuperseded([this] { return supersedeRunning_.load(); });
    link_.SetRefusalReporter([](const std::string& running, const std::string& refused) {
        qWarning("connection: \"%s\" refused while \"%s\" runs", refused.c_str(), running.c_str());
    });
}

ConnectionThread::~ConnectionThread() {
    // Whatever still waits is dropped; what runs ends first, since it holds the link, and a
    // full read ends at its next register.
    queue_.clear();
    cancelRead_ = true;
    if (thread_) {
        thread_->quit();
        thread_->wait();
        // Everything the thread did is over; its last hand-over was marked on this object.
        KLT_TAKEN_OVER(this);
    }
    connection_.SetListener(nullptr);
    link_.SetLink(nullptr);
}

void ConnectionThread::customEvent(QEvent* event) {
    RunCall(event);
}

ConnectionThread::View ConnectionThread::CurrentView() const {
    View view{connection_.State(), {}, {}, connection_.FormerFactoryNumber(), std::nullopt,
              workerGeneration_};
    if (com_) {
        view.image = com_->ParameterImage;
        view.identity = com_->DeviceIdentity;
        view.port = com_->Port();
    }
    return view;
}

void ConnectionThread::SetLink(std::unique_ptr<TAnalogCom> com, bool anotherPort) {
    if (mode_ == Mode::Inline) {
        HandOver(std::move(com), anotherPort);
        return;
    }
    // The link changes hands where it is used, once the running request is over (a full read
    // is given up at its next register). The window waits for that without an event loop:
    // nothing else it queued (a request's done, a report) may run in the middle of this.
    const std::uint64_t generation = ++linkGeneration_;
    cancelRead_ = true;
    std::mutex mutex;
    std::condition_variable handedOver;
    bool over = false;
    View view;
    PostCall(worker_, [&, generation, raw = com.release()] {
        workerGeneration_ = generation;
        HandOver(std::unique_ptr<TAnalogCom>(raw), anotherPort);
        const std::lock_guard lock(mutex);
        view = CurrentView();
        over = true;
        handedOver.notify_one();
    });
    std::unique_lock lock(mutex);
    handedOver.wait(lock, [&over] { return over; });
    // A request that ended before the hand-over reports the old link: its view no longer
    // counts (see Finish).
    TakeView(view);
}

void ConnectionThread::HandOver(std::unique_ptr<TAnalogCom> com, bool anotherPort) {
    cancelRead_ = false;
    link_.SetLink(nullptr);
    com_ = std::move(com);
    if (com_) {
        com_->SetTransferObserver([this](char kind, int done, int total) {
            if (mode_ == Mode::Inline)
                emit Progress(kind, done, total);
            else
                PostCall(this, [this, kind, done, total] { emit Progress(kind, done, total); });
            // Only a read may be given up: a write broken off midway would leave the sensor
            // half one thing, half the other.
            return kind != 'R' || !cancelRead_;
        });
        com_->SetChangeObserver([this, com = com_.get()](std::uint8_t) {
            requestChanged_ = true;
            if (changeWatch_.beforeChange)
                changeWatch_.beforeChange(*com, link_.Running());
        });
    }
    link_.SetLink(com_.get());
    // Nothing runs now on the link; the connection's reports are queued like any other and
    // come before those of the next request.
    if (anotherPort)
        connection_.ForgetSensor();
}

const ConnectionState& ConnectionThread::State() const {
    return mode_ == Mode::Inline ? connection_.State() : view_.state;
}

ConnectionState& ConnectionThread::MutableState() {
    return mode_ == Mode::Inline ? connection_.MutableState() : view_.state;
}

const ParameterImageCells& ConnectionThread::Image() const {
    if (mode_ == Mode::Inline) {
        static const ParameterImageCells blank{};
        return com_ ? com_->ParameterImage : blank;
    }
    return view_.image;
}

ParameterImageCells& ConnectionThread::Draft() {
    if (mode_ == Mode::Inline) {
        static ParameterImageCells blank{};
        return com_ ? com_->ParameterImage : blank;
    }
    return draft_;
}

const RegisterCell& ConnectionThread::Identity() const {
    if (mode_ == Mode::Inline) {
        static const RegisterCell none{};
        return com_ ? com_->DeviceIdentity : none;
    }
    return view_.identity;
}

std::optional<LinkPort> ConnectionThread::Port() const {
    if (mode_ == Mode::Inline)
        return com_ ? std::optional<LinkPort>(com_->Port()) : std::nullopt;
    return view_.port;
}

std::int32_t ConnectionThread::FormerFactoryNumber() const {
    return mode_ == Mode::Inline ? connection_.FormerFactoryNumber() : view_.former;
}

bool ConnectionThread::WarningShown() const {
    const ConnectionState& state = State();
    return state.MissedPolls == kWarnAtMissedPolls && state.ChangesPending;
}

void ConnectionThread::Post(std::string name, Work work, Done done, std::string replaceKey) {
    std::vector<CellChange> changes;
    if (mode_ == Mode::OwnThread) {
        for (std::size_t cell = 0; cell < draft_.size(); ++cell)
            if (draft_[cell].value != posted_[cell].value)
                changes.push_back({cell, draft_[cell].value});
        posted_ = draft_;
    }
    if (!replaceKey.empty()) {
        // The running edit of the same field stops at its next register: this one writes
        // them all again, and the sensor gets the latest text one edit sooner.
        if (running_ && replaceKey == runningKey_)
            supersedeRunning_ = true;
        for (auto it = queue_.begin(); it != queue_.end();) {
            if (it->replaceKey != replaceKey) {
                ++it;
                continue;
            }
            // Its image changes still count; the later ones go on top.
            changes.insert(changes.begin(), it->windowChanges.begin(), it->windowChanges.end());
            it = queue_.erase(it);
        }
    }
    queue_.push_back(Request{nextId_++, std::move(name), std::move(work), std::move(done),
                             std::move(replaceKey), std::move(changes)});
    Pump();
}

void ConnectionThread::Pump() {
    if (running_ || queue_.empty())
        return;
    Request request = std::move(queue_.front());
    queue_.pop_front();
    running_ = true;
    runningName_ = request.name;
    runningKey_ = request.replaceKey;
    supersedeRunning_ = false;
    runningDone_ = std::move(request.done);
    cancelRead_ = false;

    if (mode_ == Mode::Inline) {
        RunWork(request.work);
        Finish(request.id, {});
        return;
    }

    // The state the window set since the last report goes along: it is the window's word
    // (a field judged, a test's starting point) and must count for this request.
    const ConnectionState windowState = view_.state;
    const bool stateChanged = windowState.MissedPolls != reported_.state.MissedPolls ||
                              windowState.ChangesPending != reported_.state.ChangesPending ||
                              windowState.SensorConnected != reported_.state.SensorConnected ||
                              windowState.LastFactoryNumber != reported_.state.LastFactoryNumber ||
                              windowState.SecurityBitOk != reported_.state.SecurityBitOk;
    PostCall(worker_, [this, id = request.id, work = std::move(request.work), stateChanged, windowState,
                       changes = std::move(request.windowChanges)] {
        if (stateChanged)
            connection_.MutableState() = windowState;
        // An edit takes them as its own starting point; the image only with the sensor's
        // acceptance.
        if (!changes.empty()) {
            Connection::CellValues cells;
            cells.reserve(changes.size());
            for (const CellChange& change : changes)
                cells.emplace_back(change.cell, change.value);
            connection_.CarryCells(cells);
        }
        RunWork(work);
        PostCall(this, [this, id, view = CurrentView()] { Finish(id, view); });
        // The destructor takes the thread's work over once the thread has ended.
        KLT_HANDED_OVER(this);
    });
}

void ConnectionThread::RunWork(const Work& work) {
    requestChanged_ = false;
    if (work)
        work(connection_);
    if (requestChanged_ && com_ && changeWatch_.changesOver)
        changeWatch_.changesOver(*com_);
    requestChanged_ = false;
}

void ConnectionThread::TakeView(const View& view) {
    view_ = view;
    reported_ = view;
    posted_ = view.image;
    draft_ = view.image;
}

void ConnectionThread::Deliver(Report report, const View& view) {
    if (mode_ == Mode::OwnThread && view.linkGeneration == linkGeneration_)
        TakeView(view);
    if (!listener_)
        return;
    switch (report) {
    case Report::Leaving:
        listener_->SensorLeaving();
        break;
    case Report::Searching:
        listener_->Searching();
        break;
    case Report::Connecting:
        listener_->Connecting();
        break;
    case Report::ConnectFailed:
        listener_->ConnectFailed();
        break;
    case Report::Established:
        listener_->Established();
        break;
    case Report::ImageChanged:
        listener_->ImageChanged();
        break;
    case Report::PendingOn:
        listener_->PendingChanged(true);
        break;
    case Report::PendingOff:
        listener_->PendingChanged(false);
        break;
    case Report::Warn:
        listener_->WarnOfDisconnect();
        break;
    case Report::Refused:
        listener_->WriteRefused();
        break;
    case Report::ReasonUnknown:
        listener_->NoSensorBecause(NoSensorReason::Unknown);
        break;
    case Report::ReasonBoxSilent:
        listener_->NoSensorBecause(NoSensorReason::BoxSilent);
        break;
    case Report::ReasonNoSensor:
        listener_->NoSensorBecause(NoSensorReason::BoxWithoutSensor);
        break;
    }
}

void ConnectionThread::Finish(std::uint64_t /*id*/, const View& view) {
    if (mode_ == Mode::OwnThread && view.linkGeneration == linkGeneration_)
        TakeView(view);
    Done done = std::move(runningDone_);
    runningDone_ = {};
    running_ = false;
    runningName_.clear();
    runningKey_.clear();
    if (done)
        done();
    emit RequestFinished();
    Pump();
}

void ConnectionThread::CancelRead() {
    cancelRead_ = true;
}

void ConnectionThread::AwaitRequestEnd(int maxMs, QEventLoop::ProcessEventsFlags flags) {
    QEventLoop wait;
    connect(this, &ConnectionThread::RequestFinished, &wait, &QEventLoop::quit);
    QTimer::singleShot(maxMs, &wait, &QEventLoop::quit);
    wait.exec(flags);
}

bool ConnectionThread::RunAndWait(std::string name, Work work, QObject* cancelButton) {
    auto finished = std::make_shared<bool>(false);
    Post(std::move(name), std::move(work), [finished] { *finished = true; });
    if (*finished)
        return true;
    QEventLoop loop;
    QEventLoop* const outerWait = wait_;
    const bool outerCancelled = waitCancelled_;
    wait_ = &loop;
    waitCancelled_ = false;
    const auto quit = connect(this, &ConnectionThread::RequestFinished, &loop, [&loop, finished] {
        if (*finished)
            loop.quit();
    });
    QMetaObject::Connection cancel;
    {
        const std::unique_ptr<QObject> gate =
            inputGate_ ? inputGate_(
                             cancelButton, [this] { CancelWait(); }, [this] { emit InputHeld(); })
                       : nullptr;
        if (cancelButton)
            cancel = connect(cancelButton, SIGNAL(clicked()), this, SLOT(CancelWait()));
        // The loop also ends when the program's loop is told to end; the work then goes on
        // without anyone waiting for it, which it can, since it owns what it touches.
        loop.exec();
    }
    disconnect(quit);
    if (cancel)
        disconnect(cancel);
    const bool completed = *finished && !waitCancelled_;
    wait_ = outerWait;
    waitCancelled_ = outerCancelled;
    if (!wait_)
        emit WaitEnded();
    return completed;
}

void ConnectionThread::CancelWait() {
    waitCancelled_ = true;
    cancelRead_ = true;
    if (wait_)
        wait_->quit();
}

} // namespace klt
