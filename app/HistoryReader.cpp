// The History window's reader: records read and chains checked on a thread of the reader's
// own, and the readers whose window closed while they read.
#include "app/HistoryReader.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>
#include <vector>

namespace {

// Readers whose window closed while they read. Each ends on its own once its read has ended,
// after the read's time-out at the latest, and its thread is then deleted. The program waits
// for them as it ends, so that none is inside a database driver while the drivers are torn
// down; one still reading after kExitWaitMs is given up: it stops at the next step it takes
// and touches nothing more.
class EndingReaders {
public:
    // A local read waits out the file's busy time-out, a server read the server's time-out and
    // then the outbox's: well within this.
    static constexpr int kExitWaitMs = 15000;
    // What a reader still needs once its read has ended: handing its result over and ending.
    static constexpr int kEndingStepMs = 1000;

    static EndingReaders& Instance() {
        // Never destroyed: a reader given up at the end may still look here.
        static auto* readers = new EndingReaders;
        return *readers;
    }

    QMutex& Lock() { return mutex_; }
    // Only under Lock().
    bool GivenUp() const { return givenUp_; }

    void Adopt(QThread* thread) {
        {
            const QMutexLocker lock(&mutex_);
            threads_.push_back(thread);
            if (!postRoutineAdded_) {
                postRoutineAdded_ = true;
                qAddPostRoutine(&EndingReaders::WaitAtExit);
            }
        }
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        QObject::connect(thread, &QObject::destroyed, [this, thread] { Forget(thread); });
        // It may have ended before it was connected.
        if (thread->isFinished())
            delete thread;
    }

private:
    void Forget(QThread* thread) {
        const QMutexLocker lock(&mutex_);
        threads_.erase(std::remove(threads_.begin(), threads_.end(), thread), threads_.end());
    }

    static void WaitAtExit() {
        EndingReaders& readers = Instance();
        std::vector<QThread*> threads;
        {
            const QMutexLocker lock(&readers.mutex_);
            threads = readers.threads_;
        }
        const QDeadlineTimer deadline(kExitWaitMs);
        for (QThread* thread : threads)
            thread->wait(deadline);
        {
            const QMutexLocker lock(&readers.mutex_);
            readers.givenUp_ = true;
        }
        // A reader that went on just before it was given up is quick about the rest. One that
        // is still reading is never deleted, so that nothing is torn down beneath it.
        for (QThread* thread : threads)
            if (thread->wait(kEndingStepMs))
                delete thread;
    }

    QMutex mutex_;
    bool givenUp_ = false;
    bool postRoutineAdded_ = false;
    std::vector<QThread*> threads_;
};

} // namespace

namespace klt {

void AdoptEndingReader(QThread* thread) {
    EndingReaders::Instance().Adopt(thread);
}

HistoryReader::HistoryReader(history::Location location) : location_(std::move(location)) {}

HistoryReader::~HistoryReader() = default;

void HistoryReader::Ask(quint64 generation, const history::Filter& filter) {
    {
        const QMutexLocker lock(&mutex_);
        asked_.emplace(generation, filter);
    }
    QMetaObject::invokeMethod(this, &HistoryReader::WorkAsked, Qt::QueuedConnection);
}

void HistoryReader::Drop() {
    const QMutexLocker lock(&mutex_);
    asked_.reset();
}

void HistoryReader::AskCheck() {
    {
        const QMutexLocker lock(&mutex_);
        checkAsked_ = true;
    }
    QMetaObject::invokeMethod(this, &HistoryReader::WorkAsked, Qt::QueuedConnection);
}

void HistoryReader::DropAll() {
    const QMutexLocker lock(&mutex_);
    asked_.reset();
    checkAsked_ = false;
}

bool HistoryReader::Busy() const {
    const QMutexLocker lock(&mutex_);
    return busy_;
}

std::optional<HistoryReader::Result> HistoryReader::Take() {
    const QMutexLocker lock(&mutex_);
    std::optional<Result> result = std::move(done_);
    done_.reset();
    return result;
}

std::optional<HistoryReader::Check> HistoryReader::TakeCheck() {
    const QMutexLocker lock(&mutex_);
    std::optional<Check> check = std::move(checked_);
    checked_.reset();
    return check;
}

void HistoryReader::WorkAsked() {
    // Every Ask and AskCheck posts one call of this; each call does one piece of what is asked,
    // the read first. A call that finds nothing asked comes after a read replaced or dropped.
    std::optional<std::pair<quint64, history::Filter>> read;
    {
        const QMutexLocker lock(&mutex_);
        if (asked_) {
            read = std::move(asked_);
            asked_.reset();
        } else if (checkAsked_) {
            checkAsked_ = false;
        } else {
            return;
        }
        busy_ = true;
    }
    if (!store_)
        store_ = std::make_unique<history::Store>(location_);
    Result result;
    Check check;
    if (read) {
        result.generation = read->first;
        result.records = store_->Find(read->second, result.status);
    } else {
        check.verification = store_->Verify(check.status);
    }

    QMutexLocker ending(&EndingReaders::Instance().Lock());
    if (EndingReaders::Instance().GivenUp()) {
        // The program is being torn down round this thread: stay out of its way.
        ending.unlock();
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }
    {
        const QMutexLocker lock(&mutex_);
        busy_ = false;
        if (read)
            done_ = std::move(result);
        else
            checked_ = std::move(check);
    }
    if (read)
        emit Done();
    else
        emit Checked();
}

} // namespace klt
